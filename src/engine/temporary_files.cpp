#include "engine/temporary_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "config/utf8_text.h"
#include "engine/command.h"
#include "files/exceptions.h"

namespace corvasta {

TemporaryFiles::~TemporaryFiles() { discard(); }

const TempFile& TemporaryFiles::get(const std::wstring& folder, const std::wstring& like_path) {
  if (current_.fd >= 0 && folder == folder_) {
    // Left empty by a file without matches; it takes on the next file's permissions.
    struct stat original {};
    if (::ftruncate(current_.fd, 0) == 0 && ::lseek(current_.fd, 0, SEEK_SET) == 0 &&
        ::stat(to_utf8(like_path).c_str(), &original) == 0) {
      if (::fchown(current_.fd, original.st_uid, original.st_gid) != 0) {
        [[maybe_unused]] int ignored = ::fchown(current_.fd, static_cast<uid_t>(-1), original.st_gid);
      }
      if (::fchmod(current_.fd, (original.st_mode & 0777) | S_IWUSR) == 0) return current_;
    }
  }
  release();
  folder_ = folder;
  current_ = create_temp_file(folder, like_path);
  return current_;
}

void TemporaryFiles::kept_for(const std::wstring& path) { last_user_ = path; }

void TemporaryFiles::consumed() {
  if (current_.fd >= 0) ::close(current_.fd);
  current_ = TempFile{};
  last_user_.clear();
}

void TemporaryFiles::discard() {
  if (current_.fd >= 0) {
    ::close(current_.fd);
    delete_file(current_.path);
  }
  current_ = TempFile{};
  last_user_.clear();
}

void TemporaryFiles::release() {
  if (current_.fd < 0) return;
  ::close(current_.fd);
  const int error = delete_file(current_.path);
  if (error != 0) {
    LogSink& log = the_log();
    log.Write(last_user_ + L": ", log_normal, false);
    log.Write(file_error(current_.path, error).message(), log_error, true);
  }
  current_ = TempFile{};
  last_user_.clear();
}

}  // namespace corvasta
