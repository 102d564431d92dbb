// A list of rules walked in one pass against a plain scan written here: at each place, every
// ticked rule in list order is tried anchored there, the first that matches is taken, and
// the scan goes on after it (never an empty match right after an empty one at the same
// place).
#include "engine/search/rule_list_walk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "config/app_settings.h"
#include "support/recording_sinks.h"
#include "support/search_specs.h"

namespace corvasta {
namespace {

using Found = std::tuple<std::size_t, std::int64_t, std::int64_t>;  // row, start, end

// Builds a rule with an empty replacement, since only where matches fall is checked. Fields not
// named, ticked among them, keep their defaults, and match case is on unless asked otherwise.
ReplacementRule rule(const std::wstring& search, bool regex = false, bool match_case = true, bool words = false) {
  return ReplacementRule{.search = search, .replacement = L"", .regex = regex, .whole_words = words,
                         .match_case = match_case};
}

// Records each match the real walk reports by the row its rule had in the given list, read through
// walk.rules(). In the unticked-rule case, the match of "b" is still reported as row 1.
std::vector<Found> walked(const std::wstring& text, const std::vector<ReplacementRule>& rules) {
  const RuleListWalk walk(test::utf8_spec(L"", L""), settings().flags, rules);
  test::TestContext context;
  std::vector<Found> found;
  walk.run(text.data(), static_cast<std::int64_t>(text.size()), context,
           [&](std::size_t index, const auto&, std::int64_t start, std::int64_t end) {
             found.emplace_back(walk.rules()[index].row, start, end);
           });
  return found;
}

// The reference scan borrows the walk only for its compiled expressions and flags, so both sides
// search with the same regexes and differ only in how they step through the text.
std::vector<Found> scanned(const std::wstring& text, const std::vector<ReplacementRule>& rules) {
  namespace rc = boost::regex_constants;
  const RuleListWalk walk(test::utf8_spec(L"", L""), settings().flags, rules);
  const wchar_t* const begin = text.data();
  const wchar_t* const end = begin + text.size();
  std::vector<Found> found;
  bool after_empty = false;
  // Runs up to the text's size inclusive, so an empty match at the very end is found, as "x*"
  // gives (2, 2) in "ab".
  for (std::int64_t at = 0; at <= static_cast<std::int64_t>(text.size());) {
    bool taken = false;
    for (const RuleListWalk::Compiled& compiled : walk.rules()) {
      boost::match_results<const wchar_t*> match;
      // match_continuous anchors each try at the position at, while passing begin as the base lets
      // ^, \b and look-behinds see the text before it.
      MatchFlags flags = compiled.flags | rc::match_continuous;
      // Traced through "ab" with rules b then x*: at 0, x* matches empty, so at stays 0 and
      // after_empty is set. The retry forbids empty matches, nothing matches, and the scan moves
      // to 1, where b takes (1, 2). Without the flag the scan would repeat at 0 forever.
      if (after_empty) flags |= rc::match_not_null;
      if (!boost::regex_search(begin + at, end, match, compiled.expression.regex(), flags, begin)) continue;
      const std::int64_t match_end = match[0].second - begin;
      found.emplace_back(compiled.row, at, match_end);
      after_empty = match_end == at;
      at = match_end;
      taken = true;
      // Stopping at the first match makes list order the tie-break at one place, whatever the
      // lengths.
      break;
    }
    if (!taken) {
      ++at;
      after_empty = false;
    }
  }
  return found;
}

TEST(RuleListWalk, TakesTheLeftmostMatchAndTheHigherRuleAtOnePlace) {
  const struct {
    const char* what;
    std::wstring text;
    std::vector<ReplacementRule> rules;
    std::vector<Found> found;
  } cases[] = {
      {"a swap", L"left right left", {rule(L"left"), rule(L"right")}, {{0, 0, 4}, {1, 5, 10}, {0, 11, 15}}},
      {"the higher rule wins at one place", L"abcd", {rule(L"ab"), rule(L"abc")}, {{0, 0, 2}}},
      {"the order decides, not the length", L"abcd", {rule(L"abc"), rule(L"ab")}, {{0, 0, 3}}},
      {"leftmost before higher", L"xab", {rule(L"ab"), rule(L"xa")}, {{1, 0, 2}}},
      {"a match is not searched again", L"aaa", {rule(L"aa"), rule(L"a")}, {{0, 0, 2}, {1, 2, 3}}},
      {"each rule's own case", L"Cat cat", {rule(L"cat"), rule(L"CAT", false, false)}, {{1, 0, 3}, {0, 4, 7}}},
      {"whole words", L"cat concat", {rule(L"cat", false, true, true)}, {{0, 0, 3}}},
      // At 1 the higher rule's "b" comes before the empty match there.
      {"an empty-match rule", L"ab", {rule(L"b"), rule(L"x*", true)}, {{1, 0, 0}, {0, 1, 2}, {1, 2, 2}}},
      {"an unticked rule takes no part", L"ab",
       {ReplacementRule{.search = L"a", .replacement = L"", .ticked = false}, rule(L"b")}, {{1, 1, 2}}},
  };
  // Checking the hand-written answers against both the walk and the scan also vouches for the
  // scan, which the random test then takes as the reference.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walked(c.text, c.rules), c.found);
    EXPECT_EQ(scanned(c.text, c.rules), c.found);
  }
}

// Random lists over a small alphabet, literal and regular-expression rules with empty
// matches, anchors and look-behinds among them, against the plain scan.
TEST(RuleListWalk, AgreesWithThePlainScan) {
  std::mt19937 random(20261214);
  const std::vector<std::wstring> patterns = {L"a", L"ab", L"ba", L"b+", L"a*", L"^a", L"b$", L"(?<=a)b",
                                              L"\\bab", L"x?", L"aab", L"[ab]{2}", L"$", L"ab|a"};
  for (int round = 0; round < 3000; ++round) {
    std::wstring text;
    for (int i = std::uniform_int_distribution<int>(0, 12)(random); i > 0; --i)
      text += L"ab \n"[std::uniform_int_distribution<int>(0, 3)(random)];
    std::vector<ReplacementRule> rules;
    for (int i = std::uniform_int_distribution<int>(1, 4)(random); i > 0; --i) {
      const std::wstring& pattern = patterns[std::uniform_int_distribution<std::size_t>(0, patterns.size() - 1)(random)];
      // Two rules in three are regular expressions; the rest use the same pattern as literal text,
      // so "a*" then matches only an a followed by a star.
      const bool regex = std::uniform_int_distribution<int>(0, 2)(random) != 0;
      // Match case is drawn at random, and whole words stay off.
      rules.push_back(rule(pattern, regex, std::uniform_int_distribution<int>(0, 1)(random) == 0));
    }
    SCOPED_TRACE(testing::PrintToString(text) + " rules " + std::to_string(round));
    ASSERT_EQ(walked(text, rules), scanned(text, rules));
  }
}

TEST(RuleListWalk, ARuleThatDoesNotCompileNamesItsRow) {
  try {
    RuleListWalk walk(test::utf8_spec(L"", L""), settings().flags, {rule(L"fine"), rule(L"(", true)});
    FAIL() << "compiled";
  } catch (const RuleCompileError& error) {
    // Rows count from zero: the second rule, the unbalanced "(", is row 1.
    EXPECT_EQ(error.row, 1u);
  }
}

}  // namespace
}  // namespace corvasta
