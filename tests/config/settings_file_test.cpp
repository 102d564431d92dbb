/*
 * Tests reading and writing the settings file through load_settings and save_settings in a
 * temporary directory. Small helpers build file text from sections and values, flatten placements
 * and rectangles into int vectors, and encode ints as blob text. Most tests write bytes, load them
 * into the fixture's record, and check which fields took the stored values, kept their old ones or
 * fell back to defaults. Others check the exact text written on first run, a full round trip,
 * version compatibility, and that a save is refused after no load or a failed one, leaving the
 * file on disk as it was.
 */
#include "config/settings_file.h"

#include "config/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::narrow;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

// UTF-8 byte order mark and XML declaration; every file built here, and the one expected on first
// run, starts with these bytes.
constexpr char prolog[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Name, type and text are pasted in as given with no escaping, which lets tests build malformed
// values on purpose.
std::string value(const std::string& name, const std::string& type, const std::string& text) {
  return "<value name=\"" + name + "\" type=\"" + type + "\">" + text + "</value>";
}

// A settings file written by the running version, with the given sections.
std::string settings_file(const std::string& sections,
                          const std::string& version = narrow(version_info().product_version)) {
  // The header carries application and version; passing "" as version yields an empty version
  // text, which the incompatibility test uses.
  return std::string(prolog) + "<header>" + value("application", "string", "Corvasta") +
         value("version", "string", version) + "</header>\n<Corvasta>" + sections + "</Corvasta>\n";
}

// Flattens the seven placement fields into a vector so one EXPECT_EQ compares them all and prints
// them on failure.
std::vector<std::int32_t> placement(const WindowPlacement& p) {
  return {p.left, p.top, p.width, p.height, p.show_state, p.folder_pane_width, p.upper_pane_height};
}

std::vector<std::int32_t> rect(const ScreenRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// 32-bit integers as a blob text: little-endian bytes, each written low nibble first.
std::string blob(const std::vector<std::int32_t>& numbers) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::int32_t number : numbers) {
    for (int b = 0; b < 4; ++b) {
      // For 800, which is 0x320, the bytes are 20 03 00 00, written as 02 30 00 00, giving
      // "02300000". A negative number is cast to unsigned first, so its two's-complement bytes are
      // written.
      const unsigned byte = static_cast<std::uint32_t>(number) >> (8 * b) & 0xFF;
      text += digits[byte & 0xF];
      text += digits[byte >> 4];
    }
  }
  return text;
}

// One temporary directory and one record per test; the cases inside a test reuse the same record.
class SettingsFileTest : public ::testing::Test {
 protected:
  // Loads a fresh record from a file holding `bytes`.
  bool load(const std::string& bytes) {
    write_file(file, bytes);
    // The record is not reset, so fields the file does not set keep values from earlier cases or
    // from the test body.
    return load_settings(record, path);
  }

  TempDir dir;
  // Both forms name the same file, so the bytes written by write_file are exactly what
  // load_settings reads.
  fs::path file = dir / "config2.xml";
  std::wstring path = dir.wide("config2.xml");
  AppSettings record;
};

TEST_F(SettingsFileTest, FirstRunWritesTheDefaultFile) {
  ScopedEnv env;
  // Points the configuration home at the temporary directory, so the default file name resolves
  // beneath it, as the path check below shows.
  env.set("XDG_CONFIG_HOME", dir.path().c_str());
  // No file exists yet, so loading is expected to succeed with the 96 dpi defaults and mark the
  // record loaded.
  ASSERT_TRUE(load_settings(record, default_config_file_name));
  EXPECT_TRUE(record.loaded);
  EXPECT_EQ(placement(record.main_placement), (std::vector<std::int32_t>{10, 10, 800, 720, 0, 240, 480}));
  EXPECT_EQ(record.flags, 0x4008001u);
  EXPECT_EQ(record.control_bars, 7u);

  // What the first run changes: the welcome page and one tip shown, a folder and an
  // encoding chosen, the recent folder list of eight empty slots copied in at exit.
  record.once_only |= 1;
  record.tip.tip_set = 256;
  record.folder = L"/home/user/Documents";
  record.encoding = L"UTF-8";
  record.recent_folders.assign(8, L"");
  ASSERT_TRUE(save_settings(record, default_config_file_name)) << record.error_text;

  const fs::path written = dir / "Orlend/Corvasta/config2.xml";
  EXPECT_EQ(settings_file_path(), dir.wide("Orlend/Corvasta/config2.xml"));
  // In Main each int takes eight hex digits with the low nibble of each byte first, so 10 is
  // A0000000 and 800 is 02300000. TipState is twelve bytes with tip_set 256 giving 0010 first.
  // Bitsets are written most significant bit first with fixed widths: 28 for flags, 32 for
  // OnceOnly, 7 for modes, 3 for ControlBars.
  const std::string expected = std::string(prolog) +
      "<header>\n"
      "\t<value name=\"application\" type=\"string\">Corvasta</value>\n"
      "\t<value name=\"version\" type=\"string\">" + narrow(version_info().product_version) + "</value>\n"
      "\t<value name=\"vendor\" type=\"string\">Orlend</value>\n"
      "</header>\n"
      "<Corvasta>\n"
      "\t<Placement>\n"
      "\t\t<value name=\"Main\" type=\"blob\">A0000000A0000000023000000D200000000000000F0000000E100000</value>\n"
      "\t\t<value name=\"Registers\" type=\"blob\">00000000000000000000000000000000</value>\n"
      "\t</Placement>\n"
      "\t<Options>\n"
      "\t\t<value name=\"flags\" type=\"bitset\">0100000000001000000000000001</value>\n"
      "\t\t<value name=\"OnceOnly\" type=\"bitset\">" + std::string(31, '0') + "1</value>\n"
      "\t\t<value name=\"height\" type=\"int\">100</value>\n"
      "\t\t<value name=\"monospaced\" type=\"int\"/>\n"
      "\t\t<value name=\"monospacedfont\" type=\"string\">Courier New</value>\n"
      "\t\t<value name=\"TipState\" type=\"blob\">001000000000000000000000</value>\n"
      "\t</Options>\n"
      "\t<Replace>\n"
      "\t\t<value name=\"folder\" type=\"string\">/home/user/Documents</value>\n"
      "\t\t<value name=\"encoding\" type=\"string\">UTF-8</value>\n"
      "\t\t<value name=\"modes\" type=\"bitset\">0000000</value>\n"
      "\t\t<value name=\"includeMRU\" type=\"collection\"/>\n"
      "\t\t<value name=\"includestring\" type=\"string\"/>\n"
      "\t\t<value name=\"excludeMRU\" type=\"collection\"/>\n"
      "\t\t<value name=\"excludestring\" type=\"string\"/>\n"
      "\t</Replace>\n"
      "\t<History>\n"
      "\t\t<value name=\"folder\" type=\"collection\">\n" +
      [] {
        // One empty element line for each of the eight empty recent-folder slots.
        std::string slots;
        for (int i = 0; i < 8; ++i) slots += "\t\t\t<element/>\n";
        return slots;
      }() +
      "\t\t</value>\n"
      "\t</History>\n"
      "\t<Visibility>\n"
      "\t\t<value name=\"ControlBars\" type=\"bitset\">111</value>\n"
      "\t</Visibility>\n"
      "</Corvasta>\n";
  EXPECT_EQ(read_file(written), expected);
}

TEST_F(SettingsFileTest, EveryFieldSurvivesSaveAndLoad) {
  // The file does not exist yet, so this load supplies defaults and marks the record loaded,
  // without which the save below is refused.
  ASSERT_TRUE(load_settings(record, path));
  record.main_placement = {-1920, 5, 1024, 768, 1, 300, 400};
  record.registers_rect = {100, 200, 500, 600};
  // Sets every bit of the 28-bit option word but keeps a single line-break choice, CR, since a
  // load repairs any other mix.
  record.flags = (0x0FFFFFFF & ~option_bit::line_breaks_mask) | option_bit::line_breaks_cr;
  record.modes = 0x55;
  record.tip = {-3, 1234, 1, {7, 8, 9}};
  // The top and bottom bits of the 32-bit word, so both ends of the bitset are checked.
  record.once_only = 0x80000001u;
  record.control_bars = 2;
  // Negative, to show the int value keeps its sign through the file.
  record.font_scale = -150;
  record.monospaced = true;
  record.monospaced_font = L"DejaVu Sans Mono";
  // Non-ASCII letters and XML special characters that have to survive being written into and read
  // back from element text.
  record.folder = L"/srv/\u00e9t\u00e9 & <co>";
  record.encoding = L"Automatic";
  record.fallback_encoding = L"Shift_JIS";
  record.include_filter = L"*.txt;*.h";
  // Already looks like an entity, so it has to come back as these literal characters, not decoded.
  record.exclude_filter = L"a&amp;b";
  record.include_history = {L"*.txt", L"*.cpp"};
  // A list holding one empty string has to stay a one-element list, not come back empty.
  record.exclude_history = {L""};
  record.recent_folders = {L"/tmp", L"/home/a b", L""};
  record.web_site = L"http://127.0.0.1:8080";
  ASSERT_TRUE(save_settings(record, path)) << record.error_text;

  AppSettings copy;
  ASSERT_TRUE(load_settings(copy, path)) << copy.error_text;
  EXPECT_EQ(placement(copy.main_placement), placement(record.main_placement));
  EXPECT_EQ(rect(copy.registers_rect), rect(record.registers_rect));
  EXPECT_EQ(copy.flags, record.flags);
  EXPECT_EQ(copy.modes, record.modes);
  EXPECT_EQ(copy.tip.tip_set, -3);
  EXPECT_EQ(copy.tip.offset, 1234);
  EXPECT_EQ(copy.tip.hide_at_startup, 1);
  EXPECT_EQ(std::vector<int>(copy.tip.reserved, copy.tip.reserved + 3), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(copy.once_only, record.once_only);
  EXPECT_EQ(copy.control_bars, record.control_bars);
  EXPECT_EQ(copy.font_scale, record.font_scale);
  EXPECT_EQ(copy.monospaced, true);
  EXPECT_EQ(copy.monospaced_font, record.monospaced_font);
  EXPECT_EQ(copy.folder, record.folder);
  EXPECT_EQ(copy.encoding, record.encoding);
  EXPECT_EQ(copy.fallback_encoding, record.fallback_encoding);
  EXPECT_EQ(copy.include_filter, record.include_filter);
  EXPECT_EQ(copy.exclude_filter, record.exclude_filter);
  EXPECT_EQ(copy.include_history, record.include_history);
  EXPECT_EQ(copy.exclude_history, record.exclude_history);
  EXPECT_EQ(copy.recent_folders, record.recent_folders);
  EXPECT_EQ(copy.web_site, record.web_site);
}

// At 96 dpi the defaults are 10, 10, 800, 720 with panes 240 and 480. Widths follow dpi_x and
// heights dpi_y, so 144 dpi gives 1.5 times each. At 120 by 96, left and top are both 13, from
// 12.5 rounded up. The 0 by -1 case yields the 96 dpi values.
TEST(SettingsPlacement, DefaultsFollowTheScreenResolution) {
  const struct {
    ScreenResolution screen;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {{96, 96}, {10, 10, 800, 720, 0, 240, 480}},
      {{144, 144}, {15, 15, 1200, 1080, 0, 360, 720}},
      {{120, 96}, {13, 13, 1000, 720, 0, 300, 480}},  // 12.5 rounds up
      {{0, -1}, {10, 10, 800, 720, 0, 240, 480}},
  };
  for (const auto& c : cases) {
    // Labels each case by its horizontal dpi in failure output.
    SCOPED_TRACE(c.screen.dpi_x);
    EXPECT_EQ(placement(default_placement(c.screen)), c.expected);
  }
}

// A stored main placement is used only when it decodes to seven ints with positive width and
// height; a zero width, a negative height, a digit short or a non-hex digit all leave the 144 dpi
// defaults. A negative left, as in the sound case, is accepted.
TEST_F(SettingsFileTest, StoredPlacementIsTakenOnlyWhenSound) {
  const std::vector<std::int32_t> defaults{15, 15, 1200, 1080, 0, 360, 720};  // at 144 dpi
  const std::vector<std::int32_t> moved{-32, 48, 1120, 824, 1, 229, 143};
  const struct {
    const char* what;
    std::string main;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {"sound", blob(moved), moved},
      {"width 0", blob({32, 48, 0, 824, 1, 229, 143}), defaults},
      {"height -8", blob({32, 48, 1120, -8, 1, 229, 143}), defaults},
      {"one digit short", blob(moved).substr(1), defaults},
      {"not hexadecimal", blob(moved).replace(4, 1, "g"), defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, settings_file("<Placement>" + value("Main", "blob", c.main) + "</Placement>"));
    // The third argument is the screen resolution used to compute the defaults.
    ASSERT_TRUE(load_settings(record, path, {144, 144}));
    EXPECT_EQ(placement(record.main_placement), c.expected);
  }
}

// A stored Registers rectangle is kept only when right exceeds left and bottom exceeds top;
// otherwise the record ends up all zeros, not with what it held before.
TEST_F(SettingsFileTest, RegistersRectangleNeedsPositiveSize) {
  const struct {
    std::vector<std::int32_t> stored;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {{10, 11, 20, 28}, {10, 11, 20, 28}},
      {{10, 11, 10, 28}, {0, 0, 0, 0}},  // left equals right
      {{10, 11, 20, 11}, {0, 0, 0, 0}},  // top equals bottom
      {{10, 11, 5, 28}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(blob(c.stored));
    // A non-zero rectangle beforehand shows that a rejected one is zeroed rather than left alone.
    record.registers_rect = {1, 2, 3, 4};
    const std::string sections = "<Placement>" + value("Registers", "blob", blob(c.stored)) + "</Placement>";
    ASSERT_TRUE(load(settings_file(sections)));
    EXPECT_EQ(rect(record.registers_rect), c.expected);
  }
}

// Flag words are 28 bits, most significant first. A word with exactly one of the three top
// line-break bits keeps it; none or several become Linefeed only, and the other bits are
// untouched.
TEST_F(SettingsFileTest, LineBreakChoiceIsRepaired) {
  const struct {
    const char* flags;
    std::uint32_t expected;
  } cases[] = {
      {"0000000000001000000000000001", 0x4008001u},  // none: Linefeed only
      {"1010000000001000000000000001", 0x4008001u},  // CR and CR LF: Linefeed only
      {"1110000000000000000000000000", 0x4000000u},
      {"0010000000001000000000000001", 0x2008001u},  // CR LF chosen by the user stays
      {"1000000000000000000000000010", 0x8000002u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_TRUE(load(settings_file("<Options>" + value("flags", "bitset", c.flags) + "</Options>")));
    EXPECT_EQ(record.flags, c.expected);
  }
}

TEST_F(SettingsFileTest, MissingSectionsAndValues) {
  // Options without "flags": cleared, then repaired to Linefeed only; the others get their
  // defaults.
  record.font_scale = 50;
  record.monospaced_font = L"Mono";
  record.tip.tip_set = 9;
  ASSERT_TRUE(load(settings_file("<Options/>")));
  EXPECT_EQ(record.flags, option_bit::line_breaks_lf);
  EXPECT_EQ(record.font_scale, 100);
  EXPECT_EQ(record.monospaced_font, L"Courier New");
  EXPECT_EQ(record.tip.tip_set, 0);
  EXPECT_EQ(record.control_bars, 7u);

  // Without Options and Visibility, their fields keep what they hold.
  AppSettings other;
  other.font_scale = 50;
  other.control_bars = 1;
  write_file(file, settings_file(""));
  ASSERT_TRUE(load_settings(other, path));
  // The constructor's flag word stays as it was, since without an Options section there is nothing
  // to clear or repair.
  EXPECT_EQ(other.flags, 0x4008001u);
  EXPECT_EQ(other.font_scale, 50);
  EXPECT_EQ(other.control_bars, 1u);
  // No History section, so the recent folder list gains no slots.
  EXPECT_TRUE(other.recent_folders.empty());
}

// A file from before the fallback encoding reads windows-1252; once another was chosen, going
// back to windows-1252 is written too, not left at the old choice.
TEST_F(SettingsFileTest, FallbackEncodingFromBeforeAndBackToTheDefault) {
  record.fallback_encoding = L"KOI8-R";
  ASSERT_TRUE(load(settings_file("<Replace>" + value("encoding", "string", "UTF-8") + "</Replace>")));
  // The old value is replaced because a missing fallback encoding counts as windows-1252, not as
  // nothing to read.
  EXPECT_EQ(record.fallback_encoding, L"windows-1252");
  record.fallback_encoding = L"iso-8859-15";
  ASSERT_TRUE(save_settings(record, path));
  record.fallback_encoding = L"windows-1252";
  // Saving the default after another choice has to overwrite the stored value, which the fresh
  // copy below reads back.
  ASSERT_TRUE(save_settings(record, path));
  AppSettings copy;
  ASSERT_TRUE(load_settings(copy, path));
  EXPECT_EQ(copy.fallback_encoding, L"windows-1252");
}

// Bad text falls back one field at a time. The non-numeric height and the empty font name get
// defaults, and a TipState of 22 digits, short of the 24 that twelve bytes need, zeroes the whole
// tip block. A monospaced value of -3 reads as true.
TEST_F(SettingsFileTest, OddValuesFallBackToDefaults) {
  record.tip = {5, 6, 1, {1, 2, 3}};
  ASSERT_TRUE(load(settings_file("<Options>" + value("height", "int", "120px") +
                                 value("monospaced", "int", "-3") + value("monospacedfont", "string", "") +
                                 value("TipState", "blob", std::string(22, '1')) + "</Options>")));
  EXPECT_EQ(record.font_scale, 100);
  EXPECT_TRUE(record.monospaced);
  EXPECT_EQ(record.monospaced_font, L"Courier New");
  EXPECT_EQ(record.tip.tip_set, 0);
  EXPECT_EQ(record.tip.offset, 0);
  EXPECT_EQ(record.tip.hide_at_startup, 0);
  EXPECT_EQ(std::vector<int>(record.tip.reserved, record.tip.reserved + 3), (std::vector<int>{0, 0, 0}));
}

// A file is expected to be incompatible when its leading number is below the running one, compared
// as numbers so 9 is below 10. An empty text or a leading space also counts as incompatible, while
// "beta" against "alpha" does not.
TEST(SettingsVersion, OlderMajorVersionIsIncompatible) {
  const struct {
    const wchar_t* stored;
    const wchar_t* running;
    bool incompatible;
  } cases[] = {
      {L"0.1.0.0", L"0.1.0.0", false}, {L"0.9", L"0.1.0.0", false}, {L"1.0", L"0.1.0.0", false},
      {L"", L"0.1.0.0", true},         {L" 1", L"0.1.0.0", true},  {L"1.2", L"2.0", true},
      {L"9.0", L"10.0", true},         {L"10.0", L"9.0", false},   {L"beta", L"alpha", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(std::wstring(c.stored) + L" / " + c.running));
    EXPECT_EQ(is_incompatible_version(c.stored, c.running), c.incompatible);
  }
}

// An empty version text is refused as incompatible. Unlike a broken file, the record is still
// marked loaded with defaults, so the save below replaces the file.
TEST_F(SettingsFileTest, IncompatibleFileIsIgnoredAndReplacedAtExit) {
  const std::string sections = "<Options>" + value("height", "int", "150") + "</Options>";
  write_file(file, settings_file(sections, ""));
  EXPECT_FALSE(load_settings(record, path));
  EXPECT_EQ(record.error_text, "Ignoring incompatible configuration file");
  EXPECT_TRUE(record.loaded);
  EXPECT_EQ(record.font_scale, 100);
  EXPECT_EQ(placement(record.main_placement), (std::vector<std::int32_t>{10, 10, 800, 720, 0, 240, 480}));

  ASSERT_TRUE(save_settings(record, path));
  AppSettings again;
  ASSERT_TRUE(load_settings(again, path)) << again.error_text;
  EXPECT_EQ(again.font_scale, 100);

  // A file without any version text is taken as written by the running version.
  const std::string unversioned = std::string(prolog) + "<header>" +
                                  value("application", "string", "Corvasta") + "</header><Corvasta>" +
                                  sections + "</Corvasta>";
  AppSettings third;
  write_file(file, unversioned);
  ASSERT_TRUE(load_settings(third, path)) << third.error_text;
  EXPECT_EQ(third.font_scale, 150);
}

TEST_F(SettingsFileTest, ComparesWithTheRunningVersion) {
  // Only the leading numbers decide: 2.7.1 is refused by a 3.0 program, while a 2.0 program reads
  // it.
  const VersionInfo newer = make_version_info(L"3.0", L"", L"Orlend", "");
  write_file(file, settings_file("<Options>" + value("height", "int", "150") + "</Options>", "2.7.1"));
  // The fourth argument replaces the running version the file is compared with.
  EXPECT_FALSE(load_settings(record, path, {}, newer));
  EXPECT_EQ(record.error_text, "Ignoring incompatible configuration file");

  AppSettings older_program;
  EXPECT_TRUE(load_settings(older_program, path, {}, make_version_info(L"2.0", L"", L"Orlend", "")));
  EXPECT_EQ(older_program.font_scale, 150);
}

// Files the program could not read: the load fails with a message, and nothing is written
// at exit, so the user's file stays as it is.
TEST_F(SettingsFileTest, BrokenFileIsReportedAndNeverOverwritten) {
  const std::string valid_options = "<Options>" + value("height", "int", "150") + "</Options>";
  const struct {
    const char* what;
    std::string bytes;
    std::string error_text;
  } cases[] = {
      {"modes beyond its size",
       settings_file(valid_options + "<Replace>" + value("modes", "bitset", "10000000") + "</Replace>"),
       "Invalid data in configuration file:\ninvalid bitset position"},
      {"another application",
       std::string(prolog) + "<header>" + value("application", "string", "Other") + "</header><Other/>",
       "Wrong configuration file for this application"},
      {"no header", std::string(prolog) + "<Corvasta/>", "Wrong configuration file for this application"},
      {"value of another type", settings_file("<Options>" + value("height", "string", "150") + "</Options>"),
       "Data type mismatch"},
      {"truncated", [&] {
         // Cut just before the closing root tag, so the document ends with an element still open.
         const std::string whole = settings_file(valid_options);
         return whole.substr(0, whole.rfind("</Corvasta>"));
       }(),
       "Corvasta\nERROR: Unclosed node"},
      {"garbage", "garbage = true\n", "garbage = true\nERROR: Attribute not valid here"},
      {"mismatched tags", settings_file("<Options></Option>"),
       "Option></Corvasta>\nERROR: Mismatched close node"},
      {"not UTF-8", settings_file("<Replace>" + value("folder", "string", "caf\xE9") + "</Replace>"),
       "UTF-8 conversion error\nERROR: Invalid or incomplete multibyte or wide character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record each time, so loaded starts false and the failed load has to leave it false.
    AppSettings fresh;
    write_file(file, c.bytes);
    EXPECT_FALSE(load_settings(fresh, path));
    EXPECT_FALSE(fresh.loaded);
    EXPECT_EQ(fresh.error_text, c.error_text);

    // Changed after the failed load, so the refused save is not because there is nothing new to
    // write.
    fresh.font_scale = 42;
    EXPECT_FALSE(save_settings(fresh, path));
    // The bytes on disk have to be exactly those the case wrote.
    EXPECT_EQ(read_file(file), c.bytes);
  }
}

// A record that was read once and then meets a file it cannot read must not replace that
// file at exit.
TEST_F(SettingsFileTest, FailedLoadAfterAGoodOneWritesNothing) {
  ASSERT_TRUE(load(settings_file("")));
  ASSERT_TRUE(record.loaded);
  const std::string broken = "garbage = true\n";
  EXPECT_FALSE(load(broken));
  // The failed load clears the mark set by the earlier good one, and that is what makes the save
  // refuse.
  EXPECT_FALSE(record.loaded);
  EXPECT_FALSE(save_settings(record, path));
  EXPECT_EQ(read_file(file), broken);
}

TEST_F(SettingsFileTest, FieldsReadBeforeAFailureKeepTheirValues) {
  const std::string bytes =
      settings_file("<Options>" + value("flags", "bitset", "0000000000000000000000000010") +
                    value("height", "int", "150") + "</Options><Replace>" +
                    value("folder", "string", "/data") + value("modes", "bitset", "11111111") + "</Replace>");
  // Values are read in order and the out-of-range modes stops the load: height and folder, read
  // before it, keep the stored values, and modes stays 0.
  EXPECT_FALSE(load(bytes));
  EXPECT_EQ(record.font_scale, 150);
  EXPECT_EQ(record.folder, L"/data");
  EXPECT_EQ(record.modes, 0u);
  // The option word still names one line-break choice.
  EXPECT_EQ(record.flags, option_bit::syntax_extended | option_bit::line_breaks_lf);
}

// The Replace section is read strings first, then the bits, then the lists.
TEST_F(SettingsFileTest, ReplaceSectionReadsItsStringsBeforeItsBits) {
  record.include_history = {L"*.kept"};
  const std::string bytes = settings_file(
      "<Replace>" + value("modes", "bitset", "10000000") + value("includeMRU", "string", "oops") +
      value("includestring", "string", "*.txt") + value("excludestring", "string", "*.bak") + "</Replace>");
  // The load fails on modes, yet both filter strings hold their new values, so they were read
  // first.
  EXPECT_FALSE(load(bytes));
  EXPECT_EQ(record.include_filter, L"*.txt");
  EXPECT_EQ(record.exclude_filter, L"*.bak");

  // A list of the wrong type keeps what it held.
  write_file(file, settings_file("<Replace>" + value("includeMRU", "string", "oops") + "</Replace>"));
  AppSettings other;
  other.include_history = {L"*.kept"};
  // A collection stored as a string fails the load and leaves the list as it was.
  EXPECT_FALSE(load_settings(other, path));
  EXPECT_EQ(other.include_history, std::vector<std::wstring>{L"*.kept"});
}

// Saved through a symbolic link whose target's path holds a backslash, which is an ordinary
// character of a Linux file name.
TEST_F(SettingsFileTest, SaveThroughALinkToAPathWithABackslash) {
  // Two directories that differ only by a backslash against a slash; the save has to land in the
  // first and leave the second empty.
  fs::create_directories(dir / "a\\b");
  fs::create_directories(dir / "a/b");
  const std::string first = settings_file("");
  write_file(dir / "a\\b/config2.xml", first);
  fs::create_symlink(dir / "a\\b/config2.xml", dir / "link.xml");
  ASSERT_TRUE(load_settings(record, dir.wide("link.xml")));
  record.font_scale = 130;
  ASSERT_TRUE(save_settings(record, dir.wide("link.xml")));
  const std::string saved = read_file(dir / "a\\b/config2.xml");
  EXPECT_NE(saved, first);
  EXPECT_NE(saved.find("130"), std::string::npos);
  // The save writes through to the target and leaves the link itself in place.
  EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
  EXPECT_TRUE(fs::is_empty(dir / "a/b"));
}

TEST_F(SettingsFileTest, FailedSaveReportsAndKeepsTheOldFile) {
  ASSERT_TRUE(load_settings(record, path));
  ASSERT_TRUE(save_settings(record, path));
  const std::string before = read_file(file);
  // Read-only for everyone, so replacing the file has to fail.
  fs::permissions(file, fs::perms(0444));
  record.font_scale = 130;
  EXPECT_FALSE(save_settings(record, path));
  // The message is the file's path followed by the system's error text.
  EXPECT_EQ(record.error_text, narrow(path) + "\nERROR: Permission denied");
  EXPECT_EQ(read_file(file), before);
}

TEST_F(SettingsFileTest, NothingIsWrittenBeforeALoad) {
  // A record never loaded is not saved, and no file is created.
  EXPECT_FALSE(save_settings(record, path));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace corvasta
