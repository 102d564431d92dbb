/*
 * Holds every displayed text in one constexpr array of id and text pairs, sorted by id, and
 * answers lookups with a binary search over it. Ids named in string_id and bare numeric ids share
 * the same table and the same ordering rule. The static_assert below checks that ordering at
 * compile time, so an entry inserted out of place stops the build instead of making lookups
 * silently miss. An id that is not in the table yields an empty view rather than an error, so
 * callers must read an empty result as "no such string".
 */
#include "app/resource_strings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvasta {
namespace {

// Kept in order of id.
constexpr std::pair<unsigned, std::wstring_view> table[] = {
    {string_id::standard_toolbar, L"Standard"},
    {string_id::font_toolbar, L"Font"},
    {string_id::folder_selector_title, L"Folder Selector:"},
    {string_id::log_tab, L"Log"},
    {string_id::test_tab, L"Test"},
    {string_id::save_filter,
     L"All Files (*.*)|*.*|Text Files (*.txt,*.ini)|*.txt;*.ini|C/C++ (*.cpp,*.c,*.h,*.hpp,*.cxx,*.hxx,*.inl)|"
     L"*.cpp;*.c;*.h;*.hpp;*.cxx;*.hxx;*.inl|HTML (*.htm*,*.stm*)|*.html;*.htm;*.stml;*.stm|Java (*.java)|*.java||"},
    {string_id::open_filter, L"All files (*.*)|*.*||"},
    {string_id::delete_undo_warning,
     L"This action will prevent you from undoing any changes you have made.\nDo you want to proceed?"},
    {string_id::delete_backups_question, L"Would you like to delete all backup files used for undo?"},
    {string_id::gathering_files, L"Gathering the set of files matching the wildcards ..."},
    {string_id::no_match, L"No match for search expression"},
    {string_id::number_column, L"Number"},
    {string_id::contents_column, L"Contents"},
    {string_id::no_files_matched, L"No files matched %s"},
    {string_id::correct_regex, L"Please correct the regular expression"},
    {string_id::invalid_wildcard_characters, L"These characters are invalid in wildcards"},
    {string_id::correct_wildcard_regex, L"Please correct the wildcard regular expression"},
    {string_id::text_limit_exceeded, L"Action would exceed the limit on text in this control"},
    {string_id::did_you_know, L"Did you know ..."},
    {string_id::preview_tab, L"Preview"},
    {string_id::history_tab, L"History"},
    // The Options tab's headings and items, in the order the tab shows them.
    {512, L"Regular expression syntax:"},
    {513, L"Perl/ECMAScript"},
    {514, L"POSIX extended"},
    {515, L"POSIX basic"},
    {516, L"Common regular expression options:"},
    {517, L"Use locale specific collation for character set ranges"},
    {518, L"Allow newline separated lists to be used for alternatives."},
    {528, L"Perl/ECMAScript regular expression options:"},
    {529, L"Disable Perl extensions"},
    {530, L"Ignore unescaped whitespace in the expression"},
    {531, L"Prohibit empty expressions/alternatives"},
    {532, L"POSIX extended regular expression options:"},
    {533, L"'\\' is literal in character sets such as [\\t]"},
    {534, L"Disable back references"},
    {535, L"POSIX basic regular expression options:"},
    {536, L"Prohibit character classes such as [[:alnum:]]"},
    {537, L"Prohibit bounded repeats such as a{2,3}"},
    {538, L"'\\' is literal in character sets such as [\\t]"},
    {539, L"'+' and '?' are literal, unless escaped with '\\'"},
    {540, L"'|' is literal, unless escaped with '\\'"},
    {544, L"Replacement format syntax:"},
    {545, L"Perl"},
    {546, L"Extended"},
    {547, L"Simple"},
    {548, L"File options:"},
    {549, L"Match file names with a regular expression"},
    {550, L"Reload the test file after each Replace All and Undo command"},
    {551, L"Do not prompt to delete backup files when changing folders"},
    {552, L"File system attribute filters:"},
    {553, L"Match hidden files and folders"},
    {554, L"Match system files and folders"},
    {555, L"Match read-only files"},
    {560, L"Logging options:"},
    {561, L"Do not log files that have not been modified"},
    {562, L"Literal line break characters:"},
    {563, L"Carriage return and linefeed (Windows/DOS)"},
    {564, L"Linefeed only (Unix)"},
    {565, L"Carriage return only (Mac)"},
    {string_id::state_off_marker, L" [Off]"},
    {string_id::state_on_marker, L" [On]"},
    {string_id::update_available, L"An update is available for download. Would you like more information?"},
    {string_id::latest_release_running, L"You are already running the latest release"},
    {string_id::update_check_failed, L"Unable to check for updates"},
    // Command prompts: the string with a command's number holds its status-bar prompt and,
    // after a line break, its toolbar tooltip.
    {32784, L"Save the log or test file\nSave As"},
    {32785, L"Delete the backup files containing undo information"},
    {32786, L"Run the replace command\nReplace All"},
    {32787, L"Test the regular expression\nTest Find"},
    {32788, L"Test the effect of the replacement command\nTest Replace"},
    {32789, L"Test the sub-expression registers\nTest Sub-expressions"},
    {32790, L"Load a file into the Test pane\nLoad a Test File"},
    {32791, L"Reload the file in the Test pane\nReload the Test File"},
    {32793, L"Cancel the replace command\nCancel"},
    {32794, L"Undo the last replace command\nUndo"},
    {32795, L"Redo the last replace command\nRedo"},
    {32796, L"Clear the contents of the log"},
    {32797, L"Increase font size\nIncrease font size"},
    {32798, L"Decrease font size\nDecrease font size"},
    {32799, L"Set fixed pitch font\nMonospaced font"},
    {32800, L"Switch to the next window pane"},
    {32801, L"Switch to the previous window pane"},
    {32803, L"Refresh the list of folders"},
    {32808, L"Activate the Folder Selector"},
    {32809, L"Activate the Replace tab"},
    {32810, L"Activate the Options tab"},
    {32811, L"Activate the Log tab"},
    {32812, L"Activate the Test tab"},
    {32813, L"Show or hide the standard toolbar\nToggle standard toolBar"},
    {32814, L"Show or hide the font toolbar\nToggle font toolBar"},
    {32815, L"Insert HTML text from clipboard"},
    {32818, L"Access the Corvasta forum"},
    {32819, L"Display the tip of the day"},
    {32824, L"Show every change Replace All would make, without changing any file\nPreview"},
    {32825, L"Replace the changes ticked on the Preview tab\nReplace ticked"},
    {32826, L"Activate the Preview tab"},
    {string_id::application_name, L"Corvasta"},
    {57665, L"Quit the application; prompts to save documents\nExit"},
    {string_id::help_launch_failed, L"Failed to launch help."},
};

// std::ranges::is_sorted is constexpr, so this check runs at compile time; lower_bound below
// depends on it. The projection compares only the ids, not the texts. Two entries with the same id
// would still pass, because is_sorted accepts equal neighbours; a lookup would then return the
// first of them.
static_assert(std::ranges::is_sorted(table, {}, &std::pair<unsigned, std::wstring_view>::first));

}  // namespace

// The returned view points into the static table, which lasts for the whole process, so callers
// may keep it without copying. The texts are never written to, so concurrent lookups read only
// constant data.
std::wstring_view resource_string(unsigned id) {
  // lower_bound returns the first entry whose id is not less than the one asked for, which takes a
  // handful of comparisons at this table's size. For example, id 411 lands on 412 (no_match),
  // since 411 is not in the table.
  const auto* entry = std::ranges::lower_bound(table, id, {}, &std::pair<unsigned, std::wstring_view>::first);
  // Both tests are needed. An id above the largest one, such as 70000, gives the end pointer, and
  // a gap such as 411 gives a neighbour with a different id. In either case the result is the
  // empty view.
  return entry != std::end(table) && entry->first == id ? entry->second : std::wstring_view{};
}

}  // namespace corvasta
