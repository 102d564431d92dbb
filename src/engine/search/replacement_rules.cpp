/*
 * Reads and writes the rules file. read_rules cuts the bytes into lines and checks that each
 * non-empty line is UTF-8. rule_of splits a line at its tabs, undoes the backslash escapes of the
 * first two columns and sets options from the third. write_rules does the reverse with
 * append_escaped, and uses the same option_letters table and escape letters, so both directions
 * agree on what a letter and an escape mean.
 */
#include "engine/search/replacement_rules.h"

#include <cstdint>

#include "config/utf8_text.h"
#include "files/utf8_validation.h"

namespace corvasta {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr wchar_t byte_order_mark_character = 0xFEFF;

// The letter sets the bool member that option points to to set_means, so '-' clears ticked, while
// the other letters set their option.
struct OptionLetter {
  wchar_t letter;
  bool ReplacementRule::*option;
  bool set_means;  // the value the letter gives the option
};

// In the order write_rules writes them.
constexpr OptionLetter option_letters[] = {
    {L'x', &ReplacementRule::regex, true},       {L'w', &ReplacementRule::whole_words, true},
    {L'c', &ReplacementRule::match_case, true},  {L'k', &ReplacementRule::keep_case, true},
    {L'-', &ReplacementRule::ticked, false},
};

// Splits at every tab, so there is always at least one column, and a trailing tab adds an empty
// one: "a\tb\t" gives a, b and an empty options column that sets nothing.
std::vector<std::wstring_view> columns_of(std::wstring_view line) {
  std::vector<std::wstring_view> columns;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find(L'\t', start);
    columns.push_back(line.substr(start, tab == std::wstring_view::npos ? tab : tab - start));
    if (tab == std::wstring_view::npos) return columns;
    start = tab + 1;
  }
}

// 0 is the "no escape" answer that unescaped and append_escaped test for.
wchar_t escaped(wchar_t c) {
  switch (c) {
    case L't': return L'\t';
    case L'n': return L'\n';
    case L'r': return L'\r';
    case L'\\': return L'\\';
    default: return 0;
  }
}

// A backslash that escaped does not know, or one at the very end, is kept as typed: \w stays \w,
// while \\t gives a backslash and then t.
std::wstring unescaped(std::wstring_view column) {
  std::wstring out;
  out.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    wchar_t c = column[i];
    if (c == L'\\' && i + 1 < column.size()) {
      if (const wchar_t stands_for = escaped(column[i + 1])) {
        c = stands_for;
        ++i;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string quoted(wchar_t letter) {
  std::string out = "'";
  out += to_utf8(std::wstring_view(&letter, 1));
  return out + "'";
}

// With two columns the rule keeps the struct defaults: ticked and nothing else. A repeated option
// letter just sets its option again.
ReplacementRule rule_of(std::wstring_view line, std::size_t number) {
  const std::vector<std::wstring_view> columns = columns_of(line);
  if (columns.size() == 1)
    throw RulesFileError(number, "one column only: a rule is a search text, a tab and its replacement");
  if (columns.size() > 3)
    throw RulesFileError(number, std::to_string(columns.size()) +
                                     " columns: a rule has at most three (search, replacement, options)");
  ReplacementRule rule{.search = unescaped(columns[0]), .replacement = unescaped(columns[1])};
  if (columns.size() == 3) {
    for (const wchar_t letter : columns[2]) {
      const OptionLetter* known = nullptr;
      for (const OptionLetter& option : option_letters)
        if (option.letter == letter) known = &option;
      if (!known) throw RulesFileError(number, "an unknown option letter " + quoted(letter));
      rule.*known->option = known->set_means;
    }
  }
  return rule;
}

// Code points past U+10FFFF and surrogates have no UTF-8 form, so they become U+FFFD, one wchar_t
// at a time.
void append_character(std::string& out, wchar_t c) {
  const auto code_point = static_cast<std::uint32_t>(c);
  const bool unicode = code_point <= 0x10FFFF && !(code_point >= 0xD800 && code_point <= 0xDFFF);
  append_utf8(out, unicode ? code_point : 0xFFFD);
}

// A written field never holds a raw tab or line break, which would split a column or a line when
// the file is read back.
void append_escaped(std::string& out, std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (const wchar_t c = text[i]) {
      case L'\t': out += "\\t"; break;
      case L'\n': out += "\\n"; break;
      case L'\r': out += "\\r"; break;
      case L'\\': {
        // Doubled only before what would make an escape of it: a letter t, n or r, or
        // another backslash, written or about to be written ("\t" for a tab).
        const bool before_escape =
            i + 1 < text.size() && (escaped(text[i + 1]) || text[i + 1] == L'\t' || text[i + 1] == L'\n' ||
                                    text[i + 1] == L'\r');
        // For example, a backslash followed by the letter t is written \\t and read back as those
        // two characters, while \w is written as it is.
        out += before_escape ? "\\\\" : "\\";
        break;
      }
      default: append_character(out, c);
    }
  }
}

}  // namespace

RulesFileError::RulesFileError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}

// Every line is counted, empty ones too, so the error numbers match the file's lines. The last
// line needs no line feed, and UTF-8 is checked line by line so that the error can name the line.
std::vector<ReplacementRule> read_rules(std::string_view bytes) {
  if (bytes.starts_with(byte_order_mark)) bytes.remove_prefix(byte_order_mark.size());
  std::vector<ReplacementRule> rules;
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!is_valid_utf8(line)) throw RulesFileError(number, "bytes that are not UTF-8");
    rules.push_back(rule_of(from_utf8(line), number));
  }
  return rules;
}

// A letter is written exactly when its option differs from the struct default, in option_letters
// order, so a plain ticked literal rule takes two columns.
std::string write_rules(const std::vector<ReplacementRule>& rules) {
  std::string out;
  // Else a first search that begins with U+FEFF would be read as the mark and lost.
  if (!rules.empty() && rules.front().search.starts_with(byte_order_mark_character)) out += byte_order_mark;
  for (const ReplacementRule& rule : rules) {
    append_escaped(out, rule.search);
    out += '\t';
    append_escaped(out, rule.replacement);
    std::string options;
    for (const OptionLetter& option : option_letters)
      if (rule.*option.option == option.set_means) options += static_cast<char>(option.letter);
    if (!options.empty()) out += '\t' + options;
    out += '\n';
  }
  return out;
}

}  // namespace corvasta
