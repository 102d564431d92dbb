#pragma once
// Conversion between the program's wide text and the UTF-8 bytes of file names, system
// messages and the terminal. Bytes that are not valid UTF-8 (a file name written in
// another character set) become the lone surrogates U+DC80 to U+DCFF and turn back into
// the same bytes, so every existing path survives the round trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvasta {

std::wstring from_utf8(std::string_view bytes);
std::string to_utf8(std::wstring_view text);

// Length of the valid UTF-8 sequence at bytes[i] (1 to 4) with its code point, or 0 when the
// bytes there are not one: a stray or missing continuation byte, an overlong form, a
// surrogate or a value beyond U+10FFFF. Inline: the decoders call it for every character.
inline std::size_t utf8_sequence_at(std::string_view bytes, std::size_t i, std::uint32_t& code_point) {
  const auto c = static_cast<unsigned char>(bytes[i]);
  std::size_t length;
  std::uint32_t min;
  if (c < 0x80) {
    code_point = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    length = 2, min = 0x80, code_point = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, min = 0x800, code_point = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, min = 0x10000, code_point = c & 0x07;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if ((next & 0xC0) != 0x80) return 0;  // not a continuation byte
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace corvasta
