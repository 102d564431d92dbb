#pragma once
// The one process-wide record of everything the program remembers between runs.
// Created with its defaults on first use; filled from config2.xml at start-up and written
// back at exit. User-interface thread only; every part reads and writes the fields directly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvasta {

// Bits of AppSettings::flags, the option word of the Options tab.
namespace option_bit {
constexpr std::uint32_t syntax_perl = 1u << 0;
constexpr std::uint32_t syntax_extended = 1u << 1;
constexpr std::uint32_t syntax_basic = 1u << 2;
constexpr std::uint32_t collate_ranges = 1u << 3;
constexpr std::uint32_t newline_alternatives = 1u << 4;
constexpr std::uint32_t no_perl_extensions = 1u << 5;
constexpr std::uint32_t ignore_whitespace = 1u << 6;
constexpr std::uint32_t no_empty_expressions = 1u << 7;
constexpr std::uint32_t extended_no_escape_in_lists = 1u << 8;
constexpr std::uint32_t no_back_references = 1u << 9;
constexpr std::uint32_t no_char_classes = 1u << 10;
constexpr std::uint32_t no_intervals = 1u << 11;
constexpr std::uint32_t basic_no_escape_in_lists = 1u << 12;
constexpr std::uint32_t plus_qm_literal = 1u << 13;
constexpr std::uint32_t vbar_literal = 1u << 14;
constexpr std::uint32_t format_perl = 1u << 15;
constexpr std::uint32_t format_extended = 1u << 16;
constexpr std::uint32_t format_simple = 1u << 17;
constexpr std::uint32_t filename_regex = 1u << 18;
constexpr std::uint32_t reload_test_file = 1u << 19;
constexpr std::uint32_t no_backup_prompt_on_folder_change = 1u << 20;
constexpr std::uint32_t match_hidden = 1u << 21;
constexpr std::uint32_t match_system = 1u << 22;
constexpr std::uint32_t match_read_only = 1u << 23;
constexpr std::uint32_t quiet_unchanged = 1u << 24;
constexpr std::uint32_t line_breaks_crlf = 1u << 25;
constexpr std::uint32_t line_breaks_lf = 1u << 26;
constexpr std::uint32_t line_breaks_cr = 1u << 27;

constexpr std::uint32_t syntax_mask = syntax_perl | syntax_extended | syntax_basic;
constexpr std::uint32_t syntax_options_mask = 0x7FF8;  // bits 3 to 14
constexpr std::uint32_t format_mask = format_perl | format_extended | format_simple;
constexpr std::uint32_t line_breaks_mask = line_breaks_crlf | line_breaks_lf | line_breaks_cr;
}  // namespace option_bit

// Bits of AppSettings::modes, the Replace form's check boxes.
namespace mode_bit {
constexpr std::uint32_t regex = 1u << 0;
constexpr std::uint32_t whole_words = 1u << 1;
constexpr std::uint32_t match_case = 1u << 2;
constexpr std::uint32_t auto_subfolders = 1u << 3;
constexpr std::uint32_t literal_replacement = 1u << 4;
constexpr std::uint32_t dot_matches_newline = 1u << 5;
constexpr std::uint32_t dot_matches_null = 1u << 6;
}  // namespace mode_bit

// Linux text uses LF, so "Linefeed only" takes the place of CR LF in the initial word.
// The maker's web site (update check and forum page) unless the settings name another.
#ifdef CORVASTA_WEB_SITE
inline constexpr wchar_t default_web_site[] = L"" CORVASTA_WEB_SITE;
#else
inline constexpr wchar_t default_web_site[] = L"https://www.orlend.com";
#endif

constexpr std::uint32_t default_option_flags =
    option_bit::syntax_perl | option_bit::format_perl | option_bit::line_breaks_lf;  // 0x4008001

struct WindowPlacement {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t show_state = 0;  // 0 normal, 1 maximized, 2 minimized
  std::int32_t folder_pane_width = 0;
  std::int32_t upper_pane_height = 0;
};

struct ScreenRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// Stored as 12 bytes; the last three are kept as they were read.
struct TipState {
  std::int32_t tip_set = 0;
  std::int32_t offset = 0;  // of the current tip, in wide characters
  std::uint8_t hide_at_startup = 0;
  std::uint8_t reserved[3] = {0, 0, 0};
};

class SettingsObserver;

class AppSettings {
 public:
  AppSettings() = default;
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // Tells every registered observer, in the order they registered.
  void notify_changed();

  std::vector<SettingsObserver*> observers;
  bool loaded = false;
  WindowPlacement main_placement;
  ScreenRect registers_rect;
  std::uint32_t flags = default_option_flags;
  std::uint32_t modes = 0;
  TipState tip;
  std::uint32_t once_only = 0;     // bit 0: the welcome page has been shown
  std::uint32_t control_bars = 7;  // bit 0 standard tool bar, bit 1 font tool bar
  std::int32_t font_scale = 100;   // percent
  bool monospaced = false;
  std::wstring monospaced_font = L"Courier New";
  std::wstring folder;
  std::wstring encoding;
  // Under "Automatic": what a file that is no Unicode form is read in.
  std::wstring fallback_encoding = L"windows-1252";
  std::wstring include_filter;
  std::wstring exclude_filter;
  std::vector<std::wstring> include_history;
  std::vector<std::wstring> exclude_history;
  std::vector<std::wstring> recent_folders;
  std::wstring web_site = default_web_site;  // scheme and host, no trailing "/"
  std::string error_text;  // message of the last failed load or save
};

// The process-wide record, made with the defaults on first use.
AppSettings& settings();

// Registers itself with settings() while it lives.
class SettingsObserver {
 public:
  SettingsObserver();
  virtual ~SettingsObserver();
  SettingsObserver(const SettingsObserver&) = delete;
  SettingsObserver& operator=(const SettingsObserver&) = delete;

  virtual void settings_changed() = 0;
};

// An observer that calls a function, for a class that only wants to hear of a change.
class SettingsCallback : public SettingsObserver {
 public:
  explicit SettingsCallback(std::function<void()> changed) : changed_(std::move(changed)) {}
  void settings_changed() override { changed_(); }

 private:
  std::function<void()> changed_;
};

}  // namespace corvasta
