#include "engine/temporary_files.h"

#include <unistd.h>

#include "engine/command.h"
#include "files/exceptions.h"

namespace corvasta {

TemporaryFiles::~TemporaryFiles() { discard(); }

const TempFile& TemporaryFiles::get(const std::wstring& folder, const std::wstring& like_path) {
  if (current_.fd >= 0 && folder == folder_) {
    // Left empty by a file without matches; it takes on the next file's permissions.
    if (::ftruncate(current_.fd, 0) == 0 && take_permissions_of(current_.fd, like_path))
      return current_;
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

void TemporaryFiles::discard() { remove_current(); }

void TemporaryFiles::release() {
  const std::wstring path = current_.path;
  const std::wstring user = last_user_;
  if (const int error = remove_current()) {
    LogSink& log = the_log();
    log.Write(user + L": ", log_normal, false);
    log.Write(file_error(path, error).message(), log_error, true);
  }
}

int TemporaryFiles::remove_current() {
  int error = 0;
  if (current_.fd >= 0) {
    ::close(current_.fd);
    error = delete_file(current_.path);
  }
  current_ = TempFile{};
  last_user_.clear();
  return error;
}

}  // namespace corvasta
