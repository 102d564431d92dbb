// Whether a file is still the one a run left: on a file system that keeps exact stamps, the
// stamp decides where it can, and the hash of the bytes where it cannot. (The network and
// FUSE file systems themselves are mounted by tests/cli/network_file_systems_test.cpp.)
#include "files/file_identity.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "files/content_hash.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

void set_time(const fs::path& file, struct timespec time) {
  const struct timespec times[2] = {time, time};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Another file of bytes renamed over file, with the time given.
void rename_over(const fs::path& file, const std::string& bytes, struct timespec time) {
  write_file(file.string() + ".new", bytes);
  set_time(file.string() + ".new", time);
  fs::rename(file.string() + ".new", file);
}

TEST(FileIdentity, StampWhereItTellsHashWhereItCannot) {
  const struct timespec fine = {1600000000, 123456789};
  const struct timespec same_second = {1600000000, 987654321};
  const struct timespec later = {1600000005, 123456789};
  const struct timespec whole = {1600000000, 0};
  enum Hash { none, right, wrong };
  struct Row {
    const char* label;
    struct timespec recorded_time;
    std::function<void(const fs::path&)> change;
    Hash hash;
    bool same;
  } rows[] = {
      // An exact match is never read: a wrong hash does not count.
      {"untouched", fine, [](const fs::path&) {}, wrong, true},
      {"untouched, no hash", fine, [](const fs::path&) {}, none, true},
      {"mode changed", fine, [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read); }, wrong, true},
      {"other size", fine, [](const fs::path& f) { write_file(f, "aaaaa"); }, right, false},
      // A time a second or more away is an edit, whatever the bytes.
      {"time moved, same bytes", fine, [&](const fs::path& f) { set_time(f, later); }, right, false},
      // Only the inode or the fraction of a second differs: the bytes decide.
      {"same bytes renamed over it", fine, [&](const fs::path& f) { rename_over(f, "aaaa", fine); }, right, true},
      {"same bytes renamed over it, no hash", fine, [&](const fs::path& f) { rename_over(f, "aaaa", fine); }, none,
       false},
      {"other bytes renamed over it", fine, [&](const fs::path& f) { rename_over(f, "bbbb", fine); }, right, false},
      {"touched in the same second", fine, [&](const fs::path& f) { set_time(f, same_second); }, right, true},
      {"edited in the same second",
       fine,
       [&](const fs::path& f) {
         write_file(f, "bbbb");
         set_time(f, same_second);
       },
       right, false},
      // A time in whole seconds (a coarse file system where the run wrote): the bytes decide
      // even when the stamp matches.
      {"whole seconds, untouched", whole, [](const fs::path&) {}, right, true},
      {"whole seconds, edited in the second",
       whole,
       [&](const fs::path& f) {
         write_file(f, "bbbb");
         set_time(f, whole);
       },
       right, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    if (!keeps_exact_stamps(dir.wide())) GTEST_SKIP() << dir.path() << " is on a file system without exact stamps";
    const fs::path file = dir / "f";
    write_file(file, "aaaa");
    set_time(file, row.recorded_time);
    const FileStamp before = *stamp_of(dir.wide("f"));
    const std::uint64_t hash = *content_hash_of(dir.wide("f"));
    row.change(file);
    const std::optional<std::uint64_t> recorded =
        row.hash == none ? std::nullopt : std::optional<std::uint64_t>(row.hash == right ? hash : hash + 1);
    EXPECT_EQ(holds_the_same(before, recorded, *stamp_of(dir.wide("f")), dir.wide("f"), false), row.same);
  }
}

// A backup's device is asked for: another device alone sends it to the hash; without a
// hash (a record from before them) it is another file.
TEST(FileIdentity, AnotherDeviceIsToldByTheBytes) {
  TempDir dir;
  write_file(dir / "f", "aaaa");
  FileStamp before = *stamp_of(dir.wide("f"));
  const std::uint64_t hash = *content_hash_of(dir.wide("f"));
  const FileStamp now = before;
  before.device += 1;
  EXPECT_TRUE(holds_the_same(before, hash, now, dir.wide("f"), true));
  EXPECT_FALSE(holds_the_same(before, hash + 1, now, dir.wide("f"), true));
  EXPECT_FALSE(holds_the_same(before, std::nullopt, now, dir.wide("f"), true));
  EXPECT_TRUE(holds_the_same(before, std::nullopt, now, dir.wide("f"), false));
}

}  // namespace
}  // namespace corvasta
