/*
 * Exercises the XMLConfig settings store through real files in a temporary folder. Each test
 * writes a file, loads it with load_file, reads or writes typed values inside a section, and calls
 * write_file; reloading then shows what reached the disk. Further fixtures cover how
 * resolve_config_path builds the per-user folder from HOME and XDG_CONFIG_HOME, and how saving
 * treats permissions, links, read-only files and a folder in the file's place. read_config_file is
 * checked for the difference between a missing file and one that cannot be read.
 */
#include "config/xml_config.h"

#include "config/scoped_env.h"
#include "config/xml_config_file.h"
#include "config/xml_exceptions.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xmldoc {
namespace {

namespace fs = std::filesystem;
using corvasta::test::narrow;
using corvasta::test::read_file;
using corvasta::test::ScopedEnv;
using corvasta::test::TempDir;
using corvasta::test::write_file;

// The header that marks the file as this application's; without it load_file refuses the file, as
// FileOfAnotherApplicationIsRefused shows.
constexpr char header[] = "<header><value name=\"application\" type=\"string\">Corvasta</value></header>\n";

// A store over a file in a temporary folder whose section "S" holds the given values.
class StoreTest : public ::testing::Test {
 protected:
  // Rewrites the whole file on each call, so a loop of cases starts fresh every time.
  XMLConfig& load(const std::string& values) {
    write_file(file, std::string(header) + "<Corvasta><S>" + values + "</S></Corvasta>\n");
    return reload();
  }
  XMLConfig& reload() {
    // Replaces any earlier store, so the values seen come only from the file just written; the
    // version and vendor are the ones write_file stamps into the header.
    config.emplace(dir.wide("config2.xml"), L"0.1.0.0", L"Orlend");
    config->load_file();
    return *config;
  }
  // With false a missing section gives null rather than being created, which lets tests pass that
  // null straight to the read methods.
  XMLNode* section() { return config->section(L"S", false); }

  TempDir dir;
  fs::path file = dir / "config2.xml";
  std::optional<XMLConfig> config;
};

// Builds one value element as the store writes it, so tests can search the saved bytes for it.
std::string value(const std::string& name, const std::string& type, const std::string& text) {
  return "<value name=\"" + name + "\" type=\"" + type + "\">" + text + "</value>";
}

// Only a fully used text counts: leading blanks and a sign are accepted, but any trailing
// character, even a blank, gives the default 77. Empty text reads as 0, not the default, and
// out-of-range numbers clamp to the int32 limits.
TEST_F(StoreTest, IntReadsTheWholeTextOrTheDefault) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"", 0},
      {"42", 42},
      {"-17", -17},
      {"+8", 8},
      {" \t5", 5},
      {"12abc", 77},
      {"12 ", 77},
      {"abc", 77},
      {"-", 77},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    load(value("n", "int", c.text));
    EXPECT_EQ(config->read_int(section(), L"n", 77), c.expected);
  }
}

// A value without a type attribute is treated like a missing one, and a null section gives the
// default too.
TEST_F(StoreTest, MissingOrUntypedValueReadsAsDefault) {
  load("<value name=\"untyped\">5</value>");
  EXPECT_EQ(config->read_int(section(), L"absent", 77), 77);
  EXPECT_EQ(config->read_int(section(), L"untyped", 77), 77);
  EXPECT_EQ(config->read_string(section(), L"absent", L"dflt"), L"dflt");
  EXPECT_EQ(config->read_int(nullptr, L"n", 77), 77);
}

// Reading or writing a value under a different type than it has throws instead of converting.
TEST_F(StoreTest, ValueOfAnotherTypeIsAMismatch) {
  load(value("n", "int", "5"));
  try {
    config->read_string(section(), L"n", L"");
    FAIL() << "no exception";
  } catch (const XMLConfigException& e) {
    EXPECT_EQ(e.message(), "Data type mismatch");
  }
  EXPECT_THROW(config->write_blob(section(), L"n", std::array<std::uint8_t, 1>{}), XMLConfigException);
}

// Zero written to a new value leaves the element without text, and that empty text reads back as
// 0; nonzero values get their decimal text.
TEST_F(StoreTest, IntZeroWrittenToNewValueStaysEmpty) {
  load("");
  ASSERT_FALSE(config->modified());
  config->write_int(section(), L"zero", 0);
  config->write_int(section(), L"seven", -7);
  EXPECT_TRUE(config->modified());
  ASSERT_TRUE(config->write_file());
  EXPECT_NE(read_file(file).find("<value name=\"zero\" type=\"int\"/>"), std::string::npos);
  EXPECT_NE(read_file(file).find(value("seven", "int", "-7")), std::string::npos);
  reload();
  EXPECT_EQ(config->read_int(section(), L"zero", 77), 0);
  EXPECT_EQ(config->read_int(section(), L"seven", 77), -7);
}

// A write that would not change what a read returns leaves modified() false.
TEST_F(StoreTest, IntWriteChangesOnlyWhatReadsDifferently) {
  load(value("same", "int", "5") + value("junk", "int", "12abc"));
  config->write_int(section(), L"same", 5);
  EXPECT_FALSE(config->modified());
  // The text starts with 12 but does not read as 12: it is replaced so it reads back.
  config->write_int(section(), L"junk", 12);
  EXPECT_TRUE(config->modified());
  EXPECT_EQ(config->read_int(section(), L"junk", 77), 12);
}

// Markup characters, entity-like text, edge blanks, line breaks and non-ASCII text must all
// survive a save and reload.
TEST_F(StoreTest, StringsComeBackExactly) {
  const std::wstring texts[] = {L"plain",      L"a&amp;b &lt;c&gt;", L"<tag> & \"quote\"",
                                L"  blanks  ", L"line\nbreak",       L"\u00e9t\u00e9 \u65e5\u672c"};
  load("");
  int n = 0;
  for (const std::wstring& text : texts) config->write_string(section(), L"s" + std::to_wstring(n++), text);
  ASSERT_TRUE(config->write_file());
  reload();
  n = 0;
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(narrow(text));
    EXPECT_EQ(config->read_string(section(), L"s" + std::to_wstring(n++), L"missing"), text);
  }
}

// Each byte needs two hex digits of either case; text after the needed pairs is ignored. "A3F0"
// gives 0x3A then 0x0F, while a short, blank or non-hex pair rejects the whole value.
TEST_F(StoreTest, BlobNeedsTwoHexDigitsPerByte) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"A3F0", true},  {"a3f0", true}, {"A3F0trailing", true}, {"A3F", false},
      {"A3G0", false}, {"", false},    {"A3 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    load(value("b", "blob", c.text));
    std::array<std::uint8_t, 2> bytes{0x55, 0x55};
    EXPECT_EQ(config->read_blob(section(), L"b", bytes), c.accepted);
    // The first digit of a pair is the low nibble; a rejected text leaves the bytes alone.
    const std::array<std::uint8_t, 2> expected =
        c.accepted ? std::array<std::uint8_t, 2>{0x3A, 0x0F} : std::array<std::uint8_t, 2>{0x55, 0x55};
    EXPECT_EQ(bytes, expected);
  }
}

// The reverse of reading: 0x3A is written as "A3", 0x0F as "F0" and 0xC0 as "0C".
TEST_F(StoreTest, BlobIsWrittenLowNibbleFirstInUpperCase) {
  load("");
  const std::array<std::uint8_t, 3> bytes{0x3A, 0x0F, 0xC0};
  config->write_blob(section(), L"b", bytes);
  ASSERT_TRUE(config->write_file());
  EXPECT_NE(read_file(file).find(value("b", "blob", "A3F00C")), std::string::npos);
}

// The last character is bit 0, counting leftward, so "1000000" with 7 bits sets bit 6 (0x40).
// Extra leading zeros are allowed, any character other than '1' counts as 0, and empty text gives
// 0.
TEST_F(StoreTest, BitsetPositions) {
  const struct {
    const char* text;
    unsigned bits;
    std::uint32_t expected;
  } cases[] = {
      {"0000001", 7, 0x01},
      {"1000000", 7, 0x40},
      {"00000001", 7, 0x01},
      {"1x1", 7, 0x05},
      {"", 7, 0},
      {"111", 3, 0x07},
      {"0000000000000000000000000000000000001", 32, 1},
      {"10000000000000000000000000000000", 32, 0x80000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    load(value("m", "bitset", c.text));
    EXPECT_EQ(config->read_bitset(section(), L"m", c.bits), c.expected);
  }
}

// Each text has a '1' exactly one place beyond the set's size, for example bit 7 of a 7-bit set.
TEST_F(StoreTest, BitsetWithABitBeyondItsSizeIsRejected) {
  for (const char* text : {"10000000", "1000", "100000000000000000000000000000000"}) {
    SCOPED_TRACE(text);
    load(value("m", "bitset", text));
    // One less than the text length, so the leading '1' falls just outside the set.
    const unsigned bits = std::string(text).size() - 1;
    try {
      config->read_bitset(section(), L"m", bits);
      FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid bitset position");
    }
  }
}

TEST_F(StoreTest, BitsetIsWrittenWithExactlyItsSize) {
  load(value("m", "bitset", "1111111111"));
  // 0x105 is binary 100000101; its low 7 bits give "0000101", and the old 10-character text is
  // replaced entirely.
  config->write_bitset(section(), L"m", 0x105, 7);  // bit 8 lies outside the set
  config->write_bitset(section(), L"n", 0, 3);
  ASSERT_TRUE(config->write_file());
  const std::string bytes = read_file(file);
  EXPECT_NE(bytes.find(value("m", "bitset", "0000101")), std::string::npos);
  EXPECT_NE(bytes.find(value("n", "bitset", "000")), std::string::npos);
}

// Children are read in order whatever their tag name, an empty child gives an empty string, and
// the vector is replaced rather than appended to; an absent value clears it.
TEST_F(StoreTest, CollectionReadsEveryChildInOrder) {
  load("<value name=\"c\" type=\"collection\"><element>one</element><other>two</other><element/></value>");
  std::vector<std::wstring> items{L"stale"};
  config->read_collection(section(), L"c", items);
  EXPECT_EQ(items, (std::vector<std::wstring>{L"one", L"two", L""}));
  config->read_collection(section(), L"absent", items);
  EXPECT_TRUE(items.empty());
}

TEST_F(StoreTest, CollectionWriteReplacesTheItems) {
  load("<value name=\"c\" type=\"collection\"><element>old</element></value>");
  const std::vector<std::wstring> items{L"*.txt", L"a&amp;b", L""};
  config->write_collection(section(), L"c", items);
  // An empty collection is written as a self-closing element.
  config->write_collection(section(), L"empty", {});
  ASSERT_TRUE(config->write_file());
  EXPECT_NE(read_file(file).find("<value name=\"empty\" type=\"collection\"/>"), std::string::npos);
  reload();
  std::vector<std::wstring> read;
  config->read_collection(section(), L"c", read);
  EXPECT_EQ(read, items);
  config->read_collection(section(), L"empty", read);
  EXPECT_TRUE(read.empty());
}

// load_file succeeds on a missing file and builds the header and an empty application element in
// memory; nothing reaches the disk until write_file.
TEST_F(StoreTest, MissingFileGivesAFreshModifiedDocument) {
  XMLConfig store(dir.wide("config2.xml"), L"0.1.0.0", L"Orlend");
  EXPECT_TRUE(store.load_file());
  EXPECT_TRUE(store.modified());
  EXPECT_EQ(store.path(), dir.wide("config2.xml"));
  EXPECT_EQ(
      narrow(store.serialize()),
      "<header>\n\t<value name=\"application\" type=\"string\">Corvasta</value>\n</header>\n<Corvasta/>\n");
  EXPECT_FALSE(fs::exists(file));
}

// A byte order mark and prolog with no elements count as missing, so a fresh document is built and
// sections can be created.
TEST_F(StoreTest, FileWithOnlyAPrologIsLikeAMissingOne) {
  write_file(file, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  XMLConfig store(dir.wide("config2.xml"), L"0.1.0.0", L"Orlend");
  EXPECT_TRUE(store.load_file());
  EXPECT_TRUE(store.modified());
  EXPECT_NE(store.section(L"Options", true), nullptr);
}

// Each text fails the check differently: another application name, no header, an empty header, or
// an application value without the string type.
TEST_F(StoreTest, FileOfAnotherApplicationIsRefused) {
  const std::string files[] = {
      "<header><value name=\"application\" type=\"string\">Other</value></header><Corvasta/>",
      "<Corvasta><Options/></Corvasta>",
      "<header/><Corvasta/>",
      "<header><value name=\"application\">Corvasta</value></header><Corvasta/>",
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    write_file(file, bytes);
    XMLConfig store(dir.wide("config2.xml"), L"0.1.0.0", L"Orlend");
    try {
      store.load_file();
      FAIL() << "no exception";
    } catch (const XMLConfigException& e) {
      EXPECT_EQ(e.message(), "Wrong configuration file for this application");
    }
    // After a refusal there is no tree, and write_file declines rather than overwrite the other
    // file.
    EXPECT_EQ(store.root(), nullptr);
    EXPECT_FALSE(store.write_file());
  }
}

// With a valid header but no application element, the element is added and the document marked
// modified; false still finds no section, while true creates one.
TEST_F(StoreTest, MissingApplicationElementIsAdded) {
  write_file(file, header);
  XMLConfig store(dir.wide("config2.xml"), L"0.1.0.0", L"Orlend");
  store.load_file();
  EXPECT_TRUE(store.modified());
  EXPECT_EQ(store.section(L"Options", false), nullptr);
  EXPECT_NE(store.section(L"Options", true), nullptr);
}

// Only reads happen here, so write_file returns false and the file's time stays the same.
TEST_F(StoreTest, UnchangedDocumentIsNotWritten) {
  load(value("n", "int", "5"));
  const auto before = fs::last_write_time(file);
  EXPECT_EQ(config->read_int(section(), L"n", 0), 5);
  EXPECT_FALSE(config->write_file());
  EXPECT_EQ(fs::last_write_time(file), before);
}

// The header written gains version and vendor values from the constructor, in that order after the
// application value, and modified() is cleared.
TEST_F(StoreTest, WriteFileStampsTheHeader) {
  load("");
  config->write_int(section(), L"n", 3);
  ASSERT_TRUE(config->write_file());
  EXPECT_FALSE(config->modified());
  EXPECT_NE(read_file(file).find("<header>\n\t<value name=\"application\" type=\"string\">Corvasta</value>\n"
                                 "\t<value name=\"version\" type=\"string\">0.1.0.0</value>\n"
                                 "\t<value name=\"vendor\" type=\"string\">Orlend</value>\n</header>\n"),
            std::string::npos);
}

// The per-user folder, set up through the environment.
class ConfigPathTest : public ::testing::Test {
 protected:
  // HOME points into the temporary folder and XDG_CONFIG_HOME is unset, so every path the tests
  // expect lies under dir.
  ConfigPathTest() {
    env.set("HOME", (dir / "home").c_str());
    env.set("XDG_CONFIG_HOME", nullptr);
  }
  std::wstring resolve(std::wstring_view name, std::wstring_view vendor = L"Orlend") {
    return resolve_config_path(name, vendor, L"Corvasta");
  }

  TempDir dir;
  ScopedEnv env;
};

// An unset, empty or relative XDG_CONFIG_HOME falls back to HOME/.config, and an absolute one is
// used even with a trailing slash. The vendor folder keeps only the vendor's text before its first
// space, and an empty vendor drops that level.
TEST_F(ConfigPathTest, FolderFollowsTheBaseDirectoryConvention) {
  const std::string xdg = (dir / "xdg").string();
  const struct {
    std::optional<std::string> xdg;  // nothing: unset
    const wchar_t* vendor;
    const char* folder;  // under the temporary folder
  } cases[] = {
      {std::nullopt, L"Orlend", "home/.config/Orlend/Corvasta"},
      {"", L"Orlend", "home/.config/Orlend/Corvasta"},
      {"relative/config", L"Orlend", "home/.config/Orlend/Corvasta"},
      {xdg, L"Orlend", "xdg/Orlend/Corvasta"},
      {xdg + "/", L"Orlend Software Ltd", "xdg/Orlend/Corvasta"},
      {xdg, L"", "xdg/Corvasta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    env.set("XDG_CONFIG_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    EXPECT_EQ(resolve(L"config2.xml", c.vendor), dir.wide(c.folder) + L"/config2.xml");
    struct stat info;
    ASSERT_EQ(::stat((dir / c.folder).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The created folder is private to the owner: mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Removed so the next case has to create its folders again.
    fs::remove_all(dir / "home");
    fs::remove_all(dir / "xdg");
  }
}

// A name that contains a separator is returned with backslashes turned into slashes, and no folder
// is created for it.
TEST_F(ConfigPathTest, NameWithAFolderIsUsedAsGiven) {
  EXPECT_EQ(resolve(L"settings/mine.xml"), L"settings/mine.xml");
  EXPECT_EQ(resolve(L"settings\\mine.xml"), L"settings/mine.xml");
  EXPECT_EQ(resolve(dir.wide("x/y.xml")), dir.wide("x/y.xml"));
  EXPECT_FALSE(fs::exists(dir / "home"));
  EXPECT_FALSE(fs::exists(dir / "x"));
}

// When the folder cannot be made, because a plain file is in the way, the bare name comes back.
TEST_F(ConfigPathTest, FolderThatCannotBeMadeGivesTheBareName) {
  write_file(dir / "plain", "a file, not a folder");
  env.set("XDG_CONFIG_HOME", (dir / "plain").c_str());
  EXPECT_EQ(resolve(L"config2.xml"), L"config2.xml");
}

// The byte 0xE9 is not valid UTF-8 on its own; the folder and the saved file must still land at
// exactly that byte path.
TEST_F(ConfigPathTest, PathsThatAreNotUtf8SurviveTheTrip) {
  const std::string odd = (dir / "caf\xE9").string();
  env.set("XDG_CONFIG_HOME", odd.c_str());
  const std::wstring path = resolve(L"config2.xml");
  EXPECT_TRUE(fs::is_directory(odd + "/Orlend/Corvasta"));
  XMLConfig store(path, L"0.1.0.0", L"Orlend");
  store.load_file();
  ASSERT_TRUE(store.write_file());
  EXPECT_TRUE(fs::is_regular_file(odd + "/Orlend/Corvasta/config2.xml"));
}

// A bare name is resolved when load_file runs, and path() then reports the full location.
TEST_F(ConfigPathTest, LoadAndWriteUseTheResolvedPath) {
  XMLConfig store(L"config2.xml", L"0.1.0.0", L"Orlend");
  store.load_file();
  EXPECT_EQ(store.path(), dir.wide("home/.config/Orlend/Corvasta/config2.xml"));
  ASSERT_TRUE(store.write_file());
  EXPECT_TRUE(fs::is_regular_file(dir / "home/.config/Orlend/Corvasta/config2.xml"));
}

// Saving goes through a temporary file that is renamed over the old one.
class SaveTest : public StoreTest {
 protected:
  // Loads an empty section, writes one value, and saves.
  void change_and_write() {
    load("");
    config->write_int(section(), L"n", 9);
    config->write_file();
  }
  // Lists everything in the temporary folder, sorted, to show that no temporary file is left
  // behind.
  std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SaveTest, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  ASSERT_NO_THROW(change_and_write());
  EXPECT_NE(read_file(file).find(value("n", "int", "9")), std::string::npos);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"config2.xml"});
}

// The file is rewritten, yet its mode stays 0640.
TEST_F(SaveTest, KeepsThePermissionBits) {
  load("");
  fs::permissions(file, fs::perms(0640));
  config->write_int(section(), L"n", 9);
  ASSERT_TRUE(config->write_file());
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
}

// The write must go to the link's target and leave the link itself in place.
TEST_F(SaveTest, SymbolicLinkStaysALink) {
  fs::create_directory(dir / "real");
  write_file(dir / "real/target.xml", std::string(header) + "<Corvasta><S/></Corvasta>");
  fs::create_symlink(dir / "real/target.xml", file);
  ASSERT_NO_THROW(reload());
  config->write_int(section(), L"n", 9);
  ASSERT_TRUE(config->write_file());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_NE(read_file(dir / "real/target.xml").find(value("n", "int", "9")), std::string::npos);
}

// A failed save throws SystemException, leaves the old content, and removes its temporary file.
TEST_F(SaveTest, ReadOnlyFileIsLeftAlone) {
  load("");
  const std::string before = read_file(file);
  fs::permissions(file, fs::perms(0444));
  config->write_int(section(), L"n", 9);
  EXPECT_THROW(config->write_file(), SystemException);
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"config2.xml"});
}

// The folder that now stands where the file was must survive the failed save.
TEST_F(SaveTest, FolderInTheFilesPlaceIsLeftAlone) {
  load("");
  config->write_int(section(), L"n", 9);
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_THROW(config->write_file(), SystemException);
  EXPECT_TRUE(fs::is_directory(file));
}

// A folder or a FIFO is an error; only a missing file, or a missing parent folder, gives an empty
// optional.
TEST(ConfigFileRead, UnreadablePlacesAreErrorsNotMissingFiles) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(read_config_file(dir.wide(name)), SystemException);
  }
  EXPECT_FALSE(read_config_file(dir.wide("absent")).has_value());
  EXPECT_FALSE(read_config_file(dir.wide("absent/below")).has_value());
  write_file(dir / "file", std::string("a\0b", 3));
  // The content comes back byte for byte, embedded NUL included.
  EXPECT_EQ(read_config_file(dir.wide("file")), std::string("a\0b", 3));
}

}  // namespace
}  // namespace xmldoc
