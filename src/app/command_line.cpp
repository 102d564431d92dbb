#include "app/command_line.h"

#include "config/utf8_text.h"

#include <cwctype>

namespace corvasta {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Reads the value that starts at pos (white space before it already skipped) and returns the
// position of what ended it: the closing quote, the blank after it, or the end. A value that
// starts with "-" is no value: the walk stays on the "-" so that the next option is read.
std::size_t read_value(std::wstring_view text, std::size_t pos, std::wstring* field) {
  if (pos < text.size() && text[pos] == L'-') return pos;
  std::size_t end;
  std::size_t begin = pos;
  if (pos < text.size() && text[pos] == L'"') {
    begin = pos + 1;
    end = text.find(L'"', begin);
    if (end == std::wstring_view::npos) end = text.size();
  } else {
    end = begin;
    while (end < text.size() && !is_blank(text[end])) ++end;
  }
  if (field != nullptr) *field = std::wstring(text.substr(begin, std::min(end - begin, CommandLine::max_value)));
  return end;
}

std::wstring* option_field(CommandLine& line, wchar_t letter) {
  switch (std::towlower(static_cast<wint_t>(letter))) {
    case L'c': return &line.config_file;
    case L't': return &line.test_file;
    case L'f': return &line.folder;
    case L'e': return &line.encoding;
    default: return nullptr;
  }
}

}  // namespace

CommandLine parse_command_line(std::wstring_view text) {
  CommandLine line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const wchar_t c = text[pos];
    if (is_blank(c)) {
      ++pos;
      continue;
    }
    if (c == L'-' || c == L'/') {
      ++pos;  // onto the option letter
      if (pos >= text.size()) break;
      const wchar_t letter = text[pos];
      if (std::towlower(static_cast<wint_t>(letter)) == L's') {
        line.single_instance = true;
      } else {
        ++pos;
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        pos = read_value(text, pos, option_field(line, letter));
      }
    } else {
      pos = read_value(text, pos, nullptr);
    }
    if (pos < text.size() && text[pos] != L'-') ++pos;
  }
  return line;
}

std::wstring remove_single_instance_switch(std::wstring_view text) {
  for (std::size_t pos = text.find(L"-s"); pos != std::wstring_view::npos; pos = text.find(L"-s", pos + 1)) {
    const bool starts_alone = pos == 0 || is_blank(text[pos - 1]);
    const bool ends_alone = pos + 2 == text.size() || is_blank(text[pos + 2]);
    if (starts_alone && ends_alone) {
      std::wstring result(text);
      result.erase(pos, 2);
      return result;
    }
  }
  return std::wstring(text);
}

std::wstring join_arguments(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const std::wstring& argument : arguments) {
    if (!text.empty()) text += L' ';
    const bool quote = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
    if (quote) text += L'"';
    text += argument;
    if (quote) text += L'"';
  }
  return text;
}

std::wstring argument_text(int argc, const char* const* argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(from_utf8(argv[i]));
  return join_arguments(arguments);
}

}  // namespace corvasta
