// The one setup of a run that every front end goes through: the problems it finds (with
// their field and position), the search it builds from the mode and option words, the
// files it gathers, and the commands it makes over them.

#include <gtest/gtest.h>

#include <memory>

#include "config/app_settings.h"
#include "engine/dry_run/preview_command.h"
#include "engine/undo/replace_command.h"
#include "engine/setup/run_setup.h"
#include "engine/undo/undo_store.h"
#include "files/encodings.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Fills in everything but the search: replacement x, the default option word, and an include
// filter of * so that the filters raise no problem unless a case sets them.
RunDescription run_of(std::wstring search, std::uint32_t modes = 0) {
  RunDescription run;
  run.search = std::move(search);
  run.replacement = L"x";
  run.modes = modes;
  run.option_flags = default_option_flags;
  run.include_filter = L"*";
  return run;
}

struct ProblemCase {
  const char* name;
  RunDescription run;
  // When empty, check() must find nothing, and title and position are then not compared.
  std::optional<RunField> field;  // nothing: no problem
  std::wstring title;
  std::optional<std::ptrdiff_t> position;
};

class RunSetupProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(RunSetupProblems, FindsTheFirstProblemWithItsFieldAndPosition) {
  const ProblemCase& c = GetParam();
  const std::optional<RunProblem> problem = RunSetup(c.run).check();
  // check() reports one problem only, the first found; if one turns up where none is expected, its
  // text is printed.
  ASSERT_EQ(problem.has_value(), c.field.has_value()) << (problem ? test::narrow(problem->text) : "");
  if (!problem) return;
  EXPECT_EQ(problem->field, *c.field);
  EXPECT_EQ(problem->title, c.title);
  EXPECT_FALSE(problem->text.empty());
  EXPECT_EQ(problem->position, c.position);
}

// The option word is set together with the replacement, because the format bits decide how the
// replacement is read.
RunDescription with_replacement(RunDescription run, std::wstring replacement, std::uint32_t option_flags) {
  run.replacement = std::move(replacement);
  run.option_flags = option_flags;
  return run;
}

RunDescription with_filters(RunDescription run, std::wstring include, std::wstring exclude,
                            std::uint32_t option_flags = default_option_flags) {
  run.include_filter = std::move(include);
  run.exclude_filter = std::move(exclude);
  run.option_flags = option_flags;
  return run;
}

// Default word with format_perl cleared and syntax_perl set; under it the 1200 opening parentheses
// of nested_format are rejected, reported at position 1000.
const std::uint32_t extended_format = (default_option_flags & ~option_bit::format_perl) | option_bit::syntax_perl;
// With filename_regex, filters are compiled as expressions, so x( fails at position 2, the end of
// its text.
const std::uint32_t filter_regex = default_option_flags | option_bit::filename_regex;

INSTANTIATE_TEST_SUITE_P(
    Cases, RunSetupProblems,
    ::testing::Values(
        ProblemCase{"plain", run_of(L"colou?r", mode_bit::regex), std::nullopt, L"", std::nullopt},
        // A literal search is never compiled as an expression, so its brackets are text.
        ProblemCase{"literal_brackets", run_of(L"a(b"), std::nullopt, L"", std::nullopt},
        ProblemCase{"bad_expression", run_of(L"ab(c", mode_bit::regex), RunField::search,
                    L"Please correct the regular expression", 4},
        ProblemCase{"nested_format", with_replacement(run_of(L"a"), std::wstring(1200, L'('), extended_format),
                    RunField::replacement, L"Please correct the replacement format", 1000},
        ProblemCase{"wildcard_characters", with_filters(run_of(L"a"), L"*.txt", L"a|b"), RunField::exclude_filter,
                    L"These characters are invalid in wildcards", std::nullopt},
        ProblemCase{"filter_expression", with_filters(run_of(L"a"), L"x(", L"", filter_regex),
                    RunField::include_filter, L"Please correct the wildcard regular expression", 2},
        // The search is checked before the filters.
        ProblemCase{"search_first", with_filters(run_of(L"(", mode_bit::regex), L"a|b", L""), RunField::search,
                    L"Please correct the regular expression", 1}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

// Pattern and replacement pass through unchanged. Regex plus match_case make both
// MakeSyntaxOptions arguments true, literal_replacement becomes format_literal, and whole_words is
// kept as its own field.
TEST(RunSetup, BuildsTheSearchFromTheModeAndOptionWords) {
  RunDescription run = run_of(L"f(o)o", mode_bit::regex | mode_bit::match_case | mode_bit::whole_words |
                                            mode_bit::dot_matches_newline | mode_bit::literal_replacement);
  // The spec holds the resolved form of this name, not the text given.
  run.encoding = L"UTF-8";
  const SearchSpec spec = RunSetup(run).search_spec();
  EXPECT_EQ(spec.pattern, L"f(o)o");
  EXPECT_EQ(spec.replacement, L"x");
  EXPECT_EQ(spec.encoding, resolve_encoding_name(L"UTF-8"));
  EXPECT_EQ(spec.syntax_options, MakeSyntaxOptions(true, true, default_option_flags));
  EXPECT_EQ(spec.match_flags, MakeMatchFlags(false, true));
  EXPECT_EQ(spec.format_flags, boost::regex_constants::format_literal);
  EXPECT_TRUE(spec.whole_words);

  // No encoding named: the locale's own, as the encoding list shows it first.
  const SearchSpec plain = RunSetup(run_of(L"foo")).search_spec();
  EXPECT_EQ(plain.encoding, resolve_encoding_name(first_encoding_starting_with(locale_encoding_text())));
  EXPECT_EQ(plain.syntax_options, MakeSyntaxOptions(false, false, default_option_flags));
  EXPECT_FALSE(plain.whole_words);
}

// Three files in a fresh folder: a.txt and b.log hold the search text and c.txt does not. The
// process-wide flags are reset before and after each test, because one test rewrites them while a
// run is under way.
class RunSetupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    settings().flags = default_option_flags;
    write_file(dir / "a.txt", "fooBar42 one\n");
    write_file(dir / "b.log", "fooBar42 two\n");
    write_file(dir / "c.txt", "nothing\n");
  }
  void TearDown() override { settings().flags = default_option_flags; }

  // A literal search for fooBar42 as UTF-8 over the fixture's folder, with the given filters.
  RunDescription run(std::wstring include, std::wstring exclude = L"") {
    RunDescription description = run_of(L"fooBar42");
    description.encoding = L"UTF-8";
    description.include_filter = std::move(include);
    description.exclude_filter = std::move(exclude);
    description.folders = {dir.wide()};
    return description;
  }

  TempDir dir;
  test::RecordingLog log;
  test::TestContext context;
};

TEST_F(RunSetupFiles, GathersThroughTheFiltersAndRunsOverWhatItGathered) {
  // The include filter takes all three files, and the exclude c* drops c.txt, leaving a.txt then
  // b.log.
  RunSetup setup(run(L"*.txt *.log", L"c*"));
  ASSERT_EQ(setup.gather(context), RunSetup::Gathered::files);
  EXPECT_EQ(setup.paths(), (std::vector<std::wstring>{dir.wide("a.txt"), dir.wide("b.log")}));

  UndoStore store;
  // c.txt keeps its text because it was never gathered, not because it lacks a match.
  EXPECT_TRUE(store.Run(setup.replace_command()));
  EXPECT_EQ(read_file(dir / "a.txt"), "x one\n");
  EXPECT_EQ(read_file(dir / "b.log"), "x two\n");
  EXPECT_EQ(read_file(dir / "c.txt"), "nothing\n");
  // The report names the filters the files passed.
  EXPECT_NE(log.text.find(L"*.txt *.log"), std::wstring::npos);
  // Removes the undo files this run left.
  store.DeleteUndoFiles();
}

TEST_F(RunSetupFiles, TheDryRunChangesNothing) {
  RunSetup setup(run(L"*.txt"));
  ASSERT_EQ(setup.gather(context), RunSetup::Gathered::files);
  // Records each file path and each added line; the added line arrives with its + sign.
  struct : DiffSink {
    void File(const std::wstring& path) override { diff += path + L"\n"; }
    void Line(DiffLineKind kind, std::wstring_view text) override {
      if (kind == DiffLineKind::added) diff += std::wstring(text) + L"\n";
    }
    std::wstring diff;
  } diffs;
  // The preview command is executed directly, not through an UndoStore, and a.txt stays as it was.
  EXPECT_TRUE(setup.preview_command(diffs)->Execute(context));
  EXPECT_EQ(diffs.diff, dir.wide("a.txt") + L"\n+x one\n");
  EXPECT_EQ(read_file(dir / "a.txt"), "fooBar42 one\n");
}

TEST_F(RunSetupFiles, TellsAnEmptySetAndACancelFromASetOfFiles) {
  // Nothing matches *.md, so gather reports none_matched rather than files with an empty list.
  RunSetup none(run(L"*.md"));
  EXPECT_EQ(none.gather(context), RunSetup::Gathered::none_matched);
  EXPECT_TRUE(none.paths().empty());

  // When gather checks the context, the hook sets cancel, so gather reports cancelled instead of a
  // file set.
  context.on_check = [](test::TestContext& c) { c.cancel = true; };
  RunSetup cancelled(run(L"*"));
  EXPECT_EQ(cancelled.gather(context), RunSetup::Gathered::cancelled);
}

// What a run does comes from its RunDescription alone: the option word in the process-wide
// settings, changed while the run gathers and replaces, changes neither the filter syntax,
// nor the search, nor which files the report lists.
TEST_F(RunSetupFiles, TheRunFollowsItsDescriptionWhateverTheSettingsSayMeanwhile) {
  // d.txt holds two matches on one line, so every match must be replaced, not only the first.
  write_file(dir / "d.txt", "fooBar42 and fooBar42\n");
  RunDescription description = run(L"*.txt");
  description.search = L"fooBar4[0-9]";
  description.modes = mode_bit::regex | mode_bit::match_case;
  // quiet_unchanged is cleared here, so files without a match still appear in the report.
  description.option_flags = (default_option_flags & ~option_bit::quiet_unchanged);
  // Basic syntax, quiet_unchanged and filename_regex: under these, the search, the *.txt filter
  // and the report would all come out differently.
  const std::uint32_t other_settings =
      (default_option_flags & ~option_bit::syntax_mask) | option_bit::syntax_basic | option_bit::quiet_unchanged |
      option_bit::filename_regex;
  // Each check of the context overwrites the global flags in the middle of the run.
  context.on_check = [&](test::TestContext&) { settings().flags = other_settings; };

  RunSetup setup(description);
  ASSERT_EQ(setup.gather(context), RunSetup::Gathered::files);
  // c.txt is gathered although it has no match, since *.txt stays a wildcard despite
  // filename_regex in the changed settings.
  EXPECT_EQ(setup.paths(), (std::vector<std::wstring>{dir.wide("a.txt"), dir.wide("c.txt"), dir.wide("d.txt")}));
  // Confirms the hook really ran, so the checks that follow test something.
  ASSERT_EQ(settings().flags, other_settings);
  UndoStore store;
  EXPECT_TRUE(store.Run(setup.replace_command()));
  EXPECT_EQ(read_file(dir / "a.txt"), "x one\n");
  EXPECT_EQ(read_file(dir / "d.txt"), "x and x\n");
  // Files without a match are reported, as the RunDescription's option word says.
  EXPECT_NE(log.text.find(dir.wide("c.txt") + L": 0 replacements made"), std::wstring::npos) << test::narrow(log.text);
  store.DeleteUndoFiles();
}

}  // namespace
}  // namespace corvasta
