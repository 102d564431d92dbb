#pragma once
// Makes a folder refuse new entries for real while it lives: no write permission bits,
// and for root (whom permission bits do not stop) the immutable attribute as well.

#include <filesystem>

namespace corvasta::test {

class LockedFolder {
 public:
  explicit LockedFolder(std::filesystem::path folder);
  ~LockedFolder();
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  // False when the folder could not be locked on this file system.
  bool locked() const { return locked_; }

 private:
  std::filesystem::path folder_;
  bool immutable_ = false;
  bool locked_ = false;
};

}  // namespace corvasta::test
