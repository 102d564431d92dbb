#include "engine/temporary_files.h"

#include <unistd.h>

#include <utility>

namespace corvasta {

TemporaryFiles::~TemporaryFiles() { discard(); }

TempFile& TemporaryFiles::get(const std::wstring& folder) {
  folder_ = folder;
  // Left empty by a file without matches (nothing is written before a first match, and a
  // file that failed discarded it): it serves this file too.
  if (current_.fd >= 0) return current_;
  discard();
  current_ = create_temp_file(folder);
  return current_;
}

void TemporaryFiles::kept_for(const std::wstring& path) { last_user_ = path; }

TempFile TemporaryFiles::take() {
  TempFile taken = std::move(current_);
  current_ = TempFile{};
  last_user_.clear();
  return taken;
}

void TemporaryFiles::discard() { remove_current(); }

std::optional<TemporaryFiles::Leftover> TemporaryFiles::release() {
  Leftover leftover{last_user_, current_.path, 0};
  leftover.error = remove_current();
  if (leftover.error == 0) return std::nullopt;
  return leftover;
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

void discard_temp_file(TempFile& temp) {
  if (temp.fd >= 0) ::close(temp.fd);
  if (temp.named()) delete_file(temp.path);
  temp = TempFile{};
}

}  // namespace corvasta
