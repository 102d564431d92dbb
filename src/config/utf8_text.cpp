/*
 * Converts between UTF-8 bytes and wide text. A byte that is not valid UTF-8 is kept as a
 * character 0xDC00 above its value, so to_utf8 gives the very same byte back. from_utf8 decodes
 * with utf8_sequence_at; to_utf8 encodes with append_utf8 and writes U+FFFD for any other
 * surrogate or any value past U+10FFFF.
 */
#include "config/utf8_text.h"

#include <cstdint>

namespace corvasta {
namespace {

// Added to an invalid byte, which is always 0x80 or more because ASCII is copied first, so such
// bytes land in U+DC80 to U+DCFF.
constexpr std::uint32_t escaped_byte_base = 0xDC00;

}  // namespace

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two bytes carry 11 bits: U+00E9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}


std::wstring from_utf8(std::string_view bytes) {
  // Each sequence, or each byte that begins none, gives one character: never more than the
  // bytes, written in place.
  std::wstring out(bytes.size(), L'\0');
  std::size_t written = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII, most of every path and text, as it is.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out[written++] = static_cast<wchar_t>(bytes[i++]);
      continue;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = utf8_sequence_at(bytes, i, code_point);
    if (length == 0) {
      // A byte such as 0xFF that starts no valid sequence becomes U+DCFF, and decoding resumes at
      // the next byte.
      out[written++] = static_cast<wchar_t>(escaped_byte_base + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out[written++] = static_cast<wchar_t>(code_point);
      i += length;
    }
  }
  out.resize(written);
  return out;
}

std::string to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    const auto cp = static_cast<std::uint32_t>(w);
    // Only this escaped range maps back to a single raw byte; U+DCFF gives byte 0xFF again.
    if (cp >= escaped_byte_base + 0x80 && cp <= escaped_byte_base + 0xFF)
      out.push_back(static_cast<char>(cp - escaped_byte_base));
    else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      append_utf8(out, 0xFFFD);
    else
      append_utf8(out, cp);
  }
  return out;
}

}  // namespace corvasta
