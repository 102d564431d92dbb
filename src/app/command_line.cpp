#include "app/command_line.h"

#include "config/utf8_text.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

namespace corvasta {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// "-" always starts an option; "/" only when its letter stands alone, since on Linux a value
// that starts with "/" is an absolute path.
bool starts_option(std::wstring_view text, std::size_t pos) {
  if (text[pos] == L'-') return true;
  if (text[pos] != L'/') return false;
  return pos + 1 < text.size() && !is_blank(text[pos + 1]) && text[pos + 1] != L'/' &&
         (pos + 2 == text.size() || is_blank(text[pos + 2]));
}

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

// "docs" -> "/home/ann/docs" when ./docs is a folder; anything else unchanged.
std::string absolute_if_relative_folder(const char* argument) {
  const std::filesystem::path path(argument);
  std::error_code error;
  if (argument[0] == '-' || !path.is_relative() || !std::filesystem::is_directory(path, error)) return argument;
  std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
  if (error) return argument;
  if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

}  // namespace

CommandLine parse_command_line(std::wstring_view text) {
  CommandLine line;
  std::wstring folder_alone;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const wchar_t c = text[pos];
    if (is_blank(c)) {
      ++pos;
      continue;
    }
    if (starts_option(text, pos)) {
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
      pos = read_value(text, pos, &folder_alone);
    }
    if (pos < text.size() && text[pos] != L'-') ++pos;
  }
  if (line.folder.empty()) line.folder = folder_alone;
  return line;
}

// help2man writes the man page from this text, so it keeps GNU's shape (see corvasta-cli's).
const char* usage_text() {
  return "Usage: corvasta [OPTION]... [FOLDER]\n"
         "Applies one search-and-replace to many text files at once, keeping hidden backups\n"
         "for ten-deep undo. This is the desktop program; corvasta-cli is the command-line\n"
         "one. A FOLDER given alone is selected in the folder tree, unless -f names one.\n"
         "\n"
         "Options:\n"
         "  -f FOLDER      select FOLDER in the folder tree\n"
         "  -e NAME        select the files' encoding NAME (a name of the encoding list)\n"
         "  -t FILE        load FILE (64 KB at most) into the Test tab\n"
         "  -c FILE        read and write the settings in FILE instead of config2.xml\n"
         "  -s             hand this command line to a running Corvasta and end\n"
         "      --help     display this help and exit\n"
         "      --version  output version information and exit\n"
         "\n"
         "An option letter may be upper case and may follow \"/\" instead of \"-\"; a value\n"
         "holding blanks goes in double quotes. The settings live in\n"
         "~/.config/Orlend/Corvasta/config2.xml; a FILE given to -c without a \"/\" lives\n"
         "there too.\n";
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
  for (int i = 1; i < argc; ++i) arguments.push_back(from_utf8(absolute_if_relative_folder(argv[i])));
  return join_arguments(arguments);
}

}  // namespace corvasta
