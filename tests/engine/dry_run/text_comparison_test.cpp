/*
 * Tests compare_texts, which gives the spans where two texts differ, and show_differences, which
 * turns those spans into numbered changes with context lines. apply rebuilds the new text from the
 * old text and the spans, and changes pairs each span's old text with its new text. With these
 * helpers the tests check spans by the text they cover, not by raw positions. Spans are expected
 * in increasing order of old position, without overlap.
 */
#include "engine/dry_run/text_comparison.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace corvasta {
namespace {

// Copies old text between spans and new text inside them. The check fails if a span starts before
// the previous one ended. For old "a\nb", new "a\nc" and a span of old [2,3) and new [2,3), the
// result is "a\n" + "c" + "".
std::wstring apply(std::wstring_view old_text, std::wstring_view new_text, const std::vector<ChangedSpan>& spans) {
  std::wstring result;
  std::int64_t at = 0;
  for (const ChangedSpan& span : spans) {
    EXPECT_LE(at, span.old_begin);
    result += old_text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(span.old_begin - at));
    result += new_text.substr(static_cast<std::size_t>(span.new_begin),
                              static_cast<std::size_t>(span.new_end - span.new_begin));
    at = span.old_end;
  }
  return result + std::wstring(old_text.substr(static_cast<std::size_t>(at)));
}

// What each change shows: the old text it replaces and the new.
std::vector<std::pair<std::wstring, std::wstring>> changes(std::wstring_view old_text, std::wstring_view new_text) {
  std::vector<std::pair<std::wstring, std::wstring>> shown;
  for (const ChangedSpan& span : compare_texts(old_text, new_text))
    shown.emplace_back(old_text.substr(static_cast<std::size_t>(span.old_begin),
                                       static_cast<std::size_t>(span.old_end - span.old_begin)),
                       new_text.substr(static_cast<std::size_t>(span.new_begin),
                                       static_cast<std::size_t>(span.new_end - span.new_begin)));
  return shown;
}

using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

// Rows show a change narrowed within its line to the differing part ("colour" to "hue"). Two
// changed neighbouring lines give two spans. An added or removed line gives a span that includes
// its line break.
TEST(CompareTexts, NarrowsEachChangeToWhatDiffers) {
  struct Row {
    const char* what;
    std::wstring old_text, new_text;
    Pairs expected;
  } rows[] = {
      {"equal", L"a\nb\n", L"a\nb\n", {}},
      {"both empty", L"", L"", {}},
      {"a word on one line", L"colour one\n", L"hue one\n", {{L"colour", L"hue"}}},
      {"changes on two lines apart", L"colour\nx\ny\ncolour\n", L"hue\nx\ny\nhue\n", {{L"colour", L"hue"}, {L"colour", L"hue"}}},
      {"lines next to each other", L"a1\nb1\n", L"a2\nb2\n", {{L"1", L"2"}, {L"1", L"2"}}},
      {"a line added", L"a\nc\n", L"a\nb\nc\n", {{L"", L"b\n"}}},
      {"a line removed", L"a\nb\nc\n", L"a\nc\n", {{L"b\n", L""}}},
      {"no line break at the end", L"a\nb", L"a\nc", {{L"b", L"c"}}},
      {"a line break added at the end", L"a", L"a\n", {{L"", L"\n"}}},
      {"CR LF kept", L"x\r\ny\r\n", L"x\r\nz\r\n", {{L"y", L"z"}}},
      {"from nothing", L"", L"new\n", {{L"", L"new\n"}}},
      {"to nothing", L"old\n", L"", {{L"old\n", L""}}},
      {"one line becomes two", L"a b\nz\n", L"a\nb\nz\n", {{L" ", L"\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(changes(row.old_text, row.new_text), row.expected);
  }
}

// Whatever the texts, the spans turn the old one into the new one.
TEST(CompareTexts, SpansRebuildTheNewTextFromTheOld) {
  // The fixed seed makes every run see the same 300 rounds, so the round number from SCOPED_TRACE
  // points at a case that can be repeated.
  std::mt19937 random(7);
  // "\n" appears twice and "\r\n" once, so texts hold many short lines, some with CR LF.
  const std::vector<std::wstring> words = {L"a", L"b", L"colour", L"hue", L"\n", L"\n", L"\r\n", L" "};
  const auto text = [&](std::size_t length) {
    std::wstring made;
    for (std::size_t i = 0; i < length; ++i) made += words[random() % words.size()];
    return made;
  };
  for (int round = 0; round < 300; ++round) {
    const std::wstring old_text = text(random() % 40);
    std::wstring new_text = old_text;
    // Up to three edits, each replacing up to four characters at a random place with up to two
    // words. std::wstring::replace clamps a count that runs past the end.
    for (int edit = static_cast<int>(random() % 4); edit > 0 && !new_text.empty(); --edit) {
      const std::size_t at = random() % new_text.size();
      new_text.replace(at, random() % 5, text(random() % 3));
    }
    // Every tenth round gets a new text with no link to the old one.
    if (round % 10 == 0) new_text = text(random() % 40);  // unrelated
    SCOPED_TRACE(round);
    EXPECT_EQ(apply(old_text, new_text, compare_texts(old_text, new_text)), new_text);
  }
}

// Two unrelated long texts give one change at once instead of a long search.
TEST(CompareTexts, UnrelatedLongTextsAreOneChange) {
  // Every old line starts with "old " and every new line with "new ", so the texts share no line.
  // A single span covering both whole texts is the only answer expected.
  std::wstring old_text, new_text;
  for (int i = 0; i < 50000; ++i) old_text += L"old " + std::to_wstring(i) + L"\n";
  for (int i = 0; i < 40000; ++i) new_text += L"new " + std::to_wstring(i) + L"\n";
  const std::vector<ChangedSpan> spans = compare_texts(old_text, new_text);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(apply(old_text, new_text, spans), new_text);
}

// The lines shown around each change carry their numbers in the old text and in the new.
TEST(ShowDifferences, NumbersLinesOldAndNew) {
  const std::wstring old_text = L"1\n2\n3\ncolour\n5\n6\n";
  const std::wstring new_text = L"0\n1\n2\n3\nhue\n5\n6\n";
  const ShownChanges shown = show_differences(old_text, new_text, compare_texts(old_text, new_text), 10);
  ASSERT_EQ(shown.changes.size(), 2u);
  EXPECT_EQ(shown.changes[0].replacement, L"0\n");
  const ShownChange& second = shown.changes[1];
  EXPECT_EQ(second.line, 4);
  EXPECT_EQ(second.new_line, 5);
  EXPECT_EQ(second.matched, L"colour");
  EXPECT_EQ(second.replacement, L"hue");
  EXPECT_EQ(second.before, (std::vector<std::wstring>{L"2", L"3"}));
  EXPECT_EQ(second.after, (std::vector<std::wstring>{L"5", L"6"}));
  // With a limit of 1, only the inserted "0" is shown and the "colour" change is counted in
  // not_shown.
  EXPECT_EQ(show_differences(old_text, new_text, compare_texts(old_text, new_text), 1).not_shown, 1u);
}

}  // namespace
}  // namespace corvasta
