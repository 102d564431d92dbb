#pragma once
// The program's string table: every text the program shows by number (message boxes, tab
// and toolbar titles, status-bar texts, log lines written with WriteResource). One table
// for the window and the command-line front end, so both say the same words.

#include <string_view>

namespace corvasta {

namespace string_id {
inline constexpr unsigned standard_toolbar = 400;
inline constexpr unsigned font_toolbar = 401;
inline constexpr unsigned folder_selector_title = 402;
inline constexpr unsigned log_tab = 403;
inline constexpr unsigned test_tab = 404;
inline constexpr unsigned save_filter = 405;
inline constexpr unsigned open_filter = 406;
inline constexpr unsigned delete_undo_warning = 407;
inline constexpr unsigned delete_backups_question = 408;
inline constexpr unsigned gathering_files = 410;
inline constexpr unsigned no_match = 412;
inline constexpr unsigned number_column = 413;
inline constexpr unsigned contents_column = 414;
inline constexpr unsigned no_files_matched = 415;
inline constexpr unsigned correct_regex = 416;
inline constexpr unsigned invalid_wildcard_characters = 417;
inline constexpr unsigned correct_wildcard_regex = 418;
inline constexpr unsigned text_limit_exceeded = 419;
inline constexpr unsigned did_you_know = 421;
inline constexpr unsigned preview_tab = 422;
inline constexpr unsigned history_tab = 423;
// Appended to an Options tab item's text while a screen reader runs.
inline constexpr unsigned state_off_marker = 592;
inline constexpr unsigned state_on_marker = 593;
inline constexpr unsigned update_available = 596;
inline constexpr unsigned latest_release_running = 597;
inline constexpr unsigned update_check_failed = 598;
inline constexpr unsigned application_name = 57344;
inline constexpr unsigned help_launch_failed = 61703;
}  // namespace string_id

// The text of a string id; the empty text for an id the table does not hold.
std::wstring_view resource_string(unsigned id);

}  // namespace corvasta
