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
// surrogate or a value beyond U+10FFFF.
std::size_t utf8_sequence_at(std::string_view bytes, std::size_t i, std::uint32_t& code_point);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, std::uint32_t code_point);

}  // namespace corvasta
