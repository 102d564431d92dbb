/*
 * Builds FileStamp values from stat results and compares them: stamp_of runs stat or fstat,
 * regular_file_stamp keeps only successful calls on regular files, and stamp_from copies the
 * fields and turns both times into nanoseconds.
 */
#include "files/file_stamp.h"

#include "config/utf8_text.h"

namespace corvasta {
namespace {

std::int64_t nanoseconds(const struct timespec& time) {
  // The seconds are widened before multiplying, so large times do not overflow: tv_sec 2 and
  // tv_nsec 5 give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Takes the call's result together with its buffer, so one check serves both stat and fstat; the
// mode is read only when the result is 0.
std::optional<FileStamp> regular_file_stamp(int result, const struct stat& status) {
  if (result != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return stamp_from(status);
}

}  // namespace

bool looks_unchanged(const FileStamp& before, const FileStamp& now) {
  return before.inode == now.inode && before.size == now.size && before.modified_ns == now.modified_ns;
}

FileStamp stamp_from(const struct stat& status) {
  return FileStamp{.device = static_cast<std::uint64_t>(status.st_dev),
                   .inode = static_cast<std::uint64_t>(status.st_ino),
                   .size = static_cast<std::uint64_t>(status.st_size),
                   .modified_ns = nanoseconds(status.st_mtim),
                   .changed_ns = nanoseconds(status.st_ctim)};
}

std::optional<FileStamp> stamp_of(const std::wstring& path) {
  struct stat status {};
  return regular_file_stamp(::stat(to_utf8(path).c_str(), &status), status);
}

std::optional<FileStamp> stamp_of(int fd) {
  struct stat status {};
  return regular_file_stamp(::fstat(fd, &status), status);
}

}  // namespace corvasta
