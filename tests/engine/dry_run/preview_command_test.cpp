// The dry run's diff against GNU diff, and the dry run itself through its sinks.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/dry_run/preview_command.h"
#include "engine/search/search_expression.h"
#include "engine/dry_run/unified_diff.h"
#include "files/mapfile_platform.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Gives UnifiedDiff an in-memory wide string as its text. Positions are character indexes into
// that string, and length() is the count of its characters.
class StringText : public DiffText {
 public:
  explicit StringText(std::wstring text) : text_(std::move(text)) {}
  std::int64_t length() const override { return static_cast<std::int64_t>(text_.size()); }
  wchar_t at(std::int64_t position) const override { return text_[static_cast<std::size_t>(position)]; }

 private:
  std::wstring text_;
};

// The diff as `diff -u` prints it after its two header lines.
class TextDiff : public DiffSink {
 public:
  // Records one entry for each File call. MatchesGnuDiff expects exactly one when the edits
  // changed the text and none when they gave the same text back.
  void File(const std::wstring& path) override { files.push_back(to_utf8(path)); }
  // The line kind is not used, because the line text already carries its "-", "+" or space prefix.
  // Each line is stored with a newline added, so the joined text can be compared byte for byte
  // with what diff prints.
  void Line(DiffLineKind, std::wstring_view line) override { text += to_utf8(line) + "\n"; }
  std::vector<std::string> files;
  std::string text;
};

// Writes both texts to files in dir, runs `diff -u` on them through popen and reads all of its
// output. It then drops the first two lines, the "---" and "+++" headers that name the files. For
// equal texts diff prints nothing, so the result is an empty string.
std::string gnu_diff(const TempDir& dir, const std::string& before, const std::string& after) {
  write_file(dir / "before", before);
  write_file(dir / "after", after);
  const std::string command = "diff -u '" + (dir / "before").string() + "' '" + (dir / "after").string() + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  // Each pass erases up to and including the first newline. The emptiness check stops at once when
  // diff printed nothing.
  for (int header = 0; header < 2 && !out.empty(); ++header) out.erase(0, out.find('\n') + 1);
  return out;
}

// A replacement of bytes [begin, end) in a case's text. A case's edits come in increasing order
// and do not overlap, which both the expected-text loop and UnifiedDiff::Replace rely on.
struct Edit {
  std::size_t begin, end;
  std::string replacement;
};

// Each case applies its edits to a string to get the expected new text. It feeds the same edits to
// UnifiedDiff, then compares the hunks it prints with GNU diff's hunks for the same pair of texts.
TEST(UnifiedDiff, MatchesGnuDiff) {
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "line " + std::to_string(i) + "\n";
  const auto at = [&lines](const std::string& text) { return lines.find(text); };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Edit> edits;
  } cases[] = {
      {"one word, context cut at the start", lines, {{at("line 2") + 5, at("line 2") + 6, "two"}}},
      {"far apart: two hunks", lines, {{at("line 3"), at("line 3") + 4, "row"}, {at("line 17"), at("line 17") + 4, "row"}}},
      {"six lines apart: one hunk", lines, {{at("line 5"), at("line 5") + 1, "L"}, {at("line 12"), at("line 12") + 1, "L"}}},
      {"two matches on one line", lines, {{at("line 9"), at("line 9") + 1, "L"}, {at("line 9") + 5, at("line 9") + 6, "9!"}}},
      {"a line break taken away", lines, {{at("line 7\n") + 6, at("line 7\n") + 7, " + "}}},
      {"lines put in", lines, {{at("line 20"), at("line 20"), "new 1\nnew 2\n"}}},
      {"whole lines deleted", lines, {{at("line 10"), at("line 12"), ""}}},
      {"a match across lines", lines, {{at("line 4") + 5, at("line 6") + 4, "X\nY"}}},
      {"no line break at the end", "a\nb\nc", {{4, 5, "C"}}},
      {"a line break added at the end", "a\nb\nc", {{5, 5, "\n"}}},
      {"the last line break taken", "a\nb\n", {{3, 4, ""}}},
      {"CR LF lines", "one\r\ntwo\r\nthree\r\n", {{5, 8, "2"}}},
      {"same text back", lines, {{at("line 8"), at("line 8") + 4, "line"}}},
      {"an empty text", "", {{0, 0, "filled\n"}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string after;
    std::size_t from = 0;
    // Copies the text from the previous edit's end up to this edit's start, then appends the
    // replacement. For "a\nb\nc" with {4, 5, "C"} this gives "a\nb\n" + "C", and the final substr
    // adds "".
    for (const Edit& edit : c.edits) after += c.text.substr(from, edit.begin - from) + edit.replacement, from = edit.end;
    after += c.text.substr(from);

    // Every case text is ASCII, so the edits' byte offsets are also character positions in the
    // converted text.
    const StringText text(from_utf8(c.text));
    TextDiff out;
    UnifiedDiff diff(text, L"f.txt", out);
    for (const Edit& edit : c.edits)
      diff.Replace(static_cast<std::int64_t>(edit.begin), static_cast<std::int64_t>(edit.end), from_utf8(edit.replacement));
    // Finish reports whether anything changed. "same text back" replaces "line" with "line", so it
    // must return false and print no hunk, as diff prints nothing for equal files.
    EXPECT_EQ(diff.Finish(), after != c.text);
    EXPECT_EQ(out.text, gnu_diff(dir, c.text, after));
    EXPECT_EQ(out.files.size(), after != c.text ? 1u : 0u);
  }
}

// Keeps a whole run's diffs as one wide string, with a "FILE path" line before each file's hunks.
class RecordingDiff : public DiffSink {
 public:
  void File(const std::wstring& path) override { text += L"FILE " + path + L"\n"; }
  void Line(DiffLineKind, std::wstring_view line) override { text += std::wstring(line) + L"\n"; }
  std::wstring text;
};

// Builds a spec for the pattern and replacement in the given encoding.
// JumpingWalkShowsThePlainDiffs overrides its syntax options for its expression patterns.
SearchSpec literal_search(std::wstring pattern, std::wstring replacement, std::wstring encoding = L"UTF-8") {
  SearchSpec spec;
  spec.pattern = std::move(pattern);
  spec.replacement = std::move(replacement);
  spec.encoding = std::move(encoding);
  spec.syntax_options = MakeSyntaxOptions(false, true);
  return spec;
}

TEST(PreviewCommand, CancelStopsBetweenFiles) {
  TempDir dir;
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) write_file(dir / name, "old\n");
  test::RecordingLog log;
  test::TestContext context;
  // The first check comes from SetBusy and the second comes before file 1, so the third check,
  // before file 2, is the first to cancel.
  context.on_check = [](test::TestContext& c) { c.cancel = c.checks > 2; };  // after the first file
  RecordingDiff diffs;
  PreviewCommand preview({dir.wide("1.txt"), dir.wide("2.txt"), dir.wide("3.txt")}, literal_search(L"old", L"new"),
                         diffs);
  EXPECT_TRUE(preview.Execute(context));
  EXPECT_EQ(diffs.text, L"FILE " + dir.wide("1.txt") + L"\n@@ -1 +1 @@\n-old\n+new\n");
  // The count of files searched is the whole list of 3, although only the first file was reached.
  EXPECT_EQ(log.text, L"\nCommand interrupted!\nNumber of files searched: 3\nNumber of files modified: 1\n"
                      L"Total changes made: 1\n");
  EXPECT_FALSE(context.busy);
}

// A replacement the encoding cannot represent fails its file as Replace All would, and
// none of its diff is shown.
TEST(PreviewCommand, UnencodableReplacementFailsTheFile) {
  TempDir dir;
  write_file(dir / "latin.txt", "old\n");
  write_file(dir / "other.txt", "no match\n");
  test::RecordingLog log;
  test::TestContext context;
  RecordingDiff diffs;
  // ISO-8859-1 has no euro sign, so converting the replacement fails for latin.txt, the only file
  // with a match.
  PreviewCommand preview({dir.wide("latin.txt"), dir.wide("other.txt")}, literal_search(L"old", L"\u20ac", L"ISO-8859-1"),
                         diffs);
  EXPECT_FALSE(preview.Execute(context));
  EXPECT_EQ(diffs.text, L"");
  // "[2]" is the red failure line. It names the file and the converter's message.
  EXPECT_EQ(log.coloured_lines()[0], "[2] " + dir.path().string() + "/latin.txt: Character conversion: Unmappable input sequence.");
  // A dry run leaves the file as it was, even when it fails.
  EXPECT_EQ(read_file(dir / "latin.txt"), "old\n");
}

// The dry run finds its matches as Replace All does, jumping between occurrences of the
// text every match begins with: the same diffs as the plain walk, for a large file too.
TEST(PreviewCommand, JumpingWalkShowsThePlainDiffs) {
  TempDir dir;
  // A few matches in a text of several views, one across each view boundary.
  constexpr std::size_t view = mapfile_platform::allocation_granularity / sizeof(wchar_t);
  std::string large(3 * view + 100, '.');
  // Every 50000 characters from 1000 on, a line is overwritten with "foo" alone and "foofoo" run
  // together, for the whole-word and \w* cases.
  for (std::size_t at = 1000; at < large.size(); at += 50000) large.replace(at, 24, "\nwords foo bar, foofoo\n");
  // Each boundary gets 4 characters on either side. The "fo" of "foo" lies before it and the last
  // "o" after it, so a match, and the "(" a look-behind needs, cross into the next view.
  for (std::size_t boundary = view; boundary < large.size(); boundary += view) large.replace(boundary - 4, 8, " (foofo ");
  write_file(dir / "small.txt", "a foo b\nfoofoo\n(foo)\n");
  write_file(dir / "large.txt", large);
  // A plain match, whole words, a look-behind that reads text before the match, a group, and $`
  // (all text before the match). Both walks must handle each of these the same way.
  struct Case {
    const wchar_t* pattern;
    const wchar_t* replacement;
    bool whole_words;
  } cases[] = {
      {L"foo", L"[$0]", false},
      {L"foo", L"[$0]", true},
      {L"foo(?<=\\(foo)", L"<$0>", false},
      {L"foo(\\w*)", L"<$1>", false},
      {L"foo\\b", L"<$`>", false},
  };
  for (const Case& c : cases) {
    std::wstring shown[2];
    // Runs each case once with fast paths off and once with them on. The bool indexes shown, so
    // shown[0] is the plain walk.
    for (const bool fast : {false, true}) {
      SearchSpec spec = literal_search(c.pattern, c.replacement);
      spec.syntax_options = MakeSyntaxOptions(true, false);
      spec.format_flags = MakeFormatFlags(false, default_option_flags);
      spec.whole_words = c.whole_words;
      test::RecordingLog log;
      test::TestContext context;
      RecordingDiff diffs;
      PreviewCommand preview({dir.wide("small.txt"), dir.wide("large.txt")}, spec, diffs);
      preview.set_fast_paths(fast);
      EXPECT_TRUE(preview.Execute(context));
      // The log is included too, so the counts of files and changes must agree as well as the
      // diffs.
      shown[fast] = diffs.text + L"\n" + log.text;
    }
    EXPECT_EQ(shown[1], shown[0]) << to_utf8(c.pattern);
  }
}

}  // namespace
}  // namespace corvasta
