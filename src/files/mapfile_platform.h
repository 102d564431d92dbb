#pragma once
// The few system operations a mapped file needs. Each returns an errno value (0 on
// success) instead of throwing, so that the mapped file decides what a failure means.

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_stamp.h"

namespace corvasta::mapfile_platform {

// Bytes per view: a multiple of the page size. Measured on 2 cores: 1 MiB views read and
// search as fast as larger ones and keep the address space in use small.
constexpr std::uint32_t allocation_granularity = 1u << 20;

// The system's page size: views of a mapped section start at multiples of it.
std::uint32_t page_size();

// What opening a file found out about it: the file's identity, its stamp at that moment
// (to tell later whether it changed after it was read) and whether the path's last
// component was a symbolic link.
struct opened_file {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool through_link = false;
  FileStamp stamp;
};

// Opens a regular file for reading (following symbolic links); FIFOs, sockets, devices and
// folders are refused without being opened for I/O.
int open_for_reading(const std::wstring& path, int& fd, std::int64_t& size, opened_file* opened = nullptr);
// An unlinked read-write file in the temporary folder, of the given size (sparse).
int create_section(std::uint64_t bytes, int& fd);
int map(int fd, std::uint64_t offset, std::size_t length, bool writable, void*& base);
int unmap(void* base, std::size_t length);
void close_file(int fd);
int write_at(int fd, std::uint64_t offset, const void* data, std::size_t length);
// Reads exactly length bytes at offset; EIO when the file ends before (it has shrunk).
int read_at(int fd, std::uint64_t offset, void* data, std::size_t length);

}  // namespace corvasta::mapfile_platform
