// The file stamp: every field of a regular file, and which changes looks_unchanged lets
// pass (those that leave the contents alone, moving only the change time) and which not.
#include "files/file_stamp.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// status is zero-filled and then filled by stat on the same path, so each field of the stamp is
// checked against what the system reports for that file.
TEST(FileStamp, HoldsTheFiveFieldsOfARegularFile) {
  TempDir dir;
  write_file(dir / "f.txt", "12345");
  struct stat status {};
  ASSERT_EQ(::stat((dir / "f.txt").c_str(), &status), 0);
  const std::optional<FileStamp> stamp = stamp_of(dir.wide("f.txt"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->device, status.st_dev);
  EXPECT_EQ(stamp->inode, status.st_ino);
  EXPECT_EQ(stamp->size, 5u);
  // Both times are held as nanoseconds since the epoch, seconds times 10^9 plus the nanoseconds;
  // 1600000000 s and 123456789 ns give 1600000000123456789.
  EXPECT_EQ(stamp->modified_ns, status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec);
  EXPECT_EQ(stamp->changed_ns, status.st_ctim.tv_sec * 1000000000 + status.st_ctim.tv_nsec);
  const int fd = ::open((dir / "f.txt").c_str(), O_RDONLY | O_CLOEXEC);
  // Stamping an open descriptor must give the same stamp as stamping its path.
  EXPECT_EQ(stamp_of(fd), stamp);
  ::close(fd);
  EXPECT_FALSE(stamp_of(dir.wide("missing.txt")));
  // An empty name gives the test folder itself, which gets no stamp.
  EXPECT_FALSE(stamp_of(dir.wide("")));  // a folder
}

TEST(FileStamp, LooksUnchangedOnlyWhileTheContentsAre) {
  // Every row starts from this modification time, so a row that sets a different time, or puts in
  // a file with this same time, tests the time on its own.
  const struct timespec fixed_time = {1600000000, 123456789};
  const struct timespec times[2] = {fixed_time, fixed_time};
  struct Row {
    const char* label;
    std::function<void(const fs::path&)> change;
    bool unchanged;
  } rows[] = {
      {"mode changed", [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read); }, true},
      {"a second link", [](const fs::path& f) { fs::create_hard_link(f, f.string() + ".link"); }, true},
      {"same size, new time",
       [](const fs::path& f) {
         // "bbb" has the same three bytes' length as "aaa", so only the contents and the time tell
         // the files apart.
         write_file(f, "bbb");
         const struct timespec later[2] = {{1700000000, 0}, {1700000000, 0}};
         ::utimensat(AT_FDCWD, f.c_str(), later, 0);
       },
       false},
      {"another file put in its place",
       [&times](const fs::path& f) {
         // The new file has the old one's size and modification time, so only fields such as the
         // inode can show that it is another file.
         write_file(f.string() + ".new", "aaa");
         ::utimensat(AT_FDCWD, (f.string() + ".new").c_str(), times, 0);
         fs::rename(f.string() + ".new", f);
       },
       false},
  };
  // Each row gets a fresh folder, so a link or rename left by one row cannot touch the next.
  for (const Row& row : rows) {
    TempDir dir;
    write_file(dir / "f.txt", "aaa");
    ::utimensat(AT_FDCWD, (dir / "f.txt").c_str(), times, 0);
    const FileStamp before = *stamp_of(dir.wide("f.txt"));
    row.change(dir / "f.txt");
    const FileStamp now = *stamp_of(dir.wide("f.txt"));
    // A mode change or a new link moves only the change time, so both rows expect unchanged.
    EXPECT_EQ(looks_unchanged(before, now), row.unchanged) << row.label;
  }
}

}  // namespace
}  // namespace corvasta
