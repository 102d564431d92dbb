// Test Find and Test Replace over a stand-in for the Test pane that keeps its text the way
// the pane does: one mark (LF) per line break, shown to the commands with the literal line
// break of the options.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "engine/test_pane/test_find_command.h"
#include "engine/test_pane/test_replace_command.h"
#include "engine/undo/undo_store.h"
#include "support/recording_sinks.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

// Text offsets seen by the commands exceed control positions by the line breaks before them when
// crlf is set, and this class converts between the two. The constructor publishes it as the Test
// pane, and the destructor withdraws it.
class FakeTestPane : public TestPaneAccess {
 public:
  FakeTestPane(std::wstring text, bool crlf) : control(std::move(text)), crlf(crlf) { publish_test_pane(this); }
  ~FakeTestPane() override { publish_test_pane(nullptr); }

  bool LoadFile(const std::wstring&, const std::wstring&) override { return false; }
  void Reload() override {}
  std::wstring GetText() override {
    if (!crlf) return control;
    std::wstring text;
    for (wchar_t c : control) text += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
    return text;
  }
  std::int64_t GetTextLength() override { return static_cast<std::int64_t>(GetText().size()); }
  // Subtracts the LFs that come before each offset in the shown text. In a\r\nb, offset 3 (before
  // b) has one LF before it and becomes control position 2.
  void ToControlPositions(std::int64_t& start, std::int64_t& end, const std::wstring& text) override {
    if (!crlf) return;
    start -= breaks_before(text, start);
    end -= breaks_before(text, end);
  }
  void SetSelection(std::int64_t start, std::int64_t end) override {
    // A negative end selects up to the end of the control text.
    selection = {start, end < 0 ? static_cast<std::int64_t>(control.size()) : end};
  }
  void GetSelection(std::int64_t& start, std::int64_t& end) override {
    // The reverse of ToControlPositions: each end gains the number of LFs before it in the control
    // text.
    start = selection.first + (crlf ? breaks_before(control, selection.first) : 0);
    end = selection.second + (crlf ? breaks_before(control, selection.second) : 0);
  }
  void ReplaceSelection(const std::wstring& text) override {
    // Keeps the text as it was before each edit, so the size of undo counts the edits the commands
    // made.
    undo.push_back(control);
    std::wstring marks;
    // Drops the CR of each CR LF pair to get back one mark per break; a lone CR is kept.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) marks += text[i];
    const auto from = static_cast<std::size_t>(selection.first);
    control.replace(from, static_cast<std::size_t>(selection.second) - from, marks);
  }
  void Activate() override { ++activations; }

  // The selected control text.
  std::wstring selected() const {
    return control.substr(static_cast<std::size_t>(selection.first),
                          static_cast<std::size_t>(selection.second - selection.first));
  }

  std::wstring control;
  bool crlf;
  std::pair<std::int64_t, std::int64_t> selection{0, 0};
  std::vector<std::wstring> undo;
  int activations = 0;

 private:
  // Stops at the end of text, so an offset past it counts every break.
  static std::int64_t breaks_before(const std::wstring& text, std::int64_t offset) {
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < offset && i < static_cast<std::int64_t>(text.size()); ++i) count += text[i] == L'\n';
    return count;
  }
};

// The base spec the tests vary: an expression search with the default option word and whole_words
// unset.
SearchSpec regex_spec(const std::wstring& pattern, const std::wstring& replacement = {}) {
  SearchSpec spec;
  spec.pattern = pattern;
  spec.replacement = replacement;
  spec.syntax_options = MakeSyntaxOptions(true, true, default_option_flags);
  spec.match_flags = MakeMatchFlags(false, false);
  spec.format_flags = MakeFormatFlags(false, default_option_flags);
  return spec;
}

class TestCommands : public ::testing::Test {
 protected:
  test::RecordingLog log;
  test::TestContext context;

  // texts is cleared first, so it holds only this find's subexpressions. Both commands go through
  // the global undo_store().
  bool find(const SearchSpec& spec) {
    texts.clear();
    return undo_store().Run(std::make_unique<TestFindCommand>(spec, texts));
  }
  bool replace(const SearchSpec& spec) { return undo_store().Run(std::make_unique<TestReplaceCommand>(spec)); }
  std::vector<std::wstring> texts;
};

struct FindCase {
  const char* name;
  std::wstring text;  // control text, LF per line break
  bool crlf;
  std::wstring pattern;
  std::int64_t caret;  // control position of an empty selection
  bool found;
  std::pair<std::int64_t, std::int64_t> selection;  // control positions afterwards
};

TEST_F(TestCommands, FindSelectsTheNextMatchAfterTheSelection) {
  // Each row starts from an empty selection at caret. A match becomes the selection; with none,
  // the selection stays put. Positions are control positions even with CR LF: in the last row, b
  // sits at text offset 7 and control position 5.
  const FindCase cases[] = {
      {"the next match after the caret", L"cat hat cat", false, L"cat", 1, true, {8, 11}},
      {"after the last match: around to the first", L"cat hat cat", false, L"cat", 11, true, {0, 3}},
      {"at the start: found at the start", L"cat hat", false, L"cat", 0, true, {0, 3}},
      {"at the start, nothing: no second search", L"cat hat", false, L"dog", 0, false, {0, 0}},
      {"^ at a line start where the caret stands: the next line", L"ab\ncd\nef", false, L"^\\w", 3, true, {6, 7}},
      {"^ with CR LF: the next line", L"ab\ncd\nef", true, L"^\\w", 3, true, {6, 7}},
      {"^ after the last line start: the start of the text", L"ab\ncd\nef", false, L"^a", 7, true, {0, 1}},
      {"\\< at a word start where the caret stands: the next word", L"one two three", false, L"\\<t\\w*", 4, true,
       {8, 13}},
      {"\\< around to the first word", L"two one", false, L"\\<t\\w*", 4, true, {0, 3}},
      {"CR LF in the expression: three control positions", L"a\nb", true, L"a\\r\\nb", 0, true, {0, 3}},
      {"LF only: the same expression finds nothing", L"a\nb", false, L"a\\r\\nb", 0, false, {0, 0}},
      {"a match on the third line with CR LF", L"x\ny\nabc", true, L"b", 0, true, {5, 6}},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTestPane pane(c.text, c.crlf);
    pane.selection = {c.caret, c.caret};
    EXPECT_EQ(find(regex_spec(c.pattern)), c.found);
    EXPECT_EQ(pane.selection, (c.found ? c.selection : std::pair<std::int64_t, std::int64_t>{c.caret, c.caret}));
    // The pane is activated once per find, found or not.
    EXPECT_EQ(pane.activations, 1);
  }
}

TEST_F(TestCommands, FindCollectsEverySubexpression) {
  FakeTestPane pane(L"b", false);
  // For (a)|(b) on b: the whole match, an empty text for the unmatched first group, then b.
  ASSERT_TRUE(find(regex_spec(L"(a)|(b)")));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"b", L"", L"b"}));

  FakeTestPane lines(L"x\ny", true);
  ASSERT_TRUE(find(regex_spec(L"x(\\r\\n)y")));
  // Subexpressions come from the CR LF text the pane shows, not from the control text.
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"x\r\ny", L"\r\n"}));
}

TEST_F(TestCommands, FindUsesTheSearchAsReplaceAllBuildsIt) {
  FakeTestPane pane(L"cats cat", false);
  SearchSpec whole = regex_spec(L"cat");
  // With whole_words, the cat inside cats is skipped, and the word at 5 to 8 is selected.
  whole.whole_words = true;
  ASSERT_TRUE(find(whole));
  EXPECT_EQ(pane.selection, (std::pair<std::int64_t, std::int64_t>{5, 8}));

  SearchSpec literal = regex_spec(L"a.");
  // A false first argument makes the pattern literal, so a. skips ab and matches only the a. at 3.
  literal.syntax_options = MakeSyntaxOptions(false, true, default_option_flags);
  pane.control = L"ab a.";
  pane.selection = {0, 0};
  ASSERT_TRUE(find(literal));
  EXPECT_EQ(pane.selected(), L"a.");

  // An invalid expression throws boost::regex_error out through undo_store().Run to the caller.
  EXPECT_THROW(find(regex_spec(L"(")), boost::regex_error);
}

TEST_F(TestCommands, ReplaceIsOneEditOfTheWholeText) {
  struct Case {
    const char* name;
    std::wstring text;
    bool crlf;
    SearchSpec spec;
    std::wstring result;
  } cases[] = {
      {"Perl format", L"cat hat", false, regex_spec(L"(c|h)at", L"$1og"), L"cog hog"},
      {"literal replacement", L"cat", false,
       [] {
         SearchSpec spec = regex_spec(L"(c)at", L"$1!");
         spec.format_flags = rc::format_literal;
         return spec;
       }(),
       L"$1!"},
      {"lines joined with CR LF", L"a\nb\nc", true, regex_spec(L"\\r\\n", L"+"), L"a+b+c"},
      {"a line break put in", L"a b", true, regex_spec(L" ", L"\\r\\n"), L"a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTestPane pane(c.text, c.crlf);
    // The selection at 1 does not narrow the replacement, which covers the whole text and ends
    // with an empty selection at 0.
    pane.selection = {1, 1};
    EXPECT_TRUE(replace(c.spec));
    EXPECT_EQ(pane.control, c.result);
    EXPECT_EQ(pane.undo, std::vector<std::wstring>{c.text});  // one edit, undone in one step
    EXPECT_EQ(pane.selection, (std::pair<std::int64_t, std::int64_t>{0, 0}));
  }
}

TEST_F(TestCommands, ReplaceWithoutAMatchChangesNothing) {
  FakeTestPane pane(L"cat", false);
  pane.selection = {1, 2};
  // Without a match, Replace returns false, makes no edit and leaves the selection as it was.
  EXPECT_FALSE(replace(regex_spec(L"dog", L"x")));
  EXPECT_EQ(pane.control, L"cat");
  EXPECT_TRUE(pane.undo.empty());
  EXPECT_EQ(pane.selection, (std::pair<std::int64_t, std::int64_t>{1, 2}));
}

TEST_F(TestCommands, NeverWriteToTheLogNorKeptForUndo) {
  FakeTestPane pane(L"cat", false);
  EXPECT_TRUE(find(regex_spec(L"cat")));
  EXPECT_TRUE(replace(regex_spec(L"cat", L"dog")));
  EXPECT_TRUE(log.text.empty());
  // Both commands ran through undo_store(), yet it keeps no step for them, and the context is not
  // left busy.
  EXPECT_EQ(undo_store().undo_count(), 0u);
  EXPECT_FALSE(context.busy);
}

}  // namespace
}  // namespace corvasta
