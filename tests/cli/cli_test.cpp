// corvasta-cli as a user runs it: a real process on real folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/cli_options.h"
#include "cli/console_sinks.h"
#include "files/folder_walk.h"
#include "config/app_settings.h"
#include "support/cli_process.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::quote;
using test::read_file;
using test::run_cli;
using test::TempDir;
using test::write_file;

// The report without its settings block.
std::string without_block(const std::string& out) {
  // Cuts from the first "{\n" through the first "}\n" and its newline, so "head{\nk: v\n}\ntail"
  // becomes "headtail"; when either marker is missing, the report comes back whole.
  const auto open = out.find("{\n");
  const auto close = out.find("}\n");
  if (open == std::string::npos || close == std::string::npos) return out;
  return out.substr(0, open) + out.substr(close + 2);
}

// The expected report lists a folder's own files before its subfolders (z.txt before a/), then
// each subfolder whole in name order; .secret is left out, so 4 files are searched, 3 changed, and
// 1+2+1 = 4 replacements made.
TEST(CorvastaCli, RecursiveRunWalksFoldersDepthFirstInNameOrder) {
  TempDir dir;
  fs::create_directories(dir / "top/b/deep");
  fs::create_directories(dir / "top/a");
  fs::create_directories(dir / "top/.secret");
  write_file(dir / "top/z.txt", "fooBar42");
  write_file(dir / "top/a/1.txt", "no match");
  write_file(dir / "top/b/2.txt", "fooBar42 fooBar42");
  write_file(dir / "top/b/deep/3.txt", "fooBar42");
  write_file(dir / "top/.secret/4.txt", "fooBar42");
  const std::string top = (dir / "top").string();
  const CliRun run = run_cli("-R --color=never -s fooBar42 -r bazQux7 " + quote(top), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(without_block(run.out),
            "=== BEGIN REPLACE COMMAND ===\n" +
                top + "/z.txt: 1 replacements made\n" +
                top + "/a/1.txt: 0 replacements made\n" +
                top + "/b/2.txt: 2 replacements made\n" +
                top + "/b/deep/3.txt: 1 replacements made\n"
                "Number of files searched: 4\nNumber of files modified: 3\nTotal changes made: 4\n"
                "=== END REPLACE COMMAND ===\n");
  // The settings block, cut from the comparison above, still has to show the subfolder box that -R
  // set.
  EXPECT_NE(run.out.find("\tSearch Subfolders:  true\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "top/b/2.txt"), "bazQux7 bazQux7");
  // Without --hidden the dot-folder is never entered, so its file keeps the search text.
  EXPECT_EQ(read_file(dir / "top/.secret/4.txt"), "fooBar42");
  EXPECT_TRUE(run.err.empty());
}

// Status 1 means the run went through with nothing matched, and status 2 means input refused or a
// file that failed.
TEST(CorvastaCli, ExitStatusesAndMessages) {
  TempDir dir;
  write_file(dir / "a.txt", "hello");
  write_file(dir / "bad.txt", "fooBar42 \xff");
  const std::string folder = quote(dir.path().string());
  struct Row {
    std::string arguments;
    int status;
    std::string err;  // expected start of standard error
  } rows[] = {
      {"-s nothing-here -i a.txt " + folder, 1, ""},
      {"-s x -i '*.none' " + folder, 1, "No files matched *.none\n"},
      {"-s x -i 'a/b' " + folder, 2, "These characters are invalid in wildcards: /:\\\"<>|\n"},
      {"-x -s 'a(' " + folder, 2, "Please correct the regular expression: "},
      {"-s x -E no-such " + folder, 2, "corvasta-cli: unknown encoding: no-such\n"},
      {folder, 2, "corvasta-cli: a search text is required"},
      {"-s fooBar42 -i bad.txt " + folder, 2, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const CliRun run = run_cli(row.arguments, dir);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err.substr(0, row.err.size()), row.err);
    // A row with status 2 and no expected error is the conversion failure, which is reported on
    // standard output instead.
    if (row.status == 2 && row.err.empty()) {
      EXPECT_NE(run.out.find(": Character conversion: Illegal input sequence"), std::string::npos);
    }
  }
  // bad.txt holds a byte that does not convert, so the failed run must leave its bytes exactly as
  // they were.
  EXPECT_EQ(read_file(dir / "bad.txt"), "fooBar42 \xff");
}

// --quiet-unchanged drops files without changes from the report, and -E makes the file be read and
// written as windows-1252.
TEST(CorvastaCli, QuietUnchangedColoursAndEncoding) {
  TempDir dir;
  write_file(dir / "latin.txt", "caf\xe9 fooBar42");
  write_file(dir / "other.txt", "nothing");
  const std::string folder = quote(dir.path().string());
  // The replacement is typed as UTF-8 on the command line; the file shows that its last character
  // is written as a single byte in windows-1252.
  const CliRun run = run_cli("--quiet-unchanged --color=always -E windows-1252 -s fooBar42 -r 'th\xc3\xa9' " + folder, dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("other.txt"), std::string::npos);
  EXPECT_EQ(read_file(dir / "latin.txt"), "caf\xe9 th\xe9");
  EXPECT_NE(run.out.find("\tCharacter Encoding:  windows-1252\n"), std::string::npos);

  write_file(dir / "euro.txt", "fooBar42");
  // The replacement has no byte in ISO-8859-1, so the run fails with 2, and --color=always wraps
  // the error line in the red escape sequence checked below.
  const CliRun failed = run_cli("--color=always -E ISO-8859-1 -i euro.txt -s fooBar42 -r '\xe2\x82\xac' " + folder, dir);
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.out.find("\x1b[38;2;255;0;0mCharacter conversion: Unmappable input sequence.\x1b[0m\n"),
            std::string::npos);
}

// A byte-order mark is no text in any encoding whose mark it is: an empty match at the start
// of the text comes after it, and the mark stays first.
TEST(CorvastaCli, ByteOrderMarkStaysFirst) {
  // Each row gives an encoding, the file's bytes before the run and the bytes expected after X is
  // put at the start.
  const struct {
    const char* encoding;
    std::string bytes;
    std::string after;
  } rows[] = {
      {"UTF-16LE", std::string("\xff\xfe" "B\0", 4), std::string("\xff\xfe" "X\0B\0", 6)},
      {"UTF-16BE", std::string("\xfe\xff\0B", 4), std::string("\xfe\xff\0X\0B", 6)},
      {"UTF-16", std::string("\xff\xfe" "B\0", 4), std::string("\xff\xfe" "X\0B\0", 6)},
      {"UTF-8", "\xef\xbb\xbf" "B", "\xef\xbb\xbf" "XB"},
      {"auto", std::string("\xff\xfe" "B\0", 4), std::string("\xff\xfe" "X\0B\0", 6)},
      {"auto", "\xef\xbb\xbf" "B", "\xef\xbb\xbf" "XB"},
      {"auto", std::string("\xff\xfe\0\0" "B\0\0\0", 8), std::string("\xff\xfe\0\0" "X\0\0\0B\0\0\0", 12)},
  };
  // Each row gets a fresh folder, so the earlier rows' backups and .hidden lists are not among the
  // files searched.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.encoding) + " " + testing::PrintToString(row.bytes));
    TempDir dir;
    write_file(dir / "f.txt", row.bytes);
    // '^' matches the empty text at the start, and X lands after the mark: for UTF-16LE, ff fe 'B'
    // 00 becomes ff fe 'X' 00 'B' 00. Under "auto", the four-byte mark is found too, and X then
    // takes four bytes.
    const CliRun run =
        run_cli(std::string("-E ") + row.encoding + " -x -s '^' -r X " + quote(dir.path().string()), dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(read_file(dir / "f.txt"), row.after);
  }
}

// Under the plain C locale letters beyond ASCII would be neither word characters nor
// foldable; the program falls back to C.UTF-8.
TEST(CorvastaCli, UnicodeLettersEvenUnderThePlainCLocale) {
  TempDir dir;
  write_file(dir / "greek.txt", "\xce\x91\xce\x9b\xce\xa6\xce\x91 \xd0\x9c\xd0\x98\xd0\xa0");  // ΑΛΦΑ МИР
  // The lowercase search meets the uppercase word only through case folding, and \w+ takes the
  // Cyrillic word as group 1, so the whole text becomes that word; the last argument runs the
  // process under the C locale.
  const CliRun run = run_cli("-x -s '\xce\xb1\xce\xbb\xcf\x86\xce\xb1 (\\w+)' -r '$1' " + quote(dir.path().string()), dir,
                             "LC_ALL=C LANG=C");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "greek.txt"), "\xd0\x9c\xd0\x98\xd0\xa0");
}

// parse_command_line is called in this process, so no program runs, and the result is checked bit
// by bit.
TEST(CliOptions, OptionsSetTheWordsAsTheControlsWould) {
  const char* argv[] = {"corvasta-cli", "-x", "-w", "-c", "-l", "--dot-null", "--dot-newline", "--syntax", "basic",
                        "--format", "simple", "--hidden", "--system", "--read-only", "--filename-regex",
                        "--quiet-unchanged", "--line-breaks", "crlf", "-s", "a\\nb", "dir"};
  const cli::ParseResult parsed =
      cli::parse_command_line(static_cast<int>(std::size(argv)), const_cast<char**>(argv), cli::SettingsDefaults{default_option_flags, 0, L"", L"", L"", L""});
  // An empty error string means the whole line was accepted.
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.modes, 0x77u);  // every box but automatic subfolders
  using namespace option_bit;
  // --syntax basic brings collate_ranges and no_perl_extensions along with syntax_basic; each
  // other long option adds one bit.
  EXPECT_EQ(parsed.options.flags, syntax_basic | collate_ranges | no_perl_extensions | format_simple | match_hidden |
                                      match_system | match_read_only | filename_regex | quiet_unchanged |
                                      line_breaks_crlf);
  EXPECT_EQ(parsed.options.search, L"a\\nb");  // taken as typed
}

TEST(CorvastaCli, SettingsFileSuppliesTheDefaultsAndIsNeverWrittenUnasked) {
  TempDir dir;
  write_file(dir / "a.txt", "fooooo");
  write_file(dir / "b.dat", "fooooo");
  const std::string folder = quote(dir.path().string());
  const std::string settings_file = (dir / "saved.xml").string();

  // With no folder and no search text, --write-config only saves the options given and ends with
  // 0.
  const CliRun wrote = run_cli("--write-config " + quote(settings_file) + " -x -i '*.txt' -E KOI8-R", dir);
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  const std::string saved = read_file(settings_file);
  EXPECT_NE(saved.find("KOI8-R"), std::string::npos);
  EXPECT_NE(saved.find("*.txt"), std::string::npos);

  // The saved boxes and filters apply: a regular expression over *.txt only.
  const CliRun run = run_cli("--config " + quote(settings_file) + " -E UTF-8 -s 'fo+' -r x " + folder, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "a.txt"), "x");
  EXPECT_EQ(read_file(dir / "b.dat"), "fooooo");
  // ... and an option clears a saved box.
  const CliRun literal = run_cli("--config " + quote(settings_file) + " --no-regex -E UTF-8 -s 'fo+' " + folder, dir);
  EXPECT_EQ(literal.status, 1);
  // Neither the named settings file nor the one under config-home is written by these runs.
  EXPECT_EQ(read_file(settings_file), saved);
  EXPECT_FALSE(fs::exists(dir / "config-home/Orlend/Corvasta/config2.xml"));
}

// The settings file is found by the same reading of the line as every other option.
TEST(CorvastaCli, SettingsFileOptionIsReadLikeTheOthers) {
  TempDir dir;
  write_file(dir / "a.txt", "--config");
  write_file(dir / "broken.xml", "<unclosed>");
  const std::string folder = quote(dir.path().string());
  // Status 2 shows that the shortened --conf was taken as --config and the broken file was read.
  EXPECT_EQ(run_cli("--conf " + quote((dir / "broken.xml").string()) + " -s x " + folder, dir).status, 2);
  const CliRun text = run_cli("-s --config -r done " + folder, dir);  // "--config" is the search text
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(read_file(dir / "a.txt"), "done");
}

// A settings file that fails to load ends the run with 2 and a message on standard error; no file
// is searched, and the broken file is not rewritten.
TEST(CorvastaCli, SettingsFileThatFailsToLoadStopsTheRun) {
  TempDir dir;
  write_file(dir / "a.txt", "foo");
  write_file(dir / "broken.xml", "<?xml version=\"1.0\"?><unclosed>");
  const CliRun run = run_cli("--config " + quote((dir / "broken.xml").string()) + " -s foo -r x " +
                                 quote(dir.path().string()),
                             dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_FALSE(run.err.empty());
  EXPECT_EQ(read_file(dir / "a.txt"), "foo");
  EXPECT_EQ(read_file(dir / "broken.xml"), "<?xml version=\"1.0\"?><unclosed>");
}

// --help, --version and --list-encodings answer on standard output with status 0 before any
// settings file is read, so that a broken one never hides them.
TEST(CorvastaCli, InformationOptionsAnswerBeforeTheSettingsAreRead) {
  // A broken settings file is put in config-home, so any option that read the settings first would
  // fail.
  TempDir dir;
  fs::create_directories(dir / "config-home/Orlend/Corvasta");
  write_file(dir / "config-home/Orlend/Corvasta/config2.xml", "<?xml version=\"1.0\"?><unclosed>");
  const struct {
    std::string arguments;
    std::string out;  // expected start of standard output
  } rows[] = {
      {"--version", "corvasta-cli " CORVASTA_VERSION "\nCopyright (C) "},
      {"--help", "Usage: corvasta-cli [OPTIONS] FOLDER...\n"},
      {"-s x --version folder", "corvasta-cli " CORVASTA_VERSION "\n"},
      {"--list-encodings", "auto\nUTF-8\nUTF-16\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments);
    const CliRun run = run_cli(row.arguments, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, row.out.size()), row.out);
    EXPECT_EQ(run.err, "");
  }
  const CliRun version = run_cli("--version", dir);
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 2) << version.out;
  // Every name -E takes is listed, one a line, the one with blanks included.
  const CliRun names = run_cli("--list-encodings", dir);
  EXPECT_NE(names.out.find("\nDOS (OEM)\n"), std::string::npos);
  // 66 newlines mean 66 names, one a line, including the name with a blank in it.
  EXPECT_EQ(std::count(names.out.begin(), names.out.end(), '\n'), 66);
  // An unknown option is still an error with 2 even next to --version, so the whole line is read
  // before any answer.
  EXPECT_EQ(run_cli("--version --bogus", dir).status, 2);
}

TEST(InterruptContext, CtrlCCancelsOnlyWhileBusy) {
  cli::InterruptContext context;
  // The Ctrl+C is raised before the context is busy: it does not cancel then, yet CheckCancel
  // reports it as soon as SetBusy(true) is called.
  std::raise(SIGINT);
  EXPECT_FALSE(context.CheckCancel());
  context.SetBusy(true);
  EXPECT_TRUE(context.CheckCancel());
  context.SetBusy(false);
  // Leaving the busy state does not clear the flag.
  EXPECT_TRUE(context.CheckCancel());  // the flag stays until the next command
}

}  // namespace
}  // namespace corvasta
