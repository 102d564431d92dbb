#pragma once
// While it lives, every write through the program's system calls (files/system_calls.h)
// fails as on a full disk. Header only: each test program includes it.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "files/system_calls.h"

namespace corvasta::test {

class FullDisk {
 public:
  FullDisk() { system_calls().pwrite = &refuse; }
  ~FullDisk() { system_calls() = real_system_calls(); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  static ssize_t refuse(int, const void*, std::size_t, off_t) {
    errno = ENOSPC;
    return -1;
  }
};

}  // namespace corvasta::test
