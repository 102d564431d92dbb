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
    {string_id::update_available, L"An update is available for download. Would you like more information?"},
    {string_id::latest_release_running, L"You are already running the latest release"},
    {string_id::update_check_failed, L"Unable to check for updates"},
    {string_id::application_name, L"Corvasta"},
    {string_id::help_launch_failed, L"Failed to launch help."},
};

static_assert(std::ranges::is_sorted(table, {}, &std::pair<unsigned, std::wstring_view>::first));

}  // namespace

std::wstring_view resource_string(unsigned id) {
  const auto* entry = std::ranges::lower_bound(table, id, {}, &std::pair<unsigned, std::wstring_view>::first);
  return entry != std::end(table) && entry->first == id ? entry->second : std::wstring_view{};
}

}  // namespace corvasta
