#pragma once
// The flag words that describe a search, and the compiled search expression.
// Flag values are Boost.Regex's own; the option word (AppSettings::flags) and the Replace
// form's mode word (AppSettings::modes) are turned into them here, and nowhere else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/regex_types.h"

namespace corvasta {

// Syntax options for compiling a search text, from the option word at the moment of the
// call: literal mode ignores the Options tab; icase is added unless match_case.
SyntaxOptions MakeSyntaxOptions(bool regex_mode, bool match_case);
SyntaxOptions MakeSyntaxOptions(bool regex_mode, bool match_case, std::uint32_t option_flags);

// Match flags from the two "." check boxes.
MatchFlags MakeMatchFlags(bool dot_matches_null, bool dot_matches_newline);

// Format flags from the "Literal replacement" box and the option word's format bits.
MatchFlags MakeFormatFlags(bool literal_replacement, std::uint32_t option_flags);

// A compiled search text. Owned by whoever runs the search; not shared.
class SearchExpression {
 public:
  // Compiles text (wrapped in word assertions when whole_words is set). An empty text
  // compiles nothing and leaves the previous expression in place. Throws
  // boost::regex_error when the text does not compile.
  void Build(const std::wstring& text, bool whole_words, SyntaxOptions options);

  const std::wstring& text() const { return text_; }
  bool whole_words() const { return whole_words_; }
  // The expression text handed to the library by the last Build.
  const std::wstring& compiled_text() const { return compiled_text_; }
  const Regex& regex() const { return regex_; }
  // The flags to match with: those chosen, and any the compiled text needs to keep the
  // meaning of its syntax (a whole-words search under POSIX basic matches the POSIX way).
  MatchFlags match_flags(MatchFlags chosen) const { return chosen | added_match_flags_; }
  // Text that every match contains, so a text without it has no match (empty when the
  // expression promises none). Lets a search skip the expression engine for most files.
  const std::wstring& required_text() const { return required_text_; }
  // Whether the required text is to be compared ignoring case (by the expression's own
  // case folding) rather than exactly.
  bool required_ignores_case() const { return required_ignores_case_; }
  // Every stretch of text every match holds somewhere (RequiredTexts), compared as the
  // required text is: a text without one of them has no match.
  const std::vector<std::wstring>& required_texts() const { return required_texts_; }

 private:
  std::wstring text_;
  bool whole_words_ = false;
  std::wstring compiled_text_;
  std::wstring required_text_;
  std::vector<std::wstring> required_texts_;
  bool required_ignores_case_ = false;
  MatchFlags added_match_flags_ = boost::regex_constants::match_default;
  Regex regex_;
};

// The text every match of a search text must begin with, as far as it can be told safely:
// all of a literal search, or the plain letters and digits that open a Perl expression
// without alternatives. Empty otherwise. When options ignore case, a match holds it only
// up to case.
std::wstring RequiredText(const std::wstring& text, SyntaxOptions options);
// Every stretch of plain letters and digits that every match of a search text holds, in
// order (the text before a group, those after it, and so on), as far as it can be told
// safely; empty when nothing can. Held up to case as RequiredText is.
std::vector<std::wstring> RequiredTexts(const std::wstring& text, SyntaxOptions options);

// Whether text holds needle (an empty needle is always held).
bool ContainsText(const wchar_t* text, std::size_t length, const std::wstring& needle);

// The expression text for a whole-words search (exposed for tests and the Test pane).
std::wstring WholeWordsText(const std::wstring& text, bool literal);

}  // namespace corvasta
