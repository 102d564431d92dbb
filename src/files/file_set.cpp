/*
 * Builds the list of files one Replace All will work on. gather compiles the Include and Exclude
 * texts with filter_to_regex and calls add_folder for each folder. add_folder reads the folder
 * through folder_listing, sets aside leftover lists, skips entries by kind and attributes, and
 * passes each remaining path to add_file, which tests the filters and the leave_out predicate. A
 * cancel reported by the context after any candidate stops the whole gathering.
 */
#include "files/file_set.h"

#include <boost/token_functions.hpp>
#include <boost/tokenizer.hpp>

#include <stdexcept>

#include "config/app_settings.h"
#include "files/file_attributes.h"

namespace corvasta {
namespace rc = boost::regex_constants;

namespace {

std::wstring name_of(const std::wstring& path) {
  const auto slash = path.rfind(L'/');
  // A path without "/" is taken as a bare name.
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// regex_match succeeds only when the expression covers the whole name, so "txt" does not match
// "a.txt".
bool whole_match(const Regex& expression, const std::wstring& name) { return boost::regex_match(name, expression); }

}  // namespace

file_set::file_set(CommandContext& context, std::uint32_t option_flags)
    : m_context(context), m_option_flags(option_flags) {}

file_set::file_set(CommandContext& context) : file_set(context, settings().flags) {}

std::size_t file_set::gather(const std::vector<std::wstring>& folders, const std::wstring& include_filter,
                             const std::wstring& exclude_filter, bool subfolders) {
  // m_gathered starts true and leave_out clears it, so a new predicate forces a fresh walk even
  // when the filter texts are unchanged.
  if (m_gathered && include_filter == m_include_filter && exclude_filter == m_exclude_filter) return m_paths.size();

  m_context.SetBusy(true);
  try {
    m_gathered = false;
    m_cancelled = false;
    m_paths.clear();
    m_leftover_lists.clear();
    m_include_filter = include_filter;
    m_exclude_filter = exclude_filter;
    m_subfolders = subfolders;
    // Both filters are dropped before compiling, so a throw leaves no filter from the last
    // gathering behind.
    m_include.reset();
    m_exclude.reset();
    m_include = filter_to_regex(include_filter, m_option_flags);
    // An empty Exclude text compiles to nothing, and then nothing is excluded.
    if (!exclude_filter.empty()) m_exclude = filter_to_regex(exclude_filter, m_option_flags);
    // A cancel ends the whole walk: going on with the next folder would list its first
    // file before the next check, leaving stray files from every remaining folder.
    for (const std::wstring& folder : folders) {
      if (!add_folder(folder)) break;
    }
    m_gathered = true;
  } catch (...) {
    m_paths.clear();
    m_context.SetBusy(false);
    throw;
  }
  m_context.SetBusy(false);
  return m_paths.size();
}

bool file_set::add_folder(const std::wstring& folder) {
  folder_listing listing(folder);
  // An unreadable folder adds nothing but lets the walk go on to the next one.
  if (!listing.is_open()) return true;
  const std::wstring prefix = !folder.empty() && folder.back() == L'/' ? folder : folder + L'/';
  const bool match_hidden = (m_option_flags & option_bit::match_hidden) != 0;
  const bool match_system = (m_option_flags & option_bit::match_system) != 0;
  const bool match_read_only = (m_option_flags & option_bit::match_read_only) != 0;
  const std::wstring leftover_prefix = hidden_list_leftover_prefix;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    // Leftover lists are recorded before their attributes are read, whatever their kind, and are
    // never offered as files.
    if (listing.name(i).compare(0, leftover_prefix.size(), leftover_prefix) == 0) {
      m_leftover_lists.push_back(prefix + listing.name(i));
      continue;
    }
    const std::optional<file_attributes> attributes = listing.attributes(i);
    // Entries that vanished since the listing, folders and "other" kinds are skipped.
    if (!attributes || attributes->kind != file_kind::regular) continue;
    // The folder's record of hidden names belongs to the program, whatever the options.
    if (listing.name(i) == hidden_list_file_name) continue;
    if ((attributes->hidden && !match_hidden) || (attributes->system && !match_system) ||
        (attributes->read_only && !match_read_only))
      continue;
    if (!add_file(prefix + listing.name(i))) {
      m_cancelled = true;
      return false;
    }
  }
  return true;
}

void file_set::leave_out(std::function<bool(const std::wstring&)> is_left_out) {
  m_gathered = false;
  m_left_out = std::move(is_left_out);
}

bool file_set::add_file(const std::wstring& path) {
  // A backslash is an ordinary character of a Linux file name, never a separator: the
  // path stays exactly as the folder listed it.
  const std::wstring name = name_of(path);
  // The left-out predicate is asked last, only for names that pass both filters.
  if (m_include && whole_match(*m_include, name) && !(m_exclude && whole_match(*m_exclude, name)) &&
      !(m_left_out && m_left_out(path)))
    m_paths.push_back(path);
  // The cancel is checked after every candidate, whether or not it was listed.
  return !m_context.CheckCancel();
}

std::wstring file_set::wildcards_to_pattern(const std::wstring& text) {
  using separator = boost::escaped_list_separator<wchar_t>;
  // Backslash escapes, a space separates wildcards and double quotes group, so "\"my file.txt\"
  // *.c" gives two tokens.
  const boost::tokenizer<separator, std::wstring::const_iterator, std::wstring> tokens(text,
                                                                                      separator(L'\\', L' ', L'"'));
  std::wstring pattern;
  for (const std::wstring& token : tokens) {
    if (!pattern.empty()) pattern += L'|';
    for (std::size_t i = 0; i < token.size(); ++i) {
      const wchar_t c = token[i];
      // For example "*.txt a?c" becomes ".*\.txt$|a.c$".
      if (c == L'*')
        pattern += L".*";
      else if (c == L'?')
        pattern += L'.';
      else if (c == L'.')
        pattern += i + 1 < token.size() ? L"\\." : L"";  // "name." stands for "name"
      else
        pattern += c;
    }
    pattern += L'$';
  }
  return pattern;
}

Regex file_set::filter_to_regex(const std::wstring& text, std::uint32_t option_flags) {
  std::wstring pattern;
  // Wildcard patterns are always compiled with the perl syntax.
  SyntaxOptions options = rc::perl;
  if (option_flags & option_bit::filename_regex) {
    pattern = text;
    if (option_flags & option_bit::syntax_extended)
      options = rc::extended;
    else if (option_flags & option_bit::syntax_basic)
      options = rc::basic;
  } else {
    pattern = wildcards_to_pattern(text);
  }
  // An empty Include text, or one made only of separators, ends here.
  if (pattern.empty()) throw std::invalid_argument("Missing file filter");
  return Regex(pattern, options | rc::icase);
}

}  // namespace corvasta
