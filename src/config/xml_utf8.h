#pragma once
// UTF-8 conversions of the XML layer. Reading is strict: a configuration file that is not
// valid UTF-8 is refused rather than silently repaired. Writing never fails: whatever can't
// be written as UTF-8 becomes U+FFFD.

#include <string>
#include <string_view>

namespace xmldoc::detail {

// False when the bytes hold an invalid sequence: a stray or missing continuation byte, an
// overlong form, a surrogate or a value beyond U+10FFFF. `out` is unspecified then.
bool decode_utf8(std::string_view bytes, std::wstring& out);

// Surrogates, values beyond U+10FFFF and NUL (which would end the text when the file is read
// back) become U+FFFD.
std::string encode_utf8(std::wstring_view text);
// The same, appended to out.
void append_encoded_utf8(std::string& out, std::wstring_view text);

// A path with every "\" turned into "/", as the configuration layer takes its names.
std::wstring forward_slashes(std::wstring_view path);

// The system's text for an errno value.
std::string system_text(int code);

// White space of the XML layer: code units 9 to 13 and the blank.
constexpr bool is_space(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }

// The context text of a syntax error for the input that starts at the fault: leading white
// space skipped, then up to the first CR (or, without one, the first LF); with neither, or
// when the text starts with it, the first 64 characters.
std::string error_context(std::wstring_view rest);

}  // namespace xmldoc::detail
