#pragma once
// The set of files one Replace All works on: every file of the checked folders whose name
// passes the Include filter and not the Exclude filter, and whose attributes the options
// allow. Made fresh for each run on the user-interface thread, filled by one gather, then
// copied into the command. Folders are never descended into: a subtree is covered by
// checking each of its folders. The walk asks the command context after each candidate
// file, so the user can cancel it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/command_sinks.h"
#include "files/regex_types.h"

namespace corvasta {

class file_set {
 public:
  // option_flags: the option word of the run (filter syntax, attribute options).
  file_set(CommandContext& context, std::uint32_t option_flags);
  // With the option word of the settings as they are now (for a caller outside a run).
  explicit file_set(CommandContext& context);

  // Lists the files of each folder in turn, with the filters compiled by filter_to_regex
  // and the attribute options of the set's option word, and returns how many were listed.
  // When both filter texts equal those of the last gathering (both empty for a fresh
  // set), returns the current count without walking. Marks the context busy while it
  // walks. Throws std::invalid_argument "Missing file filter" for an empty Include text
  // with a non-empty Exclude text, and the tokenizer's or the regular-expression
  // library's exception for a filter that does not compile; the set is then empty.
  std::size_t gather(const std::vector<std::wstring>& folders, const std::wstring& include_filter,
                     const std::wstring& exclude_filter, bool subfolders);

  // Offers every file entry of the folder, in name order, to add_file. A folder that
  // cannot be read adds nothing. False once the user has cancelled.
  bool add_folder(const std::wstring& folder);
  // Lists the path if its name (the part after the last "/") passes the filters. False
  // once the user has cancelled.
  bool add_file(const std::wstring& path);

  // The compiled filter, matched against whole names, ignoring case. In wildcard mode the
  // text is a list of wildcards separated by spaces; with option_bit::filename_regex it is
  // one regular expression of the chosen syntax group.
  static Regex filter_to_regex(const std::wstring& text, std::uint32_t option_flags);
  // The regular expression a wildcard list stands for (empty for an empty text). Throws
  // boost::escaped_list_error for a bad escape.
  static std::wstring wildcards_to_pattern(const std::wstring& text);

  // Paths that are never listed, whatever their attributes: the backups that the undo
  // history records. A backup that could not be hidden looks like any file; the front end
  // hands them over before gathering so that a run never edits the only copy of an
  // original. A file of the user's own that is merely named like a backup is listed. Asked
  // only for the files that pass the filters.
  void leave_out(std::function<bool(const std::wstring&)> is_left_out);

  const std::wstring& root_folder() const { return m_root_folder; }
  const std::wstring& include_filter() const { return m_include_filter; }
  const std::wstring& exclude_filter() const { return m_exclude_filter; }
  bool subfolders() const { return m_subfolders; }
  const std::vector<std::wstring>& paths() const { return m_paths; }
  // Hands the paths over (a run that keeps them itself), leaving none.
  std::vector<std::wstring> take_paths() { return std::exchange(m_paths, {}); }
  // Whether the last gathering was cut short by a cancel: the paths are then only those
  // found before it, and the caller should not act on them as the whole set.
  bool cancelled() const { return m_cancelled; }
  // The leftovers of a folder's list found in the folders walked (a process killed while it
  // wrote a .hidden), never files to search; a Replace All removes them.
  const std::vector<std::wstring>& leftover_lists() const { return m_leftover_lists; }

 private:
  CommandContext& m_context;
  std::wstring m_root_folder;
  std::wstring m_include_filter;
  std::wstring m_exclude_filter;
  bool m_subfolders = false;
  std::vector<std::wstring> m_paths;
  std::vector<std::wstring> m_leftover_lists;
  std::function<bool(const std::wstring&)> m_left_out;
  std::optional<Regex> m_include;
  std::optional<Regex> m_exclude;
  const std::uint32_t m_option_flags;
  bool m_gathered = true;  // the filter texts describe the paths held
  bool m_cancelled = false;
};

}  // namespace corvasta
