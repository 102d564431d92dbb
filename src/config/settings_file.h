#pragma once
// Reading the settings record from config2.xml at start-up and writing it back at exit.
//
// The file holds the sections Placement, Options, Replace, History and Visibility under the
// application element (see xml_config.h for the value forms); it is always written from a
// fresh tree, so values this program does not know are not carried over. A load that fails
// leaves record.loaded false, and save_settings then writes nothing: a file the program
// could not read is never replaced. A file written by an older major version is ignored
// ("Ignoring incompatible configuration file"): loaded becomes true, the defaults stay and
// the file is replaced at exit.
//
// User-interface thread only, once at start-up and once at exit.

#include "config/app_settings.h"
#include "config/version_info.h"

#include <string>
#include <string_view>

namespace corvasta {

inline constexpr wchar_t default_config_file_name[] = L"config2.xml";

// The screen's logical pixels per inch; the window's default placement is given for 96.
struct ScreenResolution {
  double dpi_x = 96;
  double dpi_y = 96;
};

// The main window's placement before anything is read: 10, 10, 800 x 720 pixels at 96 pixels
// per inch, folder pane 240 wide, upper pane 480 high, each scaled and rounded. A resolution
// that is not a positive number counts as 96.
WindowPlacement default_placement(ScreenResolution screen);

// Fills record from the file (a bare name lives in the per-user configuration folder, a name
// with a "/" is a path). Returns true when the file was read, or was missing and the defaults
// stand; on false record.error_text holds the message to show, and the fields read before the
// failure keep what was read. The option word always ends up with exactly one line-break
// choice (Linefeed only when the file names none or several).
bool load_settings(AppSettings& record, std::wstring_view file_name = default_config_file_name,
                   ScreenResolution screen = {}, const VersionInfo& version = version_info());

// Writes record to the file when record.loaded is set; returns whether it was written. On a
// failure record.error_text holds the message and the old file is unchanged.
bool save_settings(AppSettings& record, std::wstring_view file_name = default_config_file_name,
                   const VersionInfo& version = version_info());

// The full path of the settings file (the per-user folders are created when missing).
std::wstring settings_file_path(std::wstring_view file_name = default_config_file_name,
                                const VersionInfo& version = version_info());

// Whether a file written by version `stored` is too old for the running version: its
// leading number (or, when either text does not start with a digit, its first character,
// an empty text counting as 0) is smaller.
bool is_incompatible_version(std::wstring_view stored, std::wstring_view running);

}  // namespace corvasta
