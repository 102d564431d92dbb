#include "files/encoding_detection.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/utf8_validation.h"

namespace corvasta {
namespace {

struct known_mark {
  std::string_view bytes;
  const wchar_t* encoding;
};

// UTF-32LE's mark begins with UTF-16LE's, so it is looked for first.
constexpr std::array<known_mark, 5> known_marks = {{
    {std::string_view("\xff\xfe\0\0", 4), L"UTF-32LE"},
    {std::string_view("\0\0\xfe\xff", 4), L"UTF-32BE"},
    {"\xef\xbb\xbf", L"UTF-8"},
    {"\xff\xfe", L"UTF-16LE"},
    {"\xfe\xff", L"UTF-16BE"},
}};

constexpr std::size_t pattern_bytes = 4096;

// Whether bytes are the start of a UTF-8 sequence that the bytes after them may complete.
bool cut_utf8_sequence(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 3) return false;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t needed = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  if (bytes.size() >= needed) return false;
  return std::all_of(bytes.begin() + 1, bytes.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; });
}

}  // namespace

byte_order_mark mark_at_start(std::string_view bytes) {
  for (const known_mark& mark : known_marks)
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) return {mark.encoding, mark.bytes.size()};
  return {};
}

byte_order_mark own_mark_at_start(std::string_view canonical_name, std::string_view bytes) {
  for (const known_mark& mark : known_marks) {
    if (bytes.substr(0, mark.bytes.size()) != mark.bytes) continue;
    const std::wstring_view encoding = mark.encoding;
    if (std::equal(canonical_name.begin(), canonical_name.end(), encoding.begin(), encoding.end()))
      return {mark.encoding, mark.bytes.size()};
  }
  return {};
}

const wchar_t* utf16_by_pattern(std::string_view start, bool whole_file_even) {
  if (!whole_file_even) return nullptr;
  start = start.substr(0, std::min(start.size(), pattern_bytes) & ~std::size_t{1});
  std::size_t low_nul = 0;   // units whose first byte is NUL
  std::size_t high_nul = 0;  // units whose second byte is NUL
  for (std::size_t i = 0; i < start.size(); i += 2) {
    const bool first = start[i] == '\0';
    const bool second = start[i + 1] == '\0';
    if (first && second) return nullptr;  // U+0000 is no text: this is binary
    low_nul += first;
    high_nul += second;
  }
  // Latin text in UTF-16 has a NUL in nearly every unit, always in the same half; other
  // scripts still have theirs in the blanks and line breaks. A stray NUL is no such pattern.
  const std::size_t units = start.size() / 2;
  if (high_nul * 4 >= units && low_nul * 8 <= high_nul) return L"UTF-16LE";
  if (low_nul * 4 >= units && high_nul * 8 <= low_nul) return L"UTF-16BE";
  return nullptr;
}

void encoding_detector::start(std::string_view first_bytes, std::uint64_t file_size) {
  *this = encoding_detector();
  if (const byte_order_mark mark = mark_at_start(first_bytes); mark.length != 0) {
    found_.encoding = mark.encoding;
    decided_ = true;
    return;
  }
  if (first_bytes.empty() || std::memchr(first_bytes.data(), 0, std::min(first_bytes.size(), pattern_bytes)) == nullptr)
    return;
  if (const wchar_t* utf16 = utf16_by_pattern(first_bytes, file_size % 2 == 0)) {
    found_.encoding = utf16;
    decided_ = true;
  }
}

void encoding_detector::take(std::string_view bytes) {
  if (decided_ || bytes.empty()) return;
  if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    has_nul_ = true;
    decided_ = true;
    return;
  }
  if (!valid_utf8_) return;
  if (!carried_.empty()) {
    // The sequence cut at the end of the last piece, with the bytes that may end it.
    const std::string joined = carried_ + std::string(bytes.substr(0, 3));
    const std::size_t valid = valid_utf8_prefix(joined);
    if (valid >= carried_.size()) {
      bytes.remove_prefix(valid - carried_.size());
      carried_.clear();
    } else if (bytes.size() < 3 && cut_utf8_sequence(joined)) {
      carried_ = joined;  // still cut: the next piece may end it
      return;
    } else {
      valid_utf8_ = false;
      return;
    }
  }
  const std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return;
  if (cut_utf8_sequence(bytes.substr(valid)))
    carried_ = std::string(bytes.substr(valid));
  else
    valid_utf8_ = false;
}

detected_encoding encoding_detector::result(const std::wstring& fallback) {
  if (decided_ && !has_nul_) return found_;
  if (has_nul_) return {true, {}};
  if (valid_utf8_ && carried_.empty()) return {false, L"UTF-8", true};
  return {false, fallback};
}

detected_encoding detect_encoding(std::string_view bytes, const std::wstring& fallback) {
  encoding_detector detector;
  detector.start(bytes, bytes.size());
  detector.take(bytes);
  return detector.result(fallback);
}

}  // namespace corvasta
