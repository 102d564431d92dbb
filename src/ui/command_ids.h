/*
 * Fixed unsigned numbers for each command, shared by the command table, the icons, the rules and
 * the routing. None of them is 0, which the menu and toolbar layouts use as a separator. Each
 * number must stay distinct, because lookups such as command_spec return the first entry whose
 * number matches.
 */
#pragma once
// Numbers of the program's commands. The numbers double as string-table ids: the string
// with a command's number holds its status-bar prompt and, after a line break, its tooltip.

namespace corvasta::ui::command_id {

// The numbers need not be consecutive; every user finds a command by its value, never by its
// position.
inline constexpr unsigned save_as = 32784;
inline constexpr unsigned delete_undo_files = 32785;
inline constexpr unsigned replace_all = 32786;
inline constexpr unsigned test_find = 32787;
inline constexpr unsigned test_replace = 32788;
inline constexpr unsigned test_subexpressions = 32789;
inline constexpr unsigned load_test_file = 32790;
inline constexpr unsigned reload_test_file = 32791;
inline constexpr unsigned load_test_file_from_log = 32792;
inline constexpr unsigned cancel = 32793;
inline constexpr unsigned undo = 32794;
inline constexpr unsigned redo = 32795;
inline constexpr unsigned clear_log = 32796;
inline constexpr unsigned increase_font = 32797;
inline constexpr unsigned decrease_font = 32798;
inline constexpr unsigned fixed_pitch_font = 32799;
inline constexpr unsigned next_pane = 32800;
inline constexpr unsigned previous_pane = 32801;
inline constexpr unsigned refresh_folders = 32803;
inline constexpr unsigned fonts_changed = 32804;
inline constexpr unsigned refresh_idle_text = 32805;
inline constexpr unsigned next_tab = 32806;
inline constexpr unsigned previous_tab = 32807;
inline constexpr unsigned folder_selector = 32808;
inline constexpr unsigned replace_tab = 32809;
inline constexpr unsigned options_tab = 32810;
inline constexpr unsigned log_tab = 32811;
inline constexpr unsigned test_tab = 32812;
inline constexpr unsigned standard_toolbar = 32813;
inline constexpr unsigned font_toolbar = 32814;
inline constexpr unsigned paste_html = 32815;
inline constexpr unsigned forums = 32818;
inline constexpr unsigned tip_of_the_day = 32819;
inline constexpr unsigned context_help = 32820;
inline constexpr unsigned check_for_updates = 32823;
inline constexpr unsigned preview = 32824;
inline constexpr unsigned replace_ticked = 32825;
inline constexpr unsigned preview_tab = 32826;
inline constexpr unsigned history_tab = 32827;
// The recent folders take eight consecutive numbers, 57616 to 57623. The command table and the
// File menu list only this first one, which stands for the whole block.
inline constexpr unsigned recent_folder_first = 57616;  // to recent_folder_first + 7
// Must agree with the span that recent_folder_first begins, so first + count - 1 is the last
// number of the block.
inline constexpr unsigned recent_folder_count = 8;
// These numbers sit outside the run of the other commands; the code here only needs them to be
// distinct.
inline constexpr unsigned about = 57664;
inline constexpr unsigned exit = 57665;
inline constexpr unsigned help_topics = 57667;

}  // namespace corvasta::ui::command_id
