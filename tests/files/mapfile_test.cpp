/*
 * Tests the mapfile types, which map a file (byte_mapfile) or a created section (wide_mapfile) one
 * view of granularity bytes at a time and map a new view whenever a position outside the current
 * one is asked for. mapfile_iterator holds only a position and a mapfile pointer, and maps through
 * the mapfile when it is dereferenced. The status is good, end or failed; end and failed stay
 * until the next open, create or close. Open failures throw mapfile_error carrying errno and the
 * system text, and reading where no view can be mapped throws std::out_of_range.
 */
#include "files/mapfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/regex_types.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::TempDir;

// Set as the granularity in the view tests, so view edges fall at multiples of 4096 whatever the
// system uses.
constexpr std::uint32_t page = 4096;

// Byte i is 'a' + i % 26, so the expected byte follows from its offset; offset 4096 gives 4096 %
// 26 = 14, which is 'o'.
std::string pattern_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(MapFile, EmptyFileOpensAtEndWithoutMapping) {
  TempDir dir;
  test::write_file(dir / "empty", "");
  byte_mapfile file;
  EXPECT_TRUE(file.open(dir.wide("empty")));
  EXPECT_EQ(file.status(), byte_mapfile::end);
  EXPECT_EQ(file.size(), 0);
  EXPECT_FALSE(file.map_view(0));
}

// The view begins at the probe rounded down to a multiple of the granularity and ends at the
// lesser of that plus the granularity and the size; size 4097 with probe 4096 gives the view
// [4096, 4097).
TEST(MapFile, ViewArithmeticAcrossSizes) {
  struct Row {
    std::size_t size;
    std::int64_t probe;
    std::int64_t view_begin, view_end;
  } rows[] = {
      {page * 2, page * 2 - 1, page, page * 2},  // exact multiple: the last view is full
      {page + 1, page, page, page + 1},          // granularity + 1: a 1-byte second view
      {page + 1, page - 1, 0, page},
      {100, 42, 0, 100},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    test::write_file(dir / "f", pattern_bytes(row.size));
    byte_mapfile file;
    file.granularity = page;
    ASSERT_TRUE(file.open(dir.wide("f")));
    EXPECT_EQ(file.size(), static_cast<std::int64_t>(row.size));
    ASSERT_TRUE(file.map_view(row.probe));
    EXPECT_EQ(file.view_begin(), row.view_begin);
    EXPECT_EQ(file.view_end(), row.view_end);
    EXPECT_EQ(file.status(), byte_mapfile::good);
  }
}

// Position 8192 equals the size, one past the last byte, so mapping there sets end rather than
// failed.
TEST(MapFile, PositionEqualToSizeSetsEndAndSticks) {
  TempDir dir;
  test::write_file(dir / "f", pattern_bytes(page * 2));
  byte_mapfile file;
  file.granularity = page;
  ASSERT_TRUE(file.open(dir.wide("f")));
  EXPECT_FALSE(file.map_view(page * 2));
  EXPECT_EQ(file.status(), byte_mapfile::end);
  EXPECT_FALSE(file.map_view(0));  // sticky until the next open
  ASSERT_TRUE(file.open(dir.wide("f")));
  EXPECT_TRUE(file.map_view(0));
}

// The 12305 bytes span the views [12288, 12305), [8192, 12288), [4096, 8192) and [0, 4096).
// Walking down from the end maps each of them once, which gives four view changes.
TEST(MapFile, ReadingBackwardsRemapsEachView) {
  TempDir dir;
  const std::string bytes = pattern_bytes(page * 3 + 17);
  test::write_file(dir / "f", bytes);
  byte_mapfile file;
  file.granularity = page;
  ASSERT_TRUE(file.open(dir.wide("f")));
  // it starts one past the end and is dereferenced only after it is decremented.
  mapfile_iterator<unsigned char> begin(0, &file), it(file.size(), &file);
  std::string backwards;
  int view_changes = 0;
  std::int64_t last_view = -1;
  while (it != begin) {
    --it;
    backwards.push_back(static_cast<char>(*it));
    if (file.view_begin() != last_view) ++view_changes, last_view = file.view_begin();
  }
  EXPECT_EQ(std::string(backwards.rbegin(), backwards.rend()), bytes);
  EXPECT_EQ(view_changes, 4);
}

// it ends at 0 + 12288 - 5 + 1 = 12284, and no view moves until it[4] reads offset 12288, which
// maps [12288, 16384).
TEST(MapFile, IteratorArithmeticNeverMaps) {
  TempDir dir;
  test::write_file(dir / "f", pattern_bytes(page * 4));
  byte_mapfile file;
  file.granularity = page;
  ASSERT_TRUE(file.open(dir.wide("f")));
  mapfile_iterator<unsigned char> it(0, &file);
  it += page * 3;
  it -= 5;
  ++it;
  EXPECT_EQ(file.view_begin(), 0);
  EXPECT_EQ(it - mapfile_iterator<unsigned char>(0, &file), page * 3 - 4);
  EXPECT_EQ(it[4], static_cast<unsigned char>('a' + (page * 3) % 26));
  EXPECT_EQ(file.view_begin(), page * 3);
}

TEST(MapFile, RegexRunsOverTheIteratorAcrossViews) {
  TempDir dir;
  std::string bytes = pattern_bytes(page * 3);
  // foo starts at 4094 (page - 2) and B sits at 4097 (page + 1), so the match begins in the first
  // view and ends in the second.
  bytes.replace(page - 3, 8, "XfooBarX");  // straddles the first view boundary
  test::write_file(dir / "f", bytes);
  byte_mapfile file;
  file.granularity = page;
  ASSERT_TRUE(file.open(dir.wide("f")));
  using It = mapfile_iterator<unsigned char>;
  // regex_search needs an iterator that moves both ways and jumps, which this concept check holds
  // the iterator to.
  static_assert(std::random_access_iterator<It>);
  boost::match_results<It> match;
  const boost::basic_regex<char> expression("foo(B)ar");
  ASSERT_TRUE(boost::regex_search(It(0, &file), It(file.size(), &file), match, expression));
  EXPECT_EQ(match.position(), static_cast<std::ptrdiff_t>(page - 2));
  EXPECT_EQ(match.position(1), static_cast<std::ptrdiff_t>(page + 1));
}

// Another program may shorten a file while it is read; that is an error, not a crash.
TEST(MapFile, FileShortenedWhileOpenFailsCleanly) {
  TempDir dir;
  test::write_file(dir / "f", pattern_bytes(page * 3));
  byte_mapfile file;
  file.granularity = page;
  ASSERT_TRUE(file.open(dir.wide("f")));
  ASSERT_EQ(truncate((dir / "f").c_str(), 100), 0);
  EXPECT_EQ(file.element(50), 'a' + 50 % 26);  // the first view was read before
  // The view at 8192 now lies past the shortened file, so mapping it fails with EIO and sets
  // failed.
  EXPECT_FALSE(file.map_view(page * 2));
  EXPECT_EQ(file.status(), byte_mapfile::failed);
  EXPECT_EQ(file.error_code(), static_cast<std::uint32_t>(EIO));
  EXPECT_THROW(file.element(page + 1), std::out_of_range);
}

TEST(MapFile, OpenFailuresThrowTheSystemText) {
  TempDir dir;
  byte_mapfile file;
  try {
    file.open(dir.wide("missing"));
    FAIL();
  } catch (const mapfile_error& error) {
    // The message is the system text alone; file_error, tested below, adds the path.
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.message(), L"No such file or directory");
  }
  EXPECT_THROW(file.open(dir.wide()), mapfile_error);  // a folder
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_THROW(file.open(dir.wide("fifo")), mapfile_error);  // never blocks, never reads
}

TEST(MapFile, UnreadableFileThrows) {
  // Permissions do not stop root, so the open would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  test::write_file(dir / "secret", "x");
  chmod((dir / "secret").c_str(), 0);
  byte_mapfile file;
  EXPECT_THROW(file.open(dir.wide("secret")), mapfile_error);
}

TEST(WideSection, ViewsHoldGranularityOverElementSize) {
  wide_mapfile section;
  section.granularity = page;
  ASSERT_TRUE(section.create(page * 3));
  // With a 4-byte wchar_t a view holds 1024 elements and the section holds 3072, so probe 1031
  // lands in [1024, 2048).
  const std::int64_t per_view = page / sizeof(wchar_t);
  EXPECT_EQ(section.size(), 3 * per_view);
  ASSERT_TRUE(section.map_view(per_view + 7));
  EXPECT_EQ(section.view_begin(), per_view);
  EXPECT_EQ(section.view_end(), 2 * per_view);
}

TEST(WideSection, WrittenTextReadsBackThroughViews) {
  wide_mapfile section;
  section.granularity = page;
  const std::int64_t count = page;  // four views of wide characters
  ASSERT_TRUE(section.create(count * sizeof(wchar_t)));
  std::wstring text;
  for (std::int64_t i = 0; i < count; ++i) text.push_back(static_cast<wchar_t>(0x3B1 + i % 25));
  section.write(0, text.data(), text.size());
  std::wstring back;
  for (mapfile_iterator<wchar_t> it(0, &section), end(count, &section); it != end; ++it) back.push_back(*it);
  EXPECT_EQ(back, text);
  // Two elements written at count - 1 would run one past the end, so the write throws.
  EXPECT_THROW(section.write(count - 1, text.data(), 2), mapfile_error);
}

// Sections of one view or less live in memory; both kinds read and write alike.
TEST(WideSection, SmallAndLargeSectionsBehaveAlike) {
  for (const std::uint64_t bytes : {std::uint64_t{64}, std::uint64_t{page}, std::uint64_t{page} * 2 + 8}) {
    SCOPED_TRACE(bytes);
    wide_mapfile section;
    section.granularity = page;
    ASSERT_TRUE(section.create(bytes));
    const auto count = static_cast<std::int64_t>(bytes / sizeof(wchar_t));
    EXPECT_EQ(section.size(), count);
    std::wstring text;
    for (std::int64_t i = 0; i < count; ++i) text.push_back(static_cast<wchar_t>(L'a' + i % 26));
    section.write(0, text.data(), text.size());
    EXPECT_EQ(std::wstring(mapfile_iterator<wchar_t>(0, &section), mapfile_iterator<wchar_t>(count, &section)), text);
    // For a section, a position equal to the size gives failed, whereas a file opened at the same
    // position gives end.
    EXPECT_FALSE(section.map_view(count));
    EXPECT_EQ(section.status(), wide_mapfile::failed);
    ASSERT_TRUE(section.create(bytes));  // reusable after close
    EXPECT_EQ(section.status(), wide_mapfile::good);
  }
}

TEST(WideSection, CreateZeroIsEndAndMapsNothing) {
  wide_mapfile section;
  EXPECT_TRUE(section.create(0));
  EXPECT_EQ(section.status(), wide_mapfile::end);
  EXPECT_FALSE(section.map_view(0));
}

TEST(WideSection, FailedViewIsStickyAndTheIteratorThrows) {
  wide_mapfile section;
  section.granularity = page;
  ASSERT_TRUE(section.create(page * 2));
  EXPECT_FALSE(section.map_view(section.size() + 5));
  EXPECT_EQ(section.status(), wide_mapfile::failed);
  EXPECT_EQ(section.error_code(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_FALSE(section.map_view(0));
  // This position lies in the second view, and no view can be mapped while the status is failed,
  // so dereferencing throws.
  mapfile_iterator<wchar_t> it(page / sizeof(wchar_t) + 1, &section);
  try {
    (void)*it;
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "Invalid iterator position in basic_mapfile");
  }
  section.close();
  EXPECT_EQ(section.status(), wide_mapfile::good);
}

TEST(SystemMessage, TextsForCodes) {
  EXPECT_EQ(system_message(0), L"");
  EXPECT_EQ(system_message(EACCES), L"Permission denied");
  // A code with no system text comes back as its decimal digits.
  EXPECT_EQ(system_message(123456), L"123456");
  EXPECT_EQ(file_error(L"/a/b", ENOENT).message(), L"/a/b: No such file or directory");
}

}  // namespace
}  // namespace corvasta
