// The dry run promises what Replace All does: each case runs once as a dry run and once for
// real, over identical copies of its folder, and the files changed, the counts, the failure
// lines and the new texts must agree: the dry run's diff, applied to the old text, gives the
// text Replace All wrote. The fixtures are encoded here with the C library's iconv, not with
// the program's own converter.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/dry_run/match_sink.h"
#include "engine/dry_run/preview_command.h"
#include "engine/dry_run/unified_diff.h"
#include "engine/setup/run_setup.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/undo_store.h"
#include "files/text_file_load.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// utf8 in the named character set, as iconv writes it.
std::string encoded(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &out_left), static_cast<std::size_t>(-1)) << charset;
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

struct FixtureFile {
  std::string name;
  std::string bytes;  // empty with link_to or fifo set
  std::string link_to = {};
  bool fifo = false;
};

struct Case {
  const char* name;
  std::wstring encoding;
  std::wstring search, replacement;
  std::uint32_t modes;
  std::uint32_t syntax;  // option_bit syntax, for regular expressions
  std::vector<FixtureFile> files;
};

// A text of about size characters with "fooBar42" laid across each of the given positions.
std::string long_text(std::size_t size, const std::vector<std::size_t>& across) {
  std::string text;
  for (std::size_t line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of plain text\n";
  for (std::size_t at : across) text.replace(at - 4, 8, "fooBar42");
  return text;
}

std::vector<Case> cases() {
  const std::uint32_t literal = mode_bit::match_case;
  const std::uint32_t regex = mode_bit::regex | mode_bit::match_case;
  const std::uint32_t words = regex | mode_bit::whole_words;
  const std::string words_text = "ab abx xab a1 ab\nab-a2 b\n";
  return {
      {"utf8_views_prefilter_links",
       L"UTF-8",
       L"fooBar42",
       L"bazQux7",
       literal,
       option_bit::syntax_perl,
       {{"small.txt", "a fooBar42 b\nfooBar42\n"},
        {"large.txt", long_text(2300000, {262144, 1048576, 2097152})},
        {"none.txt", "nothing to see here\n"},
        {"almost.txt", "fooBar4 and ooBar42\n"},
        {"bad.txt", "fooBar42 \xff\xfe broken\n"},
        {"link.txt", "", "small.txt"},
        {"pipe", "", "", true}}},
      {"utf16le_with_mark", L"UTF-16LE", L"fooBar42", L"b\u00e4zQux7", literal, option_bit::syntax_perl,
       {{"a.txt", "\xff\xfe" + encoded("x fooBar42\r\ny fooBar42 \u00e9\r\n", "UTF-16LE")},
        {"b.txt", encoded("none\n", "UTF-16LE")}}},
      {"utf16be", L"UTF-16BE", L"fooBar42", L"\u65e5", literal, option_bit::syntax_perl,
       {{"a.txt", encoded("fooBar42\nfooBar42fooBar42\n", "UTF-16BE")}}},
      {"shift_jis", L"Shift_JIS", L"\u65e5\u672c", L"\u3042fooBar42", literal, option_bit::syntax_perl,
       {{"a.txt", encoded("\u65e5\u672c\u8a9e \u65e5\u672c\n", "SHIFT_JIS")},
        {"b.txt", encoded("\u3042\u3044\n", "SHIFT_JIS")}}},
      {"windows_1252", L"windows-1252", L"caf\u00e9", L"\u20ac", literal, option_bit::syntax_perl,
       {{"a.txt", encoded("caf\u00e9 au lait, caf\u00e9\n", "WINDOWS-1252")}}},
      {"koi8_r_regex_format", L"KOI8-R", L"(\\w+)@(\\w+)", L"$2 \u0432 $1", regex, option_bit::syntax_perl,
       {{"a.txt", encoded("\u043c\u0438\u0440@\u0434\u043e\u043c x@y\n", "KOI8-R")}}},
      {"iso_8859_1_unencodable", L"ISO-8859-1", L"fooBar42", L"\u20ac", literal, option_bit::syntax_perl,
       {{"a.txt", "fooBar42 \xe9\n"}, {"b.txt", "nothing\n"}}},
      {"whole_words_perl", L"UTF-8", L"a[b0-9]", L"Z", words, option_bit::syntax_perl, {{"a.txt", words_text}}},
      {"whole_words_extended", L"UTF-8", L"a[b0-9]", L"Z", words, option_bit::syntax_extended,
       {{"a.txt", words_text}}},
      {"whole_words_basic", L"UTF-8", L"a[b0-9]", L"Z", words, option_bit::syntax_basic, {{"a.txt", words_text}}},
  };
}

void make_folder(const fs::path& folder, const std::vector<FixtureFile>& files) {
  fs::create_directories(folder);
  for (const FixtureFile& file : files) {
    const fs::path path = folder / file.name;
    if (!file.link_to.empty())
      fs::create_symlink(file.link_to, path);
    else if (file.fifo)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      write_file(path, file.bytes);
  }
}

// The diff as `diff -u` prints it after its two header lines, by file name.
class DiffsByName : public DiffSink {
 public:
  void File(const std::wstring& path) override { current_ = fs::path(to_utf8(path)).filename().string(); }
  void Line(DiffLineKind, std::wstring_view line) override { diffs[current_] += to_utf8(line) + "\n"; }
  std::map<std::string, std::string> diffs;

 private:
  std::string current_;
};

class CountsByName : public MatchSink {
 public:
  void FileMatched(const std::wstring& path, const FileStamp&, std::vector<MatchSpan> matches,
                   const std::wstring&) override {
    counts[fs::path(to_utf8(path)).filename().string()] = matches.size();
  }
  void FileFailed(const std::wstring& path, const std::wstring& message) override {
    failures.push_back(fs::path(to_utf8(path)).filename().string() + ": " + to_utf8(message));
  }
  std::map<std::string, std::size_t> counts;
  std::vector<std::string> failures;
};

// The text a unified diff makes of before: its hunks applied in order, each context and
// removed line checked against before. Lines end at LF; a CR stays part of its line.
std::string patched(const std::string& before, const std::string& diff) {
  std::vector<std::string> old_lines;
  for (std::size_t at = 0; at < before.size();) {
    const std::size_t end = before.find('\n', at);
    old_lines.push_back(before.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
    at = end == std::string::npos ? before.size() : end + 1;
  }
  std::string after;
  std::size_t next_old = 0;  // the first old line not yet copied
  std::istringstream lines(diff);
  const std::regex hunk(R"(@@ -(\d+)(?:,(\d+))? \+\d+(?:,\d+)? @@)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, hunk)) {
      std::size_t start = std::stoul(m[1]);
      if (m[2].matched && m[2] == "0") ++start;  // a hunk that removes nothing starts after its line
      for (; next_old + 1 < start; ++next_old) after += old_lines.at(next_old);
      continue;
    }
    if (line.rfind("\\ ", 0) == 0) {  // the line before ends without a line break
      if (!after.empty() && after.back() == '\n') after.pop_back();
      continue;
    }
    const char kind = line.empty() ? ' ' : line[0];
    const std::string text = line.empty() ? "" : line.substr(1) + "\n";
    if (kind == '+') {
      after += text;
      continue;
    }
    const std::string& old = old_lines.at(next_old++);
    EXPECT_EQ(old.back() == '\n' ? old : old + "\n", text) << "the diff does not fit the old text";
    if (kind == ' ') after += old;
  }
  for (; next_old < old_lines.size(); ++next_old) after += old_lines[next_old];
  return after;
}

std::string decoded(const fs::path& path, const std::wstring& encoding) {
  return to_utf8(load_text_file(path.wstring(), encoding, std::int64_t{1} << 30).text);
}

// The log's lines with the folder taken out of every path.
std::vector<std::string> lines_without(const test::RecordingLog& log, const fs::path& folder) {
  std::vector<std::string> lines;
  const std::string prefix = folder.string() + "/";
  for (std::string line : log.coloured_lines()) {
    for (std::size_t at; (at = line.find(prefix)) != std::string::npos;) line.erase(at, prefix.size());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> failure_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> failures;
  for (const std::string& line : lines)
    if (line.rfind("[2] ", 0) == 0) failures.push_back(line);
  return failures;
}

std::vector<std::string> totals(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find("Number of files") != std::string::npos || line.find("Total changes made") != std::string::npos)
      found.push_back(line);
  return found;
}

class DryRunAgrees : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { settings().flags = default_option_flags; }
  void TearDown() override { settings().flags = default_option_flags; }

  RunDescription describe(const Case& c, const fs::path& folder) const {
    RunDescription run;
    run.search = c.search;
    run.replacement = c.replacement;
    run.modes = c.modes;
    run.option_flags = (default_option_flags & ~option_bit::syntax_mask) | c.syntax;
    run.encoding = c.encoding;
    run.include_filter = L"*";
    run.folders = {folder.wstring()};
    return run;
  }

  TempDir dir;
  test::TestContext context;
};

TEST_P(DryRunAgrees, WithWhatReplaceAllDoes) {
  const Case& c = GetParam();
  const fs::path dry = dir / "dry", real = dir / "real";
  make_folder(dry, c.files);
  make_folder(real, c.files);

  // The dry run, told as diffs (with the report) and as match positions.
  DiffsByName diffs;
  test::RecordingLog dry_log;
  {
    RunSetup setup(describe(c, dry));
    ASSERT_FALSE(setup.check()) << c.name;
    ASSERT_EQ(setup.gather(context), RunSetup::Gathered::files);
    setup.preview_command(diffs)->Execute(context);
  }
  CountsByName counts;
  {
    RunSetup setup(describe(c, dry));
    ASSERT_EQ(setup.gather(context), RunSetup::Gathered::files);
    setup.preview_command(counts)->Execute(context);
  }
  const std::vector<std::string> dry_lines = lines_without(dry_log, dry);
  dry_log.clear();

  // Replace All over the other copy.
  UndoStore store;
  {
    RunSetup setup(describe(c, real));
    ASSERT_EQ(setup.gather(context), RunSetup::Gathered::files);
    store.Run(setup.replace_command());
  }
  const std::vector<std::string> real_lines = lines_without(dry_log, real);

  EXPECT_EQ(failure_lines(dry_lines), failure_lines(real_lines)) << c.name;
  EXPECT_EQ(totals(dry_lines), totals(real_lines)) << c.name;
  std::vector<std::string> failures_told;
  for (const std::string& line : failure_lines(real_lines)) failures_told.push_back(line.substr(4));
  EXPECT_EQ(counts.failures, failures_told) << c.name;

  std::map<std::string, std::size_t> replaced;
  const std::regex replaced_line(R"(\[0\] (.*): (\d+) replacements made)");
  for (const std::string& line : real_lines)
    if (std::smatch m; std::regex_match(line, m, replaced_line) && m[2] != "0") replaced[m[1]] = std::stoul(m[2]);
  EXPECT_EQ(counts.counts, replaced) << c.name;

  // Each file changed: its old and new texts differ as the dry run said; every other file
  // is as it was, and so is every file of the dry run's copy.
  for (const FixtureFile& file : c.files) {
    if (file.fifo || !file.link_to.empty()) continue;
    SCOPED_TRACE(std::string(c.name) + " " + file.name);
    EXPECT_EQ(read_file(dry / file.name), file.bytes);
    const bool changed = fs::exists(real / (file.name + "-00"));
    const auto told = diffs.diffs.find(file.name);
    const auto told_through_link = std::find_if(c.files.begin(), c.files.end(), [&](const FixtureFile& other) {
      return other.link_to == file.name && diffs.diffs.count(other.name) != 0;
    });
    EXPECT_EQ(changed, told != diffs.diffs.end() || told_through_link != c.files.end());
    if (!changed) {
      EXPECT_EQ(read_file(real / file.name), file.bytes);
      continue;
    }
    EXPECT_EQ(read_file(real / (file.name + "-00")), file.bytes);
    const std::string& dry_diff = told != diffs.diffs.end() ? told->second : diffs.diffs[told_through_link->name];
    EXPECT_EQ(patched(decoded(real / (file.name + "-00"), c.encoding), dry_diff), decoded(real / file.name, c.encoding));
  }
  store.DeleteUndoFiles();
}

INSTANTIATE_TEST_SUITE_P(Cases, DryRunAgrees, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvasta
