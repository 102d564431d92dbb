#include "engine/search/keep_case.h"

#include <unicode/locid.h>
#include <unicode/stringoptions.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

namespace corvasta {
namespace {

enum class CasePattern { as_typed, lower, upper, capitalised };

CasePattern pattern_of(std::wstring_view text) {
  std::size_t cased = 0;
  bool first_upper = false;
  bool rest_lower = true;
  bool all_lower = true;
  bool all_upper = true;
  for (const wchar_t w : text) {
    const auto c = static_cast<UChar32>(w);
    const bool title = u_istitle(c);
    const bool upper = title || u_isUUppercase(c);
    const bool lower = !upper && u_isULowercase(c);
    if (!upper && !lower) continue;
    if (cased == 0)
      first_upper = upper;
    else if (!lower)
      rest_lower = false;
    all_lower = all_lower && lower;
    // "ǅ" is half upper: a word that holds one is not in capitals.
    all_upper = all_upper && upper && !title;
    ++cased;
  }
  if (cased == 0) return CasePattern::as_typed;
  if (all_lower) return CasePattern::lower;
  // Before all_upper, so that a one-letter "C" counts as capitalised.
  if (first_upper && rest_lower) return CasePattern::capitalised;
  if (all_upper) return CasePattern::upper;
  return CasePattern::as_typed;
}

// One code point at a time rather than UnicodeString::fromUTF32, which would turn a lone
// surrogate (an undecodable byte of the text) into U+FFFD; case mapping leaves it alone.
icu::UnicodeString to_icu(std::wstring_view text) {
  icu::UnicodeString out;
  for (const wchar_t w : text) out.append(static_cast<UChar32>(w));
  return out;
}

std::wstring from_icu(const icu::UnicodeString& text) {
  std::wstring out;
  out.reserve(static_cast<std::size_t>(text.length()));
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    out.push_back(static_cast<wchar_t>(text.char32At(i)));
  return out;
}

std::wstring in_pattern(CasePattern pattern, std::wstring_view text) {
  if (pattern == CasePattern::as_typed) return std::wstring(text);
  icu::UnicodeString mapped = to_icu(text);
  const icu::Locale& root = icu::Locale::getRoot();
  switch (pattern) {
    case CasePattern::lower:
      mapped.toLower(root);
      break;
    case CasePattern::upper:
      mapped.toUpper(root);
      break;
    case CasePattern::capitalised:
      // The whole text as one word: its first letter (or digit) in title case, the rest in
      // lower case, whatever spaces it holds.
      mapped.toTitle(nullptr, root, U_TITLECASE_WHOLE_STRING);
      break;
    case CasePattern::as_typed:
      break;
  }
  return from_icu(mapped);
}

struct Part {
  std::wstring_view text;
  std::wstring_view separator;  // the "-" or "_" after it; empty for the last part
};

std::vector<Part> parts_of(std::wstring_view text) {
  std::vector<Part> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find_first_of(L"-_", start);
    if (end == std::wstring_view::npos) {
      parts.push_back({text.substr(start), {}});
      return parts;
    }
    parts.push_back({text.substr(start, end - start), text.substr(end, 1)});
    start = end + 1;
  }
}

}  // namespace

std::wstring keep_case(std::wstring_view matched, std::wstring_view replacement) {
  const std::vector<Part> matched_parts = parts_of(matched);
  const std::vector<Part> replacement_parts = parts_of(replacement);
  if (matched_parts.size() == 1 || matched_parts.size() != replacement_parts.size())
    return in_pattern(pattern_of(matched), replacement);
  std::wstring out;
  out.reserve(replacement.size());
  for (std::size_t i = 0; i < matched_parts.size(); ++i) {
    out += in_pattern(pattern_of(matched_parts[i].text), replacement_parts[i].text);
    out += replacement_parts[i].separator;
  }
  return out;
}

}  // namespace corvasta
