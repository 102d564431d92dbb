/*
 * Finds the next place where a required literal occurs in a run of wide characters, optionally
 * ignoring case through the regex's own traits. Ignoring case, the first character is tested
 * through tables filled lazily. Each candidate's remaining characters are then compared, and the
 * scan resumes one past a failed candidate.
 */
#include "engine/required_text_finder.h"

#include <algorithm>
#include <cwchar>

namespace corvasta {

RequiredTextFinder::RequiredTextFinder(const std::wstring& required, bool ignore_case, const Regex& regex)
    : required_(required), ignore_case_(ignore_case), regex_(regex) {
  // The needle is translated once, so comparisons translate only the text. The bitset covering
  // every code point is allocated only in this mode.
  if (ignore_case_) {
    const auto& traits = regex_.get_traits();
    for (wchar_t& c : required_) c = traits.translate(c, true);
    first_beyond_ascii_ = std::make_unique<std::bitset<0x110000>>();
  }
  // For any unit below 0x80, first_ascii_ says whether it can begin a match.
  for (wchar_t c = 0; c < 0x80; ++c)
    first_ascii_[static_cast<std::size_t>(c)] =
        (ignore_case_ ? regex_.get_traits().translate(c, true) : c) == required_[0];
}

bool RequiredTextFinder::starts_beyond_ascii(wchar_t c) {
  if (!ignore_case_) return c == required_[0];
  const auto code = static_cast<std::uint32_t>(c);
  if (code >= 0x110000) return regex_.get_traits().translate(c, true) == required_[0];
  const std::uint32_t block = code >> 8;
  // The table is filled per block of 256 code points on first use. For example, 0x0416 fills block
  // 4, meaning entries 0x400 to 0x4FF, with one translate call each.
  if (!block_known_[block]) {
    const auto& traits = regex_.get_traits();
    for (std::uint32_t x = block << 8; x < (block + 1) << 8; ++x)
      (*first_beyond_ascii_)[x] = traits.translate(static_cast<wchar_t>(x), true) == required_[0];
    block_known_[block] = true;
  }
  return (*first_beyond_ascii_)[code];
}

bool RequiredTextFinder::rest_matches(const wchar_t* p, std::size_t count) const {
  if (!ignore_case_) return std::wmemcmp(p + 1, required_.data() + 1, count - 1) == 0;
  const auto& traits = regex_.get_traits();
  for (std::size_t i = 1; i < count; ++i)
    if (traits.translate(p[i], true) != required_[i]) return false;
  return true;
}

const wchar_t* RequiredTextFinder::find(const wchar_t* from, const wchar_t* end) {
  while (from < end) {
    const wchar_t* p = from;
    if (!ignore_case_) {
      p = std::wmemchr(from, required_[0], static_cast<std::size_t>(end - from));
      if (p == nullptr) return end;
    } else {
      while (p < end && !starts(*p)) ++p;
      if (p == end) return end;
    }
    // A candidate cut short by end is compared only as far as end reaches, so a matching prefix at
    // the very end is returned.
    if (rest_matches(p, std::min(required_.size(), static_cast<std::size_t>(end - p)))) return p;
    from = p + 1;
  }
  return end;
}

}  // namespace corvasta
