#pragma once
// The command line of corvasta-cli, and how it sets the option and mode words that the
// desktop program's controls would set.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvasta::cli {

enum class ColourChoice { automatic, always, never };

// What one call of the program does: a Replace All (or its preview), or one of the undo
// journal's commands.
enum class Action { replace, dry_run, undo, redo, history, show, delete_undo_files };

struct CliOptions {
  std::wstring search;
  std::wstring replacement;
  std::wstring include = L"*";
  std::wstring exclude;
  std::optional<std::wstring> encoding;  // as shown in the list; default when absent
  // Under -E auto (--fallback-encoding); the settings' when absent.
  std::optional<std::wstring> fallback_encoding;
  bool recursive = false;
  std::uint32_t flags = 0;  // the option word, starting from the settings in effect
  std::uint32_t modes = 0;  // the Replace form's check boxes
  ColourChoice colour = ColourChoice::automatic;
  std::vector<std::wstring> folders;
  bool help = false;
  bool version = false;
  bool list_encodings = false;  // --list-encodings: print the names -E takes, one a line
  Action action = Action::replace;
  bool force = false;  // --undo restores files changed since the run too
  std::size_t shown_run = 1;  // --show N: the run's number in --history, 1 the newest
  bool new_history = false;  // a damaged undo journal is set aside for a new one
  std::optional<std::string> config_file;        // --config: read this settings file instead
  std::optional<std::string> write_config_file;  // --write-config: write the settings, then stop
};

struct ParseResult {
  CliOptions options;
  std::string error;  // a usage error; empty when the line was understood
};

// What the settings file supplies before the options are applied.
struct SettingsDefaults {
  std::uint32_t flags = 0;
  std::uint32_t modes = 0;
  std::wstring encoding;  // empty: the default encoding
  std::wstring fallback_encoding;  // empty: windows-1252
  std::wstring include;   // empty: "*"
  std::wstring exclude;
};

// Parses argv. The words, encoding and filters start from the settings in effect, and the
// options change them as the desktop program's controls would.
ParseResult parse_command_line(int argc, char** argv, const SettingsDefaults& defaults);


const char* usage_text();

// What -E takes for reading each file in its own encoding ("Automatic" in the settings).
inline constexpr const wchar_t* automatic_encoding_option = L"auto";

}  // namespace corvasta::cli
