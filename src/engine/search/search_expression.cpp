#include "engine/search/search_expression.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_settings.h"

namespace corvasta {
namespace rc = boost::regex_constants;

namespace {

// What each of bits 0 to 14 of the option word adds to the syntax options. Boost reuses
// bits between its syntax groups, so an option of one group set while another syntax is
// selected acts as the other group's option with the same value.
constexpr std::array<SyntaxOptions, 15> option_bit_syntax = {
    rc::perl,                // 0 Perl/ECMAScript (0)
    rc::extended,            // 1 POSIX extended
    rc::basic,               // 2 POSIX basic
    rc::collate,             // 3 locale collation for ranges
    boost::regbase::newline_alt,       // 4 newline separated alternatives
    boost::regbase::no_perl_ex,        // 5 (no_intervals in the basic group)
    rc::mod_x,               // 6 (bk_vbar in the basic group)
    rc::no_empty_expressions,// 7
    rc::no_escape_in_lists,  // 8 extended group
    boost::regbase::no_bk_refs,        // 9 (no_char_classes in the basic group)
    rc::no_char_classes,     // 10
    rc::no_intervals,        // 11
    rc::no_escape_in_lists,  // 12 basic group
    rc::bk_plus_qm,          // 13
    rc::bk_vbar,             // 14
};

static_assert(rc::literal == 2 && rc::icase == 0x100000 && rc::collate == 0x200000);
static_assert(rc::extended == 0x210300 && rc::basic == 0x210001);
static_assert(rc::match_not_dot_newline == 0x40 && rc::match_not_dot_null == 0x80);
static_assert(rc::format_sed == 0x1000000 && rc::format_all == 0x2000000 && rc::format_literal == 0x20000000);

const std::wstring word_start = L"\\<";
const std::wstring word_end = L"\\>";

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Where the bracket expression opening at text[open] ends (just after its "]"); npos when
// it does not. A "]" right after "[" or "[^" is a member, and so is "[:alpha:]".
std::size_t class_end(const std::wstring& text, std::size_t open) {
  std::size_t i = open + 1;
  if (i < text.size() && text[i] == L'^') ++i;
  if (i < text.size() && text[i] == L']') ++i;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (c == L'\\') {
      i += 2;
    } else if (c == L'[' && i + 1 < text.size() && std::wstring_view(L":.=").find(text[i + 1]) != std::wstring_view::npos) {
      const std::size_t close = text.find(std::wstring{text[i + 1], L']'}, i + 2);
      if (close == std::wstring::npos) return std::wstring::npos;
      i = close + 2;
    } else if (c == L']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::wstring::npos;
}

// The end (just past it) of the stretch at text[i] inside which no group opens or closes
// and no "|" counts: an escaped character, a quoted stretch (\Q to \E, or to the end of
// the text), a bracket expression or a comment. i when text[i] opens none; npos when a
// bracket expression or a comment does not end.
std::size_t opaque_end(const std::wstring& text, std::size_t i) {
  if (text[i] == L'\\') {
    if (i + 1 < text.size() && text[i + 1] == L'Q') {
      const std::size_t end = text.find(L"\\E", i + 2);
      return end == std::wstring::npos ? text.size() : end + 2;
    }
    return std::min(i + 2, text.size());
  }
  if (text[i] == L'[') return class_end(text, i);
  if (text.compare(i, 3, L"(?#") == 0) {
    const std::size_t close = text.find(L')', i);
    return close == std::wstring::npos ? close : close + 1;
  }
  return i;
}

// Whether a Perl expression has a "|" outside every group, bracket expression, quoted
// stretch and comment: a match of one alternative need not begin like the others. Anything
// it cannot follow counts as such a "|".
bool alternates_at_top(const std::wstring& text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = opaque_end(text, i);
    if (end == std::wstring::npos) return true;
    if (end != i) {
      i = end;
      continue;
    }
    if (text[i] == L'(') {
      ++depth;
    } else if (text[i] == L')') {
      if (--depth < 0) return true;
    } else if (text[i] == L'|' && depth == 0) {
      return true;
    }
    ++i;
  }
  return false;
}

// Whether the text is read by the Perl syntax, read literally: no syntax group bits, no
// free spacing, no newline alternatives, no line break, and no "|" outside a group (an
// alternative need not hold what the others do; one inside a group does not matter).
bool plain_perl(const std::wstring& text, SyntaxOptions options) {
  const SyntaxOptions unsafe = SyntaxOptions{rc::basic} | SyntaxOptions{boost::regbase::no_perl_ex} |
                               SyntaxOptions{rc::mod_x} | SyntaxOptions{boost::regbase::newline_alt};
  return (options & unsafe) == 0 && text.find(L'\n') == std::wstring::npos && !alternates_at_top(text);
}

bool is_plain(wchar_t c) { return c < 0x80 && (std::iswalnum(c) || c == L'_'); }
bool is_quantifier(wchar_t c) { return std::wstring_view(L"*+?{").find(c) != std::wstring_view::npos; }

// One character of the text that stands for itself: a plain letter or digit, or a
// character written as \x{hex}.
struct LiteralUnit {
  wchar_t character;
  std::size_t length;  // of its writing in the text
};

std::optional<LiteralUnit> literal_unit(const std::wstring& text, std::size_t i) {
  if (is_plain(text[i])) return LiteralUnit{text[i], 1};
  if (text.compare(i, 3, L"\\x{") != 0) return std::nullopt;
  const std::size_t close = text.find(L'}', i + 3);
  if (close == std::wstring::npos || close == i + 3 || close - i - 3 > 8) return std::nullopt;
  std::uint32_t code = 0;
  for (std::size_t k = i + 3; k < close; ++k) {
    const std::size_t digit = std::wstring_view(L"0123456789abcdef").find(static_cast<wchar_t>(std::towlower(text[k])));
    if (text[k] >= 0x80 || digit == std::wstring_view::npos) return std::nullopt;
    code = code * 16 + static_cast<std::uint32_t>(digit);
  }
  if (code > 0x10FFFF) return std::nullopt;
  return LiteralUnit{static_cast<wchar_t>(code), close + 1 - i};
}

// Where the group or comment opening at text[open] ends (just after its ")"); npos when
// it cannot be told.
std::size_t group_end(const std::wstring& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size();) {
    const std::size_t end = opaque_end(text, i);
    if (end == std::wstring::npos) return end;
    if (end != i) {
      if (depth == 0) return end;  // the comment opening at open
      i = end;
      continue;
    }
    if (text[i] == L'(') {
      ++depth;
    } else if (text[i] == L')' && --depth == 0) {
      return i + 1;
    }
    ++i;
  }
  return std::wstring::npos;
}

// Where the bracket expression opening at text[open] ends under the POSIX syntaxes, where
// a backslash inside it is itself unless the options let it escape; npos when it does not.
std::size_t posix_class_end(const std::wstring& text, std::size_t open, bool escapes_in_lists) {
  if (escapes_in_lists) return class_end(text, open);
  std::size_t i = open + 1;
  if (i < text.size() && text[i] == L'^') ++i;
  if (i < text.size() && text[i] == L']') ++i;
  while (i < text.size()) {
    if (text[i] == L'[' && i + 1 < text.size() && std::wstring_view(L":.=").find(text[i + 1]) != std::wstring_view::npos) {
      const std::size_t close = text.find(std::wstring{text[i + 1], L']'}, i + 2);
      if (close == std::wstring::npos) return std::wstring::npos;
      i = close + 2;
    } else if (text[i] == L']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return std::wstring::npos;
}

// POSIX basic has no word assertions; the library gives them to it only together with the
// rest of its Emacs extensions. This rewrites a basic expression so that it means under
// those extensions what it meant without them: the escapes they add (\w, \<, \b and the
// like) are plain letters and marks in basic, and so are "+" and "?".
std::wstring basic_without_emacs_meanings(const std::wstring& text, SyntaxOptions options) {
  const bool escapes_in_lists = (options & rc::no_escape_in_lists) == 0;
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const wchar_t c = text[i];
    if (c == L'[') {
      const std::size_t end = posix_class_end(text, i, escapes_in_lists);
      if (end == std::wstring::npos) return out + text.substr(i);  // fails to compile as it did
      out.append(text, i, end - i);
      i = end;
    } else if (c == L'\\' && i + 1 < text.size()) {
      const wchar_t escaped = text[i + 1];
      if (std::wstring_view(L"`'bB<>wWsScC").find(escaped) != std::wstring_view::npos)
        out += escaped;
      else
        out.append(text, i, 2);
      i += 2;
    } else if (c == L'+' || c == L'?') {
      out += L'[';
      out += c;
      out += L']';
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

bool is_posix_basic(SyntaxOptions options) {
  return (options & boost::regbase::main_option_type) == boost::regbase::basic_syntax_group;
}

}  // namespace

SyntaxOptions MakeSyntaxOptions(bool regex_mode, bool match_case, std::uint32_t option_flags) {
  SyntaxOptions options = 0;
  if (regex_mode) {
    for (std::size_t bit = 0; bit < option_bit_syntax.size(); ++bit) {
      if (option_flags & (1u << bit)) options |= option_bit_syntax[bit];
    }
  } else {
    options = rc::literal;
  }
  if (!match_case) options |= rc::icase;
  return options;
}

SyntaxOptions MakeSyntaxOptions(bool regex_mode, bool match_case) {
  return MakeSyntaxOptions(regex_mode, match_case, settings().flags);
}

MatchFlags MakeMatchFlags(bool dot_matches_null, bool dot_matches_newline) {
  MatchFlags flags = rc::match_default;
  if (!dot_matches_null) flags |= rc::match_not_dot_null;
  if (!dot_matches_newline) flags |= rc::match_not_dot_newline;
  return flags;
}

MatchFlags MakeFormatFlags(bool literal_replacement, std::uint32_t option_flags) {
  if (literal_replacement) return rc::format_literal;
  if (option_flags & option_bit::format_perl) return rc::format_perl;
  if (option_flags & option_bit::format_simple) return rc::format_sed;
  return rc::format_all;  // Extended, and the state with no format bit set
}

std::wstring WholeWordsText(const std::wstring& text, bool literal) {
  std::wstring out;
  if (literal) {
    // Every character becomes \x{hex}, so nothing in the text is special.
    out = word_start;
    for (wchar_t unit : text) {
      wchar_t hex[16];
      std::swprintf(hex, 16, L"\\x{%x}", static_cast<unsigned>(unit));
      out += hex;
    }
    out += word_end;
    return out;
  }
  // Not enclosed in a group: the assertions bind to the first and last alternative.
  if (!starts_with(text, word_start)) out = word_start;
  out += text;
  if (!ends_with(out, word_end)) out += word_end;
  return out;
}

std::wstring RequiredText(const std::wstring& text, SyntaxOptions options) {
  if (options & rc::literal) return text;
  if (!plain_perl(text, options)) return {};
  std::size_t i = 0;
  // Word assertions before the first character take up no text.
  while (text.compare(i, 2, L"\\<") == 0 || text.compare(i, 2, L"\\b") == 0) i += 2;
  std::wstring run;
  while (i < text.size()) {
    const std::optional<LiteralUnit> unit = literal_unit(text, i);
    if (!unit) break;
    run += unit->character;
    i += unit->length;
  }
  // A quantifier after the run applies to its last character only.
  if (i < text.size() && !run.empty() && is_quantifier(text[i])) run.pop_back();
  return run;
}

std::vector<std::wstring> RequiredTexts(const std::wstring& text, SyntaxOptions options) {
  if (options & rc::literal) return {text};
  // A backtracking verb can end a match early ((*ACCEPT)), wherever it stands.
  if (!plain_perl(text, options) || text.find(L"(*") != std::wstring::npos) return {};
  std::vector<std::wstring> found;
  std::wstring run;
  const auto end_run = [&](bool quantified) {
    if (quantified && !run.empty()) run.pop_back();  // the quantifier applies to the last letter
    if (!run.empty()) found.push_back(run);
    run.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (const std::optional<LiteralUnit> unit = literal_unit(text, i)) {
      run += unit->character;
      i += unit->length;
      continue;
    }
    if (is_quantifier(c)) {
      end_run(true);
      if (c == L'{') {
        i = text.find(L'}', i);
        if (i == std::wstring::npos) break;
      }
      ++i;
      continue;
    }
    end_run(false);
    if (c == L'\\') {
      // Only escapes of one character that stand for a class, an assertion or a
      // punctuation mark are stepped over; anything longer ends the reading.
      if (i + 1 >= text.size()) break;
      const wchar_t next = text[i + 1];
      const bool punctuation = next < 0x80 && std::iswpunct(next);
      if (!punctuation && std::wstring_view(L"wWdDsShHvVbBAzZG").find(next) == std::wstring_view::npos) break;
      i += 2;
    } else if (c == L'[') {
      i = class_end(text, i);
      if (i == std::wstring::npos) break;
    } else if (c == L'(') {
      // A group may match anything, or nothing; what follows it is still needed. A group
      // that is more than a group (a look-around, a modifier, a condition) ends the reading.
      if (text.compare(i, 3, L"(?#") != 0 && text.compare(i, 2, L"(?") == 0 && text.compare(i, 3, L"(?:") != 0) break;
      i = group_end(text, i);
      if (i == std::wstring::npos) break;
    } else {
      ++i;  // any other character: ".", "^", "$", a space, punctuation, a letter beyond ASCII
    }
  }
  end_run(false);
  return found;
}

bool ContainsText(const wchar_t* text, std::size_t length, const std::wstring& needle) {
  if (needle.empty()) return true;
  const std::size_t n = needle.size();
  const wchar_t first = needle[0];
  const wchar_t* end = text + length;
  for (const wchar_t* p = text; static_cast<std::size_t>(end - p) >= n;) {
    p = std::wmemchr(p, first, static_cast<std::size_t>(end - p) - n + 1);
    if (p == nullptr) return false;
    if (std::wmemcmp(p, needle.data(), n) == 0) return true;
    ++p;
  }
  return false;
}

void SearchExpression::Build(const std::wstring& text, bool whole_words, SyntaxOptions options) {
  text_ = text;
  whole_words_ = whole_words;
  if (text.empty()) return;
  added_match_flags_ = rc::match_default;
  if (!whole_words) {
    compiled_text_ = text;
  } else if (options & rc::literal) {
    // The word assertions and the \x{hex} escapes are Perl syntax, whatever syntax the
    // Options tab names for expressions: under the POSIX ones they would be plain text.
    compiled_text_ = WholeWordsText(text, true);
    options = SyntaxOptions{rc::perl} | (options & rc::icase);
  } else if (is_posix_basic(options)) {
    compiled_text_ = WholeWordsText(basic_without_emacs_meanings(text, options), false);
    options |= boost::regbase::emacs_ex;
    added_match_flags_ = rc::match_posix;  // the library matches Emacs expressions the Perl way
  } else {
    compiled_text_ = WholeWordsText(text, false);
  }
  // What a match must hold is read from what the library is given, so that the two
  // cannot disagree.
  required_text_ = RequiredText(compiled_text_, options);
  required_texts_ = RequiredTexts(compiled_text_, options);
  required_ignores_case_ = (options & rc::icase) != 0;
  regex_.assign(compiled_text_.data(), compiled_text_.data() + compiled_text_.size(), options);
}

}  // namespace corvasta
