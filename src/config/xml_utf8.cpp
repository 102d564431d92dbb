#include "config/xml_utf8.h"

#include <algorithm>
#include <cstdint>

namespace xmldoc::detail {
namespace {

constexpr std::uint32_t replacement = 0xFFFD;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence at bytes[i] and its code point, or 0 when it is invalid.
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::uint32_t& code_point) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length;
  std::uint32_t minimum;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + k]);
    if (!is_continuation(next)) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

void append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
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

bool is_scalar(std::uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

bool decode_utf8(std::string_view bytes, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = sequence_at(bytes, i, code_point);
    if (length == 0) return false;
    out.push_back(static_cast<wchar_t>(code_point));
    i += length;
  }
  return true;
}

std::wstring decode_utf8_lenient(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = sequence_at(bytes, i, code_point);
    out.push_back(static_cast<wchar_t>(length == 0 ? replacement : code_point));
    i += std::max<std::size_t>(length, 1);
  }
  return out;
}

std::string encode_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    const auto cp = static_cast<std::uint32_t>(w);
    append(out, cp != 0 && is_scalar(cp) ? cp : replacement);
  }
  return out;
}

std::string encode_path(std::wstring_view path) {
  std::string out;
  out.reserve(path.size());
  for (wchar_t w : path) {
    const auto cp = static_cast<std::uint32_t>(w);
    if (cp >= 0xDC80 && cp <= 0xDCFF)
      out.push_back(static_cast<char>(cp - 0xDC00));
    else
      append(out, is_scalar(cp) ? cp : replacement);
  }
  return out;
}

std::string error_context(std::wstring_view rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_space(rest[start])) ++start;
  rest.remove_prefix(start);
  std::size_t end = rest.find(L'\r');
  if (end == std::wstring_view::npos) end = rest.find(L'\n');
  if (end == std::wstring_view::npos || end == 0) end = std::min<std::size_t>(rest.size(), 64);
  return encode_utf8(rest.substr(0, end));
}

}  // namespace xmldoc::detail
