#pragma once
// The program's command line: -c configuration file, -t test file, -f folder, -e encoding
// and -s (hand the command line to a running instance); a value standing alone names the
// folder too, as a file manager's "Open With" passes it. Options start with "-" or "/", their
// letter in either case; a value in double quotes may hold blanks. Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvasta {

struct CommandLine {
  static constexpr std::size_t max_value = 260;  // longer values are cut to this length

  std::wstring config_file;
  std::wstring test_file;
  std::wstring folder;
  std::wstring encoding;
  bool single_instance = false;
};

// Parses the argument text (without the program's name). An option followed directly by
// another option ("-t -e x") is left empty; unknown options are read and dropped. A
// free-standing value is the folder when -f gives none (the last one of each counts). A "/"
// starts an option only when its letter stands alone ("/f", "/S"): "/home/ann" is a folder.
CommandLine parse_command_line(std::wstring_view text);

// The --help text of the desktop program.
const char* usage_text();

// The text without its first "-s" that stands alone (at the start or after a blank, and
// followed by a blank or the end): what a running instance parses when the text is handed
// over to it.
std::wstring remove_single_instance_switch(std::wstring_view text);

// The argument text of a Linux argument vector (program name excluded): arguments joined by
// blanks, those that are empty or hold a blank or tab put in double quotes, so that
// parse_command_line reads each back as one value.
std::wstring join_arguments(const std::vector<std::wstring>& arguments);

// join_arguments of main's argv[1] to argv[argc - 1], decoded from UTF-8 (bytes that are not
// UTF-8 become the lone surrogates that file names use inside the program). An argument that
// names an existing folder by a relative path ("corvasta ." in a terminal) is made absolute,
// since a running instance handed the text reads it from its own working folder.
std::wstring argument_text(int argc, const char* const* argv);

}  // namespace corvasta
