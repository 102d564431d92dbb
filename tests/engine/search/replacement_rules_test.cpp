/*
 * Checks the rules file format from both sides: read_rules turns tab-separated lines into
 * ReplacementRule values or throws RulesFileError naming the line, and write_rules turns rules
 * back into that text. Hand-written tables pin down the parsing, the error messages and the
 * escaping, and a random round trip checks that read_rules gives back exactly what write_rules
 * wrote. Rules are compared through shown, so a failure prints one readable string rather than two
 * vectors.
 */
#include "engine/search/replacement_rules.h"

#include <gtest/gtest.h>

#include <random>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

// Letters follow the option column's own letters: x regex, w whole words, c match case, k keep
// case, then "-" when the rule is unticked. The row read from "a\tb\tk-x" therefore shows as
// "[a|b|xk-]", whatever order its letters came in.
std::string shown(const std::vector<ReplacementRule>& rules) {
  std::string out;
  for (const ReplacementRule& rule : rules) {
    out += "[" + test::narrow(rule.search) + "|" + test::narrow(rule.replacement) + "|";
    out += std::string(rule.regex ? "x" : "") + (rule.whole_words ? "w" : "") + (rule.match_case ? "c" : "") +
           (rule.keep_case ? "k" : "") + (rule.ticked ? "" : "-") + "]";
  }
  return out;
}

TEST(ReplacementRules, ReadsEachLineAsARule) {
  struct Row {
    std::string_view file;
    std::vector<ReplacementRule> rules;
  } rows[] = {
      // A spreadsheet's two columns: ticked, literal, ignoring case.
      {"color\thue\nsize\tlength\n", {{L"color", L"hue"}, {L"size", L"length"}}},
      {"a+\tb\txwck\n", {{L"a+", L"b", true, true, true, true, true}}},
      {"a\tb\tk-x\n", {{L"a", L"b", true, false, false, true, false}}},
      {"a\tb\t\n", {{L"a", L"b"}}},
      {"delete me\t\n", {{L"delete me", L""}}},
      {"\t\n", {{L"", L""}}},
      // The mark, CRLF, empty lines, no line end at the end.
      {"\xEF\xBB\xBF" "a\tb\r\n\r\n\nc\td", {{L"a", L"b"}, {L"c", L"d"}}},
      {"a\\tb\tline\\nbreak\\r\\\\\n", {{L"a\tb", L"line\nbreak\r\\"}}},
      // Other backslashes stay, a last one too.
      {"\\w+\\s\\\t\\1\\x\\\n", {{L"\\w+\\s\\", L"\\1\\x\\"}}},
      {"\\\\w\t\\\\\\t\n", {{L"\\w", L"\\\t"}}},
      {"Ärger\tFreude\nλόγος\tслово\n", {{L"Ärger", L"Freude"}, {L"λόγος", L"слово"}}},
      {"", {}},
      {"\xEF\xBB\xBF\r\n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file));
    // Comparing shown strings rather than vectors makes a mismatch print as text, and SCOPED_TRACE
    // names the file it came from.
    EXPECT_EQ(shown(read_rules(row.file)), shown(row.rules));
  }
}

TEST(ReplacementRules, NamesTheLineAndTheProblem) {
  struct Row {
    std::string_view file;
    std::string error;
  } rows[] = {
      {"a\tb\nonly one\n", "line 2: one column only: a rule is a search text, a tab and its replacement"},
      {"a\tb\tk\tz\n", "line 1: 4 columns: a rule has at most three (search, replacement, options)"},
      {"a\tb\tkq\n", "line 1: an unknown option letter 'q'"},
      {"a\tb\tK\n", "line 1: an unknown option letter 'K'"},
      {"a\tb\tx é\n", "line 1: an unknown option letter ' '"},
      {"a\tb\té\n", "line 1: an unknown option letter 'é'"},
      // Empty lines count.
      {"\r\n\na\t\xC3(\n", "line 3: bytes that are not UTF-8"},
      {"a\tb\r\n\xEF\xBB\xBF" "c\td\r\nx", "line 3: one column only: a rule is a search text, a tab and its replacement"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file));
    try {
      read_rules(row.file);
      // ADD_FAILURE rather than FAIL, so one row that reads without an error does not stop the
      // remaining rows.
      ADD_FAILURE() << "read without an error";
    } catch (const RulesFileError& error) {
      EXPECT_EQ(std::string(error.what()), row.error);
    }
  }
}

TEST(ReplacementRules, WritesTextsAsTypedWhereItCan) {
  const std::vector<ReplacementRule> rules = {
      {L"color", L"hue"},
      {L"(\\w+)-\\d", L"\\1", true, false, true, false, false},
      {L"a\tb\\", L"c\\\\nd\r\n", false, true, false, true, true},
      {L"\\t", L"\\\t", false, false, false, false, true},
  };
  // A ticked rule with no options gets no third column at all. Only a backslash that would
  // otherwise be read as an escape is doubled. The replacement c, two backslashes, n, d is written
  // with four backslashes, since each is followed by a backslash or an n. The \w, \d and \1 of the
  // second rule are written as typed.
  EXPECT_EQ(write_rules(rules),
            "color\thue\n"
            "(\\w+)-\\d\t\\1\txc-\n"
            "a\\tb\\\tc\\\\\\\\nd\\r\\n\twk\n"
            "\\\\t\t\\\\\\t\n");
}

// Any rules read back as they were written, whatever their texts hold.
TEST(ReplacementRules, ReadsBackWhatItWrites) {
  // Besides plain letters, the alphabet holds what the format gives meaning to: t, n and r, a
  // backslash with a doubled chance so that escape-like pairs form often, tab, line breaks and
  // NUL.
  const std::wstring alphabet = {L'a', L't', L'n', L'r', L'x', L'\\', L'\\', L'\t', L'\n', L'\r', L' ', L'-',
                                 L'Ä', L'ß', L'Ω', L'я', L'\0', static_cast<wchar_t>(0xFEFF),
                                 static_cast<wchar_t>(0x1F600)};
  std::mt19937 random(20240611);
  auto text = [&] {
    std::wstring out(std::uniform_int_distribution<std::size_t>(0, 8)(random), L' ');
    for (wchar_t& c : out) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return out;
  };
  auto flag = [&] { return std::bernoulli_distribution(0.5)(random); };
  for (int round = 0; round < 2000; ++round) {
    // Zero to four rules, so an empty list must also survive the round trip; texts of zero to
    // eight characters make empty searches and replacements occur too.
    std::vector<ReplacementRule> rules(std::uniform_int_distribution<std::size_t>(0, 4)(random));
    for (ReplacementRule& rule : rules)
      rule = {text(), text(), flag(), flag(), flag(), flag(), flag()};
    const std::string file = write_rules(rules);
    SCOPED_TRACE(file);
    ASSERT_EQ(read_rules(file), rules) << shown(rules);
  }
}

}  // namespace
}  // namespace corvasta
