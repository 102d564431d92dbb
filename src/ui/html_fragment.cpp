#include "ui/html_fragment.h"

#include <charconv>
#include <optional>

#include "files/codec.h"

namespace corvasta::ui {
namespace {

// The signed decimal number after the first occurrence of name, leading blanks allowed.
std::optional<long long> header_number(std::string_view data, std::string_view name) {
  const std::size_t at = data.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + name.size();
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t')) ++i;
  if (i < data.size() && data[i] == '+') ++i;
  long long value = 0;
  const auto [end, error] = std::from_chars(data.data() + i, data.data() + data.size(), value);
  if (error != std::errc{}) return 0;  // no digits reads as 0, as atoi would
  static_cast<void>(end);
  return value;
}

// Strict UTF-8 decoding: any malformed sequence gives the empty text.
std::wstring decode_with(const wchar_t* encoding, std::string_view bytes) {
  converter::codec codec;
  if (!codec.open(encoding)) return {};
  std::wstring text = codec.decode_all(bytes);
  if (codec.status() > converter::status_ok) return {};
  // The text is inserted as a null-terminated string: it ends at its first null.
  if (const std::size_t null = text.find(L'\0'); null != std::wstring::npos) text.resize(null);
  return text;
}

std::wstring between_fragment_comments(std::wstring text) {
  static constexpr std::wstring_view start_comment = L"<!--StartFragment-->";
  static constexpr std::wstring_view end_comment = L"<!--EndFragment-->";
  const std::size_t start = text.find(start_comment);
  if (start == std::wstring::npos) return text;
  const std::size_t from = start + start_comment.size();
  const std::size_t end = text.find(end_comment, from);
  if (end == std::wstring::npos) return text;
  return text.substr(from, end - from);
}

}  // namespace

std::wstring html_fragment_text(std::string_view data) {
  const std::optional<long long> start = header_number(data, "StartFragment:");
  const std::optional<long long> end = header_number(data, "EndFragment:");
  const long long from = start.value_or(0);
  const long long to = end ? *end : static_cast<long long>(data.substr(0, data.find('\0')).size());
  // The offsets come from whoever wrote the clipboard: never read outside the entry.
  if (from < 0 || to < from || to > static_cast<long long>(data.size())) return {};
  return decode_with(L"UTF-8", data.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::wstring clipboard_html_text(std::string_view data) {
  if (data.starts_with("\xFF\xFE")) return between_fragment_comments(decode_with(L"UTF-16LE", data.substr(2)));
  if (data.starts_with("\xFE\xFF")) return between_fragment_comments(decode_with(L"UTF-16BE", data.substr(2)));
  if (data.starts_with("Version:") && data.find("StartFragment:") != std::string_view::npos)
    return html_fragment_text(data);
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  return between_fragment_comments(decode_with(L"UTF-8", data.substr(0, data.find('\0'))));
}

}  // namespace corvasta::ui
