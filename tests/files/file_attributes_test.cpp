/*
 * Checks the attributes read for a path and the hiding of files. An entry is hidden when its name
 * starts with a dot or is a line of its folder's ".hidden" list, read-only when its write bits are
 * gone, and system when it is a symbolic link; its kind follows the link's target. A single lookup
 * and a folder listing must agree. hide_file and unhide_file rewrite the list while keeping the
 * user's lines and permissions, create or remove it only when needed, and refuse a list that is
 * not a regular file.
 */
#include "files/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Clears the write bit for owner, group and others and keeps every other bit, which is the state
// the read-only attribute is expected to reflect.
void make_read_only(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  // A directory iterator skips "." and ".." and gives no set order, so the names are sorted before
  // they are compared with a fixed list.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FileAttributesTest : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(FileAttributesTest, ReadsEachKindOfEntry) {
  write_file(dir / "plain.txt", "x");
  write_file(dir / ".dot.txt", "x");
  write_file(dir / "listed.txt", "x");
  // The list holds one name per line; "listed.txt" is hidden only through its line here, and
  // "other" names no entry in this folder.
  write_file(dir / ".hidden", "other\r\nlisted.txt\n");
  write_file(dir / "locked.txt", "x");
  make_read_only(dir / "locked.txt");
  fs::create_directory(dir / "sub");
  fs::create_symlink("plain.txt", dir / "link.txt");
  fs::create_symlink("sub", dir / "folder_link");
  fs::create_symlink("missing", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);

  struct Row {
    const char* name;
    file_kind kind;
    bool hidden, read_only, system;
  };
  // Every link is system whatever it points at, and its kind follows the target, so a dangling
  // link has the kind other. A leading dot and a listed name each give hidden on their own.
  const Row rows[] = {
      {"plain.txt", file_kind::regular, false, false, false},
      {".dot.txt", file_kind::regular, true, false, false},
      {"listed.txt", file_kind::regular, true, false, false},
      {"locked.txt", file_kind::regular, false, true, false},
      {"sub", file_kind::directory, false, false, false},
      {"link.txt", file_kind::regular, false, false, true},
      {"folder_link", file_kind::directory, false, false, true},
      {"dangling", file_kind::other, false, false, true},
      {"pipe", file_kind::other, false, false, false},
  };
  // The listing is read once and then looked up by index for each row, so its attributes must
  // match what a fresh lookup of the same path gives.
  folder_listing listing(dir.wide());
  ASSERT_TRUE(listing.is_open());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto single = get_file_attributes(dir.wide(row.name));
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->kind, row.kind);
    EXPECT_EQ(single->hidden, row.hidden);
    EXPECT_EQ(single->read_only, row.read_only);
    EXPECT_EQ(single->system, row.system);

    std::size_t index = 0;
    while (index < listing.size() && listing.name(index) != test::widen(row.name)) ++index;
    ASSERT_LT(index, listing.size());
    const auto listed = listing.attributes(index);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->kind, single->kind);
    EXPECT_EQ(listed->hidden, single->hidden);
    EXPECT_EQ(listed->read_only, single->read_only);
    EXPECT_EQ(listed->system, single->system);
  }
  EXPECT_FALSE(get_file_attributes(dir.wide("nothing")).has_value());
}

TEST_F(FileAttributesTest, ReadOnlyFollowsTheTargetOfALink) {
  write_file(dir / "target.txt", "x");
  make_read_only(dir / "target.txt");
  fs::create_symlink("target.txt", dir / "link.txt");
  const auto attributes = get_file_attributes(dir.wide("link.txt"));
  ASSERT_TRUE(attributes.has_value());
  // read_only comes from the target's permissions while system comes from the link itself, so both
  // hold at once.
  EXPECT_TRUE(attributes->read_only);
  EXPECT_TRUE(attributes->system);
}

TEST_F(FileAttributesTest, ListsByNameInByteOrder) {
  for (const char* name : {"b", "a", "B", "\xC3\xA9", "_", ".z"}) write_file(dir / name, "");
  folder_listing listing(dir.wide());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < listing.size(); ++i) names.push_back(test::narrow(listing.name(i)));
  // The order is plain byte order with no folding of case: '.' (0x2E) < 'B' (0x42) < '_' (0x5F) <
  // 'a' (0x61), and the UTF-8 bytes of é (0xC3 0xA9) sort after all ASCII. Dot names are listed
  // too.
  EXPECT_EQ(names, (std::vector<std::string>{".z", "B", "_", "a", "b", "\xC3\xA9"}));
}

TEST_F(FileAttributesTest, MissingFolderListsNothing) {
  folder_listing listing(dir.wide("missing"));
  EXPECT_FALSE(listing.is_open());
  EXPECT_EQ(listing.size(), 0u);
}

TEST_F(FileAttributesTest, HideAddsTheNameOnce) {
  write_file(dir / "a.txt-00", "x");
  ASSERT_TRUE(hide_file(dir.wide("a.txt-00")));
  // Hiding a name that is already listed succeeds without writing it a second time.
  ASSERT_TRUE(hide_file(dir.wide("a.txt-00")));
  EXPECT_EQ(read_file(dir / ".hidden"), "a.txt-00\n");
  EXPECT_TRUE(get_file_attributes(dir.wide("a.txt-00"))->hidden);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{".hidden", "a.txt-00"}));
}

TEST_F(FileAttributesTest, HideKeepsTheUsersListAndItsPermissions) {
  write_file(dir / ".hidden", "mine\r\nalso mine");
  fs::permissions(dir / ".hidden", fs::perms(0640));
  // No file "b-01" exists: hiding only edits the list and does not need the file.
  ASSERT_TRUE(hide_file(dir.wide("b-01")));
  // The user's last line had no line break, so one is added before the new name; the CRLF stays as
  // the user wrote it.
  EXPECT_EQ(read_file(dir / ".hidden"), "mine\r\nalso mine\nb-01\n");
  EXPECT_EQ(fs::status(dir / ".hidden").permissions(), fs::perms(0640));
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{".hidden"}));
}

TEST_F(FileAttributesTest, DotNamesNeedNoListing) {
  ASSERT_TRUE(hide_file(dir.wide(".a-00")));
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
}

TEST_F(FileAttributesTest, UnhideKeepsOtherNames) {
  write_file(dir / ".hidden", "mine\nb-01\nyours\n");
  ASSERT_TRUE(unhide_file(dir.wide("b-01")));
  EXPECT_EQ(read_file(dir / ".hidden"), "mine\nyours\n");
  // Unhiding a name that is not listed still succeeds and changes nothing.
  ASSERT_TRUE(unhide_file(dir.wide("not-listed")));
  EXPECT_EQ(read_file(dir / ".hidden"), "mine\nyours\n");
}

TEST_F(FileAttributesTest, UnhideRemovesAListLeftEmpty) {
  ASSERT_TRUE(hide_file(dir.wide("a-00")));
  ASSERT_TRUE(hide_file(dir.wide("b-00")));
  ASSERT_TRUE(unhide_file(dir.wide("a-00")));
  EXPECT_EQ(read_file(dir / ".hidden"), "b-00\n");
  ASSERT_TRUE(unhide_file(dir.wide("b-00")));
  // The list is deleted once unhiding has emptied it, and unhiding again with no list at all still
  // succeeds.
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
  EXPECT_TRUE(unhide_file(dir.wide("b-00")));
}

TEST_F(FileAttributesTest, UnhideLeavesAnEmptyListItDidNotEmpty) {
  write_file(dir / ".hidden", "");
  ASSERT_TRUE(unhide_file(dir.wide("a-00")));
  // The list was already empty before the call, so it is kept.
  EXPECT_TRUE(fs::exists(dir / ".hidden"));
}

TEST_F(FileAttributesTest, NamesThatAreNotUtf8SurviveTheList) {
  const std::string name = "caf\xE9.txt-00";  // Latin-1, not UTF-8
  write_file(dir / name, "x");
  const std::wstring path = test::widen((dir / name).string());
  ASSERT_TRUE(hide_file(path));
  // The list holds the raw bytes of the name, so the name matches again when read back, and the
  // list goes away when that name is removed.
  EXPECT_EQ(read_file(dir / ".hidden"), name + "\n");
  EXPECT_TRUE(get_file_attributes(path)->hidden);
  ASSERT_TRUE(unhide_file(path));
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
}

TEST_F(FileAttributesTest, ListThatIsNotARegularFileIsLeftAlone) {
  // A FIFO must not block the reader, and is never replaced.
  ASSERT_EQ(mkfifo((dir / ".hidden").c_str(), 0644), 0);
  write_file(dir / "a.txt", "x");
  EXPECT_FALSE(get_file_attributes(dir.wide("a.txt"))->hidden);
  EXPECT_FALSE(hide_file(dir.wide("a.txt")));
  EXPECT_FALSE(unhide_file(dir.wide("a.txt")));
  // symlink_status looks at the entry itself, so this checks that it is still a FIFO and was not
  // replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / ".hidden")));
}

TEST_F(FileAttributesTest, NameWithALineBreakCannotBeHidden) {
  // With one name per line, a name holding a line break would read back as two entries, so it is
  // refused before any list is made.
  EXPECT_FALSE(hide_file(dir.wide("two\nlines")));
  EXPECT_FALSE(fs::exists(dir / ".hidden"));
}

TEST_F(FileAttributesTest, CreationTimeOfANewFileIsNow) {
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  write_file(dir / "new.txt", "x");
  const auto after = std::chrono::system_clock::now() + std::chrono::seconds(2);
  const auto created = file_creation_time(dir.wide("new.txt"));
  ASSERT_TRUE(created.has_value());
  EXPECT_GT(*created, before);
  EXPECT_LT(*created, after);
  EXPECT_FALSE(file_creation_time(dir.wide("missing")).has_value());
}

// The place of a folder's list stays the same while the list is rewritten (each write
// puts a new file there), and folders that share a list through a link share its place.
TEST(HiddenListPlace, SharedListsShareOnePlace) {
  TempDir dir;
  for (const char* folder : {"a", "b", "c", "shared"}) fs::create_directory(dir / folder);
  write_file(dir / "shared/list", "x\n");
  fs::create_symlink("../shared/list", dir / "a/.hidden");
  fs::create_symlink("../shared/list", dir / "b/.hidden");
  // Folder c has no list yet; its place is taken before the list exists and must stay the same
  // after hide_file writes the list twice.
  const hidden_list_place before = hidden_list_place_of(dir.wide("c"));
  ASSERT_TRUE(hide_file(dir.wide("c/one")));
  ASSERT_TRUE(hide_file(dir.wide("c/two")));
  EXPECT_EQ(hidden_list_place_of(dir.wide("c")), before);
  EXPECT_EQ(hidden_list_place_of(dir.wide("a")), hidden_list_place_of(dir.wide("b")));
  EXPECT_EQ(hidden_list_place_of(dir.wide("a")).name, "list");
  EXPECT_NE(hidden_list_place_of(dir.wide("a")), before);
}

}  // namespace
}  // namespace corvasta
