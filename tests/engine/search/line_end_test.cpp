// Which characters end a line for ".", "^", "$" and \v: the real line ends against
// characters above U+FFFF whose codes end in the same digits, through Replace All and
// through file filters.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "config/app_settings.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/undo_store.h"
#include "files/file_set.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// One character or pair tested as a line end, with the UTF-8 bytes that go between "a" and "b" and
// whether it should count as a line end.
struct Separator {
  const char* name;  // the file name and the trace
  std::string utf8;
  bool line_end;
};

// The first six are expected to end a line; the last four are code points above U+FFFF that are
// expected not to.
const Separator separators[] = {
    {"LF", "\n", true},
    {"CR", "\r", true},
    {"CRLF", "\r\n", true},
    {"U+0085", "\xc2\x85", true},
    {"U+2028", "\xe2\x80\xa8", true},
    {"U+2029", "\xe2\x80\xa9", true},
    {"U+10085", "\xf0\x90\x82\x85", false},
    {"U+12028", "\xf0\x92\x80\xa8", false},
    {"U+12029", "\xf0\x92\x80\xa9", false},
    {"U+102029", "\xf4\x82\x80\xa9", false},
};

// '%' in a pattern of expected content stands for the separator.
std::string expand(const std::string& pattern, const std::string& separator) {
  // Example: expand("a%#", "\r\n") gives "a\r\n#", so one expected pattern serves every separator.
  std::string out;
  for (char c : pattern) out += c == '%' ? separator : std::string(1, c);
  return out;
}

TEST(LineEnds, ReplaceAllUnderBothDotOptions) {
  struct Row {
    const wchar_t* search;
    bool dot_matches_newline;
    std::string at_line_end;   // content after the run, when a line end separates a and b
    std::string at_lookalike;  // content after the run, for the other characters
  };
  // With dot matching newlines, "." crosses every line end, so "a.+b" replaces the whole text for
  // all ten files; "\v+" does so only for real line ends.
  const Row rows[] = {
      {L"a.+b", false, "a%b", "#"},
      {L"a.+b", true, "#", "#"},
      {L"^b", false, "a%#", "a%b"},
      {L"^b", true, "a%#", "a%b"},
      {L"a$", false, "#%b", "a%b"},
      {L"a$", true, "#%b", "a%b"},
      {L"a\\v+b", false, "#", "a%b"},
  };
  // Row results assume the default options, whatever an earlier test left in the global settings.
  settings().flags = default_option_flags;
  TempDir dir;
  test::RecordingLog log;
  test::TestContext context;
  UndoStore store;
  std::vector<std::wstring> paths;
  for (const Separator& separator : separators) paths.push_back(dir.wide(separator.name));

  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.search) + (row.dot_matches_newline ? " dot-newline" : ""));
    // Each row rewrites all ten files, because the previous row's Replace All changed them.
    for (const Separator& separator : separators) write_file(dir / separator.name, "a" + separator.utf8 + "b");
    SearchSpec spec;
    spec.pattern = row.search;
    spec.replacement = L"#";
    spec.encoding = L"UTF-8";
    spec.syntax_options = MakeSyntaxOptions(true, true);
    spec.match_flags = MakeMatchFlags(false, row.dot_matches_newline);
    // The format flags follow the settings set above, not the row.
    spec.format_flags = MakeFormatFlags(false, settings().flags);
    // One command runs Replace All over all ten files at once, through the undo store.
    store.Run(std::make_unique<ReplaceCommand>(paths, spec));
    for (const Separator& separator : separators) {
      SCOPED_TRACE(separator.name);
      EXPECT_EQ(read_file(dir / separator.name),
                expand(separator.line_end ? row.at_line_end : row.at_lookalike, separator.utf8));
    }
    // Clears the undo files this row's run left behind before the next row runs.
    store.DeleteUndoFiles();
  }
}

TEST(LineEnds, FileNameFilters) {
  TempDir dir;
  test::TestContext context;
  // Here the separator sits in a file name, so "^" and "$" in the include pattern see it as a line
  // end, or not.
  for (const Separator& separator : separators) write_file(dir / ("a" + separator.utf8 + "b"), "x");
  struct Row {
    const wchar_t* include;
    bool gathers_line_ends;
    bool gathers_lookalikes;
  };
  const Row rows[] = {
      {L"a$.+", true, false},
      {L".+^b", true, false},
      {L"a.+b", true, true},
  };
  // The flags are saved so that the Perl-syntax, file-name-regex setting below does not outlast
  // this test.
  const std::uint32_t saved = settings().flags;
  settings().flags = option_bit::syntax_perl | option_bit::filename_regex;
  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.include));
    file_set set(context);
    set.gather({dir.wide()}, row.include, L"", false);
    for (const Separator& separator : separators) {
      SCOPED_TRACE(separator.name);
      const std::wstring path = dir.wide("a" + separator.utf8 + "b");
      // A file counts as gathered only if its exact wide path appears in the set.
      const bool gathered = std::find(set.paths().begin(), set.paths().end(), path) != set.paths().end();
      EXPECT_EQ(gathered, separator.line_end ? row.gathers_line_ends : row.gathers_lookalikes);
    }
  }
  settings().flags = saved;
}

}  // namespace
}  // namespace corvasta
