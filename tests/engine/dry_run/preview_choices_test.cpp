// What the window's preview rests on: the dry run telling each file's match positions and
// failures to a sink, Replace All leaving the matches a preview unticked and refusing a
// file that changed since the preview, and a file's changes read again for showing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "engine/dry_run/preview_command.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/run_record.h"
#include "engine/dry_run/shown_changes.h"
#include "files/file_stamp.h"
#include "support/recording_sinks.h"
#include "support/search_specs.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::read_file;
using test::TempDir;
using test::utf8_spec;
using test::write_file;

class RecordingMatches : public MatchSink {
 public:
  void FileMatched(const std::wstring& path, const FileStamp& read, std::vector<MatchSpan> matches,
                   const std::wstring&) override {
    files.push_back({path, read, std::move(matches)});
  }
  void FileFailed(const std::wstring& path, const std::wstring& message) override {
    failures.push_back(path + L": " + message);
  }
  struct Matched {
    std::wstring path;
    FileStamp read;
    std::vector<MatchSpan> matches;
  };
  std::vector<Matched> files;
  std::vector<std::wstring> failures;
};

class PreviewChoices : public ::testing::Test {
 protected:
  void SetUp() override { settings().flags = default_option_flags; }
  TempDir dir;
  test::RecordingLog log;
  test::RecordingProgress progress;
  test::TestContext context;
};

// Positions in wide characters, the file's stamp as it was read, failures to the sink in
// the run's order, and nothing in the log; the progress bar runs over every file.
TEST_F(PreviewChoices, DryRunTellsPositionsAndFailures) {
  write_file(dir / "a.txt", "\xc3\xa9t\xc3\xa9 old, old\n");
  write_file(dir / "bad.txt", "old \xff\n");
  write_file(dir / "none.txt", "nothing\n");
  write_file(dir / "b.txt", "old\n");
  RecordingMatches sink;
  PreviewCommand preview({dir.wide("a.txt"), dir.wide("bad.txt"), dir.wide("none.txt"), dir.wide("b.txt")},
                         utf8_spec(L"old", L"new"), sink);
  EXPECT_TRUE(preview.Execute(context));
  ASSERT_EQ(sink.files.size(), 2u);
  EXPECT_EQ(sink.files[0].path, dir.wide("a.txt"));
  EXPECT_EQ(sink.files[0].matches, (std::vector<MatchSpan>{{4, 7}, {9, 12}}));
  EXPECT_EQ(sink.files[0].read, *stamp_of(dir.wide("a.txt")));
  EXPECT_EQ(sink.files[1].matches, (std::vector<MatchSpan>{{0, 3}}));
  ASSERT_EQ(sink.failures.size(), 1u);
  EXPECT_EQ(sink.failures[0].rfind(dir.wide("bad.txt") + L": ", 0), 0u);
  EXPECT_EQ(log.text, L"");
  EXPECT_EQ(log.show_calls, 0);
  EXPECT_EQ(progress.calls.front(), "show");
  EXPECT_EQ(progress.calls.back(), "hide");
  EXPECT_NE(std::find(progress.calls.begin(), progress.calls.end(), "pos 4"), progress.calls.end());
  EXPECT_FALSE(context.busy);
  EXPECT_EQ(read_file(dir / "a.txt"), "\xc3\xa9t\xc3\xa9 old, old\n");
}

// The matches kept stay byte for byte, the others are replaced, the count says how many
// were; a file edited after the preview is left with a red line and the others go ahead.
// Redo after Undo replaces the same matches again, without the preview's stamps.
TEST_F(PreviewChoices, ReplaceLeavesKeptMatchesAndRefusesChangedFiles) {
  write_file(dir / "a.txt", "old old old\nold\n");
  write_file(dir / "b.txt", "old\n");
  write_file(dir / "c.txt", "old\n");
  const auto stamp = [&](const char* name) { return stamp_of(dir.wide(name)); };
  std::vector<PreviewedFile> previewed = {{stamp("a.txt"), {4, 12}}, {stamp("b.txt"), {}}, {stamp("c.txt"), {}}};
  usleep(20000);
  write_file(dir / "b.txt", "old, edited\n");
  ReplaceCommand command({dir.wide("a.txt"), dir.wide("b.txt"), dir.wide("c.txt")}, utf8_spec(L"old", L"new"));
  command.set_previewed(std::move(previewed));
  EXPECT_TRUE(command.Execute(context));
  EXPECT_EQ(read_file(dir / "a.txt"), "new old new\nold\n");
  EXPECT_EQ(read_file(dir / "b.txt"), "old, edited\n");
  EXPECT_EQ(read_file(dir / "c.txt"), "new\n");
  const std::vector<std::string> lines = log.coloured_lines();
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("[0] " + (dir / "a.txt").string() + ": 2 replacements made"));
  EXPECT_TRUE(has("[2] " + (dir / "b.txt").string() + ": changed on disk since the preview; left as it is"));
  EXPECT_TRUE(has("Total changes made: 3") || has("[0] Total changes made: 3"));

  command.Undo(context);
  EXPECT_EQ(read_file(dir / "a.txt"), "old old old\nold\n");
  EXPECT_TRUE(command.Execute(context));
  EXPECT_EQ(read_file(dir / "a.txt"), "new old new\nold\n");
  EXPECT_EQ(read_file(dir / "b.txt"), "new, edited\n");
  command.DeleteBackups(context, false);
}

// The matches kept are part of the run's record in the undo journal: a Redo by another
// process (the window after a restart, or corvasta-cli) leaves them as they are too.
TEST_F(PreviewChoices, KeptMatchesOutliveTheProcessThatChoseThem) {
  write_file(dir / "a.txt", "old old old\nold\n");
  write_file(dir / "b.txt", "old\n");
  const std::vector<std::wstring> paths = {dir.wide("a.txt"), dir.wide("b.txt")};
  auto record = std::make_shared<RunRecord>((dir / "run-1.txt").string());
  {
    ReplaceCommand command(paths, utf8_spec(L"old", L"new"));
    command.set_previewed({{stamp_of(paths[0]), {4, 12}}, {stamp_of(paths[1]), {}}});
    command.set_record(record);
    ASSERT_TRUE(command.Execute(context));
    command.Undo(context);
  }
  EXPECT_EQ(read_file(dir / "a.txt"), "old old old\nold\n");
  EXPECT_EQ(record->read().kept_matches, (KeptMatches{{0, {4, 12}}}));

  ReplaceCommand read_back(utf8_spec(L"old", L"new"), 0, 2, 0, record);  // as the journal reads it
  ASSERT_TRUE(read_back.Execute(context));
  EXPECT_EQ(read_file(dir / "a.txt"), "new old new\nold\n");
  EXPECT_EQ(read_file(dir / "b.txt"), "new\n");
  read_back.DeleteBackups(context, false);
}

// Each change with its line number, the lines around it, the line before and after the
// match; a long line is cut around the match, and past the limit changes are only counted.
TEST_F(PreviewChoices, ShownChangesReadTheStretchesAgain) {
  std::string text = "one\r\ntwo\r\nthree old four\r\nfive\r\nsix\r\nseven\r\n";
  text += std::string(1000, 'x') + "old" + std::string(1000, 'y') + "\nold\n";
  write_file(dir / "f.txt", text);
  const ShownChanges shown = show_changes(dir.wide("f.txt"), utf8_spec(L"old", L"NEW"), 2, context);
  EXPECT_EQ(shown.read, *stamp_of(dir.wide("f.txt")));
  ASSERT_EQ(shown.changes.size(), 2u);
  EXPECT_EQ(shown.not_shown, 1u);
  const ShownChange& first = shown.changes[0];
  EXPECT_EQ(first.line, 3);
  EXPECT_EQ(first.before, (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_EQ(first.head, L"three ");
  EXPECT_EQ(first.matched, L"old");
  EXPECT_EQ(first.replacement, L"NEW");
  EXPECT_EQ(first.tail, L" four");
  EXPECT_EQ(first.after, (std::vector<std::wstring>{L"five", L"six"}));
  const ShownChange& cut = shown.changes[1];
  EXPECT_EQ(cut.line, 7);
  EXPECT_EQ(cut.head, shown_cut_mark + std::wstring(shown_line_part, L'x'));
  EXPECT_EQ(cut.tail, std::wstring(shown_line_part, L'y') + shown_cut_mark);
  EXPECT_EQ(cut.after, (std::vector<std::wstring>{L"old"}));
  EXPECT_EQ(cut.match.start, static_cast<std::int64_t>(text.find("xold") + 1));
}

}  // namespace
}  // namespace corvasta
