/*
 * Converts between UTF-8 bytes and the wide text of the XML layer. Decoding stops at the first
 * sequence the shared helper rejects. Encoding swaps any unit it can't write for U+FFFD, so
 * error_context, which quotes input through it, can't fail on bad text. The file also holds small
 * text helpers for slash forms and errno messages.
 */
#include "config/xml_utf8.h"

#include "config/utf8_text.h"

#include <algorithm>
#include <system_error>
#include <cstdint>

namespace xmldoc::detail {
namespace {

constexpr std::uint32_t replacement = 0xFFFD;

bool is_scalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

bool decode_utf8(std::string_view bytes, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = corvasta::utf8_sequence_at(bytes, i, code_point);
    // A zero length is the shared helper's sign of an invalid sequence, so decoding stops at the
    // first one.
    if (length == 0) return false;
    out.push_back(static_cast<wchar_t>(code_point));
    i += length;
  }
  return true;
}

std::string encode_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  append_encoded_utf8(out, text);
  return out;
}

void append_encoded_utf8(std::string& out, std::wstring_view text) {
  for (wchar_t w : text) {
    const auto cp = static_cast<std::uint32_t>(w);
    // The check is per code unit, so one bad unit becomes one U+FFFD and the rest of the text is
    // still written.
    corvasta::append_utf8(out, cp != 0 && is_scalar(cp) ? cp : replacement);
  }
}

std::wstring forward_slashes(std::wstring_view path) {
  std::wstring out(path);
  std::replace(out.begin(), out.end(), L'\\', L'/');
  return out;
}

std::string system_text(int code) { return std::generic_category().message(code); }

std::string error_context(std::wstring_view rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_space(rest[start])) ++start;
  rest.remove_prefix(start);
  std::size_t end = rest.find(L'\r');
  if (end == std::wstring_view::npos) end = rest.find(L'\n');
  // Example: "  <a>\r\nx" gives "<a>". Text that starts with "\r" has end 0, so it gets the first
  // 64 characters instead of an empty context.
  if (end == std::wstring_view::npos || end == 0) end = std::min<std::size_t>(rest.size(), 64);
  return encode_utf8(rest.substr(0, end));
}

}  // namespace xmldoc::detail
