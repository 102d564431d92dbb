#include "engine/run/temporary_files.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace corvasta {

TemporaryFiles::~TemporaryFiles() {
  discard();
  expect(L"", L"");  // closes the files made ahead
}

TempFile& TemporaryFiles::get(const std::wstring& folder) {
  folder_ = folder;
  // Left empty by a file without matches (nothing is written before a first match, and a
  // file that failed discarded it): it serves this file too.
  if (current_.fd >= 0) return current_;
  discard();
  if (std::optional<TempFile> ahead = made_ahead(folder))
    current_ = std::move(*ahead);
  else
    current_ = create_temp_file(folder);
  return current_;
}

void TemporaryFiles::expect(const std::wstring& folder, const std::wstring& next_folder) {
  const auto wanted = [&](const std::wstring& ahead) { return ahead == folder || ahead == next_folder; };
  for (Ahead& ahead : ahead_)
    if (!wanted(ahead.folder))
      lane_.submit([file = std::move(ahead.file)] {
        if (file->fd >= 0) ::close(file->fd);
      });
  std::erase_if(ahead_, [](const Ahead& ahead) { return ahead.file == nullptr; });
  for (const std::wstring* want : {&folder, &next_folder}) {
    if (want->empty() || std::any_of(ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return a.folder == *want; }))
      continue;
    Ahead ahead{*want, nullptr, std::make_shared<TempFile>()};
    ahead.made = lane_.submit([folder = *want, file = ahead.file] { *file = create_unnamed_temp_file(folder); });
    ahead_.push_back(std::move(ahead));
  }
}

std::optional<TempFile> TemporaryFiles::made_ahead(const std::wstring& folder) {
  const auto ahead = std::find_if(ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return a.folder == folder; });
  if (ahead == ahead_.end()) return std::nullopt;
  ahead->made->wait();
  TempFile made = std::move(*ahead->file);
  ahead_.erase(ahead);
  // One that could not be made is made again where it is needed, named where it must be,
  // and fails there if it fails again.
  if (made.fd < 0) return std::nullopt;
  return made;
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

void TemporaryFiles::close_later(int fd) {
  lane_.submit([fd] { ::close(fd); });
}

int TemporaryFiles::remove_current() {
  int error = 0;
  if (current_.fd >= 0) {
    if (current_.named()) {
      ::close(current_.fd);
      error = delete_file(current_.path);
    } else {
      close_later(current_.fd);
    }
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
