/*
 * Finds the next place in a wide-character range where the required text may begin. Matching case,
 * it looks with wmemchr for the character that commonness rates rarest and checks the rest around
 * it. Ignoring case, it folds the text once and tests each character as a possible first one. In
 * both cases an occurrence cut off by end is returned once the characters before end agree, so the
 * caller has to confirm it.
 */
#include "engine/search/required_text_finder.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

namespace corvasta {

namespace {

// How common a character is in text, roughly (higher is more common): the text is scanned
// for the least common character of the required text. Lowercase letters go by their
// frequency in English.
int commonness(wchar_t c) {
  constexpr std::wstring_view letters = L"etaoinshrdlcumwfgypbvkjxqz";
  if (c == L' ' || c == L'\n') return 100;
  if (const std::size_t at = letters.find(c); at != std::wstring_view::npos) return 80 - static_cast<int>(at);
  if (std::wstring_view(L".,;:'\"-").find(c) != std::wstring_view::npos) return 60;
  if (c >= L'A' && c <= L'Z') return 40;
  if (c >= L'0' && c <= L'9') return 30;
  return 20;
}

}  // namespace

RequiredTextFinder::RequiredTextFinder(const std::wstring& required, bool ignore_case, const Regex& regex)
    : required_(required), ignore_case_(ignore_case), regex_(regex) {
  if (!ignore_case_) {
    // Ties keep the earlier position. In "the", t rates 79, h 73 and e 80, so pivot_ becomes 1.
    for (std::size_t i = 1; i < required_.size(); ++i)
      if (commonness(required_[i]) < commonness(required_[pivot_])) pivot_ = i;
    return;
  }
  const auto& traits = regex_.get_traits();
  // required_ is held folded, so rest_matches compares folded characters with it. required_[0] is
  // read, so the text must not be empty here.
  for (wchar_t& c : required_) c = traits.translate(c, true);
  for (wchar_t c = 0; c < 0x80; ++c) first_ascii_[static_cast<std::size_t>(c)] = traits.translate(c, true) == required_[0];
  // One bit per code point, filled block by block only as starts_beyond_ascii meets characters
  // from each block.
  first_beyond_ascii_ = std::make_unique<std::bitset<0x110000>>();
}

bool RequiredTextFinder::starts_beyond_ascii(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  if (code >= 0x110000) return regex_.get_traits().translate(c, true) == required_[0];
  // A block is 256 code points: U+212A fills U+2100 to U+21FF in one pass, and its neighbours then
  // need only a bit lookup.
  const std::uint32_t block = code >> 8;
  if (!block_known_[block]) {
    const auto& traits = regex_.get_traits();
    for (std::uint32_t x = block << 8; x < (block + 1) << 8; ++x)
      (*first_beyond_ascii_)[x] = traits.translate(static_cast<wchar_t>(x), true) == required_[0];
    block_known_[block] = true;
  }
  return (*first_beyond_ascii_)[code];
}

bool RequiredTextFinder::rest_matches(const wchar_t* p, std::size_t count) const {
  const auto& traits = regex_.get_traits();
  // Starts at 1 because the first character was already tested by the start check in find.
  for (std::size_t i = 1; i < count; ++i)
    if (traits.translate(p[i], true) != required_[i]) return false;
  return true;
}

bool RequiredTextFinder::holds(const wchar_t* p, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i)
    if (p[i] != required_[i]) return false;
  return true;
}

const wchar_t* RequiredTextFinder::find(const wchar_t* from, const wchar_t* end) {
  if (!ignore_case_) return find_exact(from, end);
  while (from < end) {
    const wchar_t* p = from;
    while (p < end && !starts(*p)) ++p;
    if (p == end) return end;
    // Only the characters before end are compared, so a candidate at the end of one view is still
    // returned and is not lost across a view boundary.
    if (rest_matches(p, std::min(required_.size(), static_cast<std::size_t>(end - p)))) return p;
    from = p + 1;
  }
  return end;
}

const wchar_t* RequiredTextFinder::find_exact(const wchar_t* from, const wchar_t* end) const {
  const std::size_t span = static_cast<std::size_t>(end - from);
  // The occurrences whose rarest character lies before end...
  if (span > pivot_) {
    for (const wchar_t* q = from + pivot_; q < end; ++q) {
      q = std::wmemchr(q, required_[pivot_], static_cast<std::size_t>(end - q));
      if (q == nullptr) break;
      const wchar_t* p = q - pivot_;
      if (holds(p, std::min(required_.size(), static_cast<std::size_t>(end - p)))) return p;
    }
  }
  // ...then those that begin so near end that only their first characters are before it.
  for (const wchar_t* p = span > pivot_ ? end - pivot_ : from; p < end; ++p)
    if (holds(p, static_cast<std::size_t>(end - p))) return p;
  return end;
}

}  // namespace corvasta
