/*
 * Carries out the system side of mapped files with POSIX calls, each returning an errno value.
 * open_for_reading opens and vets a source file, and create_section makes the unlinked temporary
 * backing file. map and unmap handle views, while read_at and write_at loop until a whole range is
 * transferred. Writes go through the replaceable system_calls table, but reads call pread
 * directly. On failure a descriptor that was opened here is closed again, so a caller gets either
 * a valid fd with 0 or an fd of -1 with an error.
 */
#include "files/mapfile_platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/utf8_text.h"
#include "files/system_calls.h"

namespace corvasta::mapfile_platform {
namespace {

std::string temp_folder() {
  std::error_code ec;
  auto path = std::filesystem::temp_directory_path(ec);
  // When the standard query fails, /tmp is used instead of failing the section.
  return ec ? std::string("/tmp") : path.string();
}

}  // namespace

int open_for_reading(const std::wstring& path, int& fd, std::int64_t& size, opened_file* opened) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. The first try does not follow a
  // link, so that the caller learns whether the path is one without asking again.
  const std::string native = to_utf8(path);
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool through_link = false;
  fd = ::open(native.c_str(), flags | O_NOFOLLOW);
  // O_NOFOLLOW makes the first open fail with ELOOP when the last component is a symbolic link;
  // only then is a second open made that follows it, and through_link records this.
  if (fd < 0 && errno == ELOOP) {
    through_link = true;
    fd = ::open(native.c_str(), flags);
  }
  if (fd < 0) return errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    close_file(fd);
    fd = -1;
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close_file(fd);
    fd = -1;
    // The open succeeded but the file is refused: a folder with EISDIR, and anything else that is
    // not regular (FIFO, socket, device) with ENODEV.
    return S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
  }
  size = info.st_size;
  // Size and stamp come from the same fstat, so both describe the file at one moment.
  if (opened != nullptr) *opened = opened_file{info.st_dev, info.st_ino, through_link, stamp_from(info)};
  return 0;
}

std::uint32_t page_size() {
  // A function-local static, so sysconf is asked once, on the first call.
  static const std::uint32_t size = static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
  return size;
}

int create_section(std::uint64_t bytes, int& fd) {
  const std::string folder = temp_folder();
  fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // These errors mean O_TMPFILE is not supported there; any other failure, such as a missing
  // folder, skips the fallback and is returned below.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string name = folder + "/corvasta-section-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return errno;
  // Extends the empty file to the full capacity without writing any data.
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    const int error = errno;
    close_file(fd);
    fd = -1;
    return error;
  }
  return 0;
}

int map(int fd, std::uint64_t offset, std::size_t length, bool writable, void*& base) {
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // Views are read from end to end, so their pages are brought in with one call.
  base = ::mmap(nullptr, length, protection, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    base = nullptr;
    return errno;
  }
  return 0;
}

int unmap(void* base, std::size_t length) { return ::munmap(base, length) == 0 ? 0 : errno; }

void close_file(int fd) {
  if (fd >= 0) ::close(fd);
}

int write_at(int fd, std::uint64_t offset, const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    // Goes through system_calls so that a test can make a write fail. A short write advances the
    // offset and continues, and EINTR retries.
    const ssize_t written = system_calls().pwrite(fd, bytes, length, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    offset += static_cast<std::uint64_t>(written);
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

int read_at(int fd, std::uint64_t offset, void* data, std::size_t length) {
  char* bytes = static_cast<char*>(data);
  while (length > 0) {
    const ssize_t got = ::pread(fd, bytes, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A return of 0 before length is filled means the file ends early, for example one cut shorter
    // after its size was taken; this is reported as EIO rather than by returning a partly filled
    // buffer.
    if (got == 0) return EIO;
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return 0;
}

}  // namespace corvasta::mapfile_platform
