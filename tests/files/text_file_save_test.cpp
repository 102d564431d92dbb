// Saving a text whole: the bytes of each format, and what the target holds when the save
// fails at each point (an unencodable character, a full disk, a failed sync, a folder that
// takes no new file): always its old bytes, with nothing left beside it.
#include "files/text_file_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/exceptions.h"
#include "support/locked_folder.h"
#include "support/system_call_hook.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::SysCall;
using test::TempDir;
using test::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TextFileSave, WritesEachFormat) {
  struct Row {
    const char* label;
    TextFileFormat format;
    std::wstring text;
    std::string bytes;
  } rows[] = {
      {"UTF-8", {.encoding = L"UTF-8"}, L"caf\u00e9\n\U0001F600", "caf\xc3\xa9\n\xf0\x9f\x98\x80"},
      {"UTF-8, mark, CR LF", {L"UTF-8", true, true}, L"a\nb\n", "\xEF\xBB\xBF" "a\r\nb\r\n"},
      {"CR LF leaves a lone CR alone", {L"UTF-8", false, true}, L"a\rb\n", "a\rb\r\n"},
      {"ISO-8859-1", {.encoding = L"ISO-8859-1"}, L"caf\u00e9\r\n", "caf\xe9\r\n"},
      {"UTF-16LE, mark, CR LF", {L"UTF-16LE", true, true}, L"a\n", std::string("\xFF\xFE" "a\0\r\0\n\0", 8)},
      {"stateful encoding ends in ASCII", {.encoding = L"ISO-2022-JP"}, L"\u65e5", "\x1b$BF|\x1b(B"},
      {"empty text", {.encoding = L"UTF-8"}, L"", ""},
      {"empty text with a mark", {L"UTF-8", true, false}, L"", "\xEF\xBB\xBF"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    write_file(dir / "out.txt", "old contents that are longer than any new ones");
    save_text_file(dir.wide("out.txt"), row.text, row.format);
    EXPECT_EQ(read_file(dir / "out.txt"), row.bytes) << row.label;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"}) << row.label;
  }
}

TEST(TextFileSave, MakesAMissingFileWithTheUsualMode) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  save_text_file(dir.wide("new.txt"), L"x", {.encoding = L"UTF-8"});
  ::umask(mask);
  EXPECT_EQ(read_file(dir / "new.txt"), "x");
  struct stat status {};
  ASSERT_EQ(::stat((dir / "new.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(TextFileSave, KeepsThePermissionBitsOfTheFileItReplaces) {
  TempDir dir;
  write_file(dir / "out.txt", "old");
  fs::permissions(dir / "out.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  save_text_file(dir.wide("out.txt"), L"new", {.encoding = L"UTF-8"});
  EXPECT_EQ(read_file(dir / "out.txt"), "new");
  EXPECT_EQ(fs::status(dir / "out.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The link stays a link, and the file it leads to (in another folder) holds the text.
TEST(TextFileSave, ALinkLeadsToTheFileReplaced) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_file(dir / "real/target.txt", "old");
  fs::create_symlink(dir / "real/target.txt", dir / "link.txt");
  save_text_file(dir.wide("link.txt"), L"new", {.encoding = L"UTF-8"});
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "real/target.txt"), "new");
  EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"target.txt"});
}

// Every failure: the error names the path with its errno value, the target keeps its old
// bytes, and no new file is left in the folder.
TEST(TextFileSave, AFailureLeavesTheTargetAsItWas) {
  struct Row {
    const char* label;
    SysCall failing;  // the call made to fail
    int error;
  } rows[] = {
      {"full disk", SysCall::write, ENOSPC},
      {"failed sync", SysCall::fsync, EIO},
  };
  for (const Row& row : rows) {
    TempDir dir;
    write_file(dir / "out.txt", "old bytes");
    test::SystemCallHook hook([&row](SysCall call, const char*) { return call == row.failing ? row.error : 0; });
    try {
      save_text_file(dir.wide("out.txt"), L"new text", {L"UTF-8", true, true});
      ADD_FAILURE() << row.label << ": no error";
    } catch (const file_error& failure) {
      EXPECT_EQ(failure.code(), row.error) << row.label;
      EXPECT_EQ(failure.message(), dir.wide("out.txt") + L": " + system_message(row.error)) << row.label;
    }
    EXPECT_EQ(read_file(dir / "out.txt"), "old bytes") << row.label;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"}) << row.label;
  }
}

TEST(TextFileSave, AnUnencodableCharacterLeavesTheTargetAsItWas) {
  TempDir dir;
  write_file(dir / "out.txt", "old bytes");
  EXPECT_THROW(save_text_file(dir.wide("out.txt"), L"price: \u20ac", {.encoding = L"ISO-8859-1"}),
               converter::conversion_error);
  EXPECT_EQ(read_file(dir / "out.txt"), "old bytes");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(TextFileSave, AFolderThatTakesNoNewFileLeavesTheTargetAsItWas) {
  TempDir dir;
  fs::create_directory(dir / "locked");
  write_file(dir / "locked/out.txt", "old bytes");
  test::LockedFolder lock(dir / "locked");
  if (!lock.locked()) GTEST_SKIP() << "cannot lock a folder here";
  try {
    save_text_file(dir.wide("locked/out.txt"), L"new", {.encoding = L"UTF-8"});
    ADD_FAILURE() << "no error";
  } catch (const file_error& failure) {
    EXPECT_TRUE(failure.code() == EACCES || failure.code() == EPERM) << failure.code();
  }
  EXPECT_EQ(read_file(dir / "locked/out.txt"), "old bytes");
}

// A folder, a file made read-only (as the settings file is kept) and a name in a missing
// folder are not replaced.
TEST(TextFileSave, RefusesWhatItMayNotReplace) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  write_file(dir / "read-only.txt", "kept");
  fs::permissions(dir / "read-only.txt", fs::perms::owner_read | fs::perms::group_read);
  struct Row {
    std::string name;
    int error;
  } rows[] = {{"folder", EISDIR}, {"read-only.txt", EACCES}, {"missing/out.txt", ENOENT}};
  for (const Row& row : rows) {
    try {
      save_text_file(dir.wide(row.name), L"x", {.encoding = L"UTF-8"});
      ADD_FAILURE() << row.name << ": no error";
    } catch (const file_error& failure) {
      EXPECT_EQ(failure.code(), row.error) << row.name;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(read_file(dir / "read-only.txt"), "kept");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "read-only.txt"}));
}

}  // namespace
}  // namespace corvasta
