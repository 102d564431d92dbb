#pragma once
// Conversion between the program's wide text and the UTF-8 bytes of file names, system
// messages and the terminal. Bytes that are not valid UTF-8 (a file name written in
// another character set) become the lone surrogates U+DC80 to U+DCFF and turn back into
// the same bytes, so every existing path survives the round trip. Lone surrogates never
// occur in decoded file contents, which are always valid code points.

#include <string>
#include <string_view>

namespace corvasta {

std::wstring from_utf8(std::string_view bytes);
std::string to_utf8(std::wstring_view text);

}  // namespace corvasta
