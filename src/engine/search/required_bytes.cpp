#include "engine/search/required_bytes.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <locale>
#include <set>

#include "config/utf8_text.h"
#include "files/utf8_validation.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvasta {
namespace {

constexpr std::uint32_t last_code_point = 0x10FFFF;

bool is_ascii(wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; }

// Common bytes make a poor first search: a lower-case letter or a space turns up every
// few bytes of text.
bool is_common(unsigned char b) { return (b >= 'a' && b <= 'z') || b == ' '; }

// The next place at or after p where one of two bytes stands, or end.
const unsigned char* find_either(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b) return p;
  return end;
}

// The forms in folded that some character beyond ASCII also folds to. Only the locale
// knows its folding (a Turkish one folds I to dotless i, every one the Kelvin sign to k),
// so every character up to U+10FFFF is asked: nothing short of that can prove that a
// letter has no form beyond ASCII. The traits fold a character with their locale's ctype
// facet (translate_nocase is that facet's tolower), and the facet folds a whole block in
// one call, which keeps the walk to a few milliseconds.
std::set<wchar_t> folded_beyond_ascii(const std::wstring& folded, const Regex& regex) {
  std::set<wchar_t> found;
  if (folded.empty()) return found;
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(regex.getloc());
  const wchar_t lowest = *std::min_element(folded.begin(), folded.end());
  const wchar_t highest = *std::max_element(folded.begin(), folded.end());
  constexpr std::uint32_t block_size = 4096;
  wchar_t block[block_size];
  for (std::uint32_t first = 0x80; first <= last_code_point; first += block_size) {
    const std::uint32_t count = std::min(block_size, last_code_point + 1 - first);
    for (std::uint32_t k = 0; k < count; ++k) block[k] = static_cast<wchar_t>(first + k);
    ctype.tolower(block, block + count);
    for (std::uint32_t k = 0; k < count; ++k)
      if (block[k] >= lowest && block[k] <= highest && folded.find(block[k]) != std::wstring::npos)
        found.insert(block[k]);
  }
  return found;
}

}  // namespace

RequiredBytes::RequiredBytes(const std::vector<std::wstring>& required, bool ignore_case, const Regex& regex,
                             converter::codec& codec) {
  std::vector<std::wstring> usable;
  for (const std::wstring& text : required) {
    const bool encodable = std::none_of(text.begin(), text.end(), [](wchar_t c) {
      return static_cast<std::uint32_t>(c) > last_code_point || (c >= 0xD800 && c <= 0xDFFF);
    });
    if (!text.empty() && encodable) usable.push_back(text);
  }
  if (usable.empty()) return;
  switch (codec.converter_type()) {
    case UCNV_UTF8:
      build_utf8(usable, ignore_case, regex);
      break;
    case UCNV_US_ASCII:
    case UCNV_LATIN_1:
    case UCNV_SBCS:
      build_table(usable, ignore_case, regex, codec);
      break;
    default:
      break;  // several byte forms, shift states or byte orders: the decoded text decides
  }
  for (Needle& needle : needles_) needle.choose_pivot();
}

void RequiredBytes::build_utf8(const std::vector<std::wstring>& required, bool ignore_case, const Regex& regex) {
  validation_ = Validation::utf8;
  if (!ignore_case) {
    for (const std::wstring& text : required) {
      Needle& needle = needles_.emplace_back();
      for (unsigned char b : to_utf8(text)) needle.positions.emplace_back().set(b);
    }
    return;
  }
  // Ignoring case, a character stands for every character that folds as it does. Only
  // characters whose whole family is ASCII have single bytes to look for; the longest run
  // of such characters is searched (any run of the required text must be in a match).
  const auto& traits = regex.get_traits();
  std::wstring folded;
  for (const std::wstring& text : required)
    for (wchar_t c : text)
      if (is_ascii(c)) folded += traits.translate_nocase(c);
  const std::set<wchar_t> beyond_ascii = folded_beyond_ascii(folded, regex);
  for (const std::wstring& text : required) {
    std::size_t best_start = 0, best_length = 0, start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const bool usable =
          i < text.size() && is_ascii(text[i]) && beyond_ascii.count(traits.translate_nocase(text[i])) == 0;
      if (usable) continue;
      if (i - start > best_length) best_start = start, best_length = i - start;
      start = i + 1;
    }
    if (best_length == 0) continue;
    Needle& needle = needles_.emplace_back();
    for (std::size_t i = best_start; i < best_start + best_length; ++i) {
      ByteSet& set = needle.positions.emplace_back();
      const wchar_t f = traits.translate_nocase(text[i]);
      for (unsigned b = 0; b < 0x80; ++b)
        if (traits.translate_nocase(static_cast<wchar_t>(b)) == f) set.set(b);
    }
  }
}

void RequiredBytes::build_table(const std::vector<std::wstring>& required, bool ignore_case, const Regex& regex,
                                converter::codec& codec) {
  validation_ = Validation::table;
  wchar_t table[256];
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::wstring decoded = codec.decode_all(std::string_view(&byte, 1));
    if (codec.status() > 0) {
      invalid_.set(b);
      table[b] = 0;
    } else if (decoded.size() == 1) {
      table[b] = decoded[0];
    } else {
      codec.set_status(converter::status_ok);
      return;  // not one character per byte after all: leave it to the expression
    }
  }
  codec.set_status(converter::status_ok);
  for (unsigned b = 0; b < 0x80; ++b) invalid_ascii_ = invalid_ascii_ || invalid_[b];
  const auto& traits = regex.get_traits();
  const auto fold = [&](wchar_t c) { return ignore_case ? traits.translate_nocase(c) : c; };
  for (const std::wstring& text : required) {
    Needle& needle = needles_.emplace_back();
    for (wchar_t c : text) {
      ByteSet& set = needle.positions.emplace_back();
      for (unsigned b = 0; b < 256; ++b)
        if (!invalid_[b] && fold(table[b]) == fold(c)) set.set(b);
    }
  }
}

void RequiredBytes::Needle::choose_pivot() {
  // The position with the fewest bytes, a rare one when there is a choice.
  auto cost = [&](std::size_t i) {
    std::size_t common = 0;
    for (unsigned b = 0; b < 256; ++b)
      if (positions[i][b] && is_common(static_cast<unsigned char>(b))) ++common;
    return positions[i].count() * 4 + common;
  };
  for (std::size_t i = 1; i < positions.size(); ++i)
    if (cost(i) < cost(pivot)) pivot = i;
  for (unsigned b = 0; b < 256; ++b)
    if (positions[pivot][b]) pivot_bytes.push_back(static_cast<unsigned char>(b));
}

bool RequiredBytes::rules_out(std::string_view bytes, bool checked_utf8) const {
  if (!active()) return false;
  const bool lacks_one =
      std::any_of(needles_.begin(), needles_.end(), [&](const Needle& needle) { return !needle.found_in(bytes); });
  return lacks_one && ((checked_utf8 && validation_ == Validation::utf8) || valid(bytes));
}

bool RequiredBytes::valid(std::string_view bytes) const {
  if (validation_ == Validation::utf8) return is_valid_utf8(bytes);
  if (invalid_.none()) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
#if defined(__SSE2__)
  // The tables map every ASCII byte; runs of them go sixteen at a time.
  if (!invalid_ascii_)
    for (; end - p >= 16; p += 16)
      if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) != 0)
        for (int k = 0; k < 16; ++k)
          if (invalid_[p[k]]) return false;
#endif
  for (; p < end; ++p)
    if (invalid_[*p]) return false;
  return true;
}

bool RequiredBytes::Needle::found_in(std::string_view bytes) const {
  const std::size_t m = positions.size();
  if (bytes.size() < m) return false;
  if (pivot_bytes.empty()) return false;  // a character no byte stands for
  const auto* const text = reinterpret_cast<const unsigned char*>(bytes.data());
  // The pivot may stand from pivot up to the last place that leaves room for the rest.
  const unsigned char* p = text + pivot;
  const unsigned char* const last = text + bytes.size() - (m - pivot);
  while (p <= last) {
    if (pivot_bytes.size() == 1) {
      p = static_cast<const unsigned char*>(std::memchr(p, pivot_bytes[0], static_cast<std::size_t>(last - p) + 1));
      if (p == nullptr) return false;
    } else if (pivot_bytes.size() == 2) {
      p = find_either(p, last + 1, pivot_bytes[0], pivot_bytes[1]);
      if (p > last) return false;
    } else if (!positions[pivot][*p]) {
      ++p;
      continue;
    }
    const unsigned char* const start = p - pivot;
    std::size_t i = 0;
    while (i < m && positions[i][start[i]]) ++i;
    if (i == m) return true;
    ++p;
  }
  return false;
}

}  // namespace corvasta
