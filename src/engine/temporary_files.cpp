#include "engine/temporary_files.h"

#include <unistd.h>

#include "engine/command.h"
#include "files/exceptions.h"

namespace corvasta {

TemporaryFiles::~TemporaryFiles() {
  discard();
  if (swapped_) sync_folder(folder_);
}

TempFile& TemporaryFiles::get(const std::wstring& folder) {
  if (folder != folder_) {
    release();
    folder_ = folder;
  }
  // Left empty by a file without matches: it serves this file too.
  if (current_.fd >= 0 && ::ftruncate(current_.fd, 0) == 0) return current_;
  discard();
  current_ = create_temp_file(folder);
  return current_;
}

void TemporaryFiles::kept_for(const std::wstring& path) { last_user_ = path; }

void TemporaryFiles::consumed() {
  if (current_.fd >= 0) ::close(current_.fd);
  current_ = TempFile{};
  last_user_.clear();
  swapped_ = true;
}

void TemporaryFiles::discard() { remove_current(); }

void TemporaryFiles::release() {
  const std::wstring name = current_.path;
  const std::wstring user = last_user_;
  LogSink& log = the_log();
  if (const int error = remove_current()) {
    log.Write(user + L": ", log_normal, false);
    log.Write(file_error(name, error).message(), log_error, true);
  }
  if (swapped_) {
    swapped_ = false;
    if (const int error = sync_folder(folder_)) log.Write(file_error(folder_, error).message(), log_warning, true);
  }
}

int TemporaryFiles::remove_current() {
  int error = 0;
  if (current_.fd >= 0) {
    ::close(current_.fd);
    if (current_.named()) error = delete_file(current_.path);
  }
  current_ = TempFile{};
  last_user_.clear();
  return error;
}

}  // namespace corvasta
