#pragma once
// The values that describe one search: what Replace All carries and its report shows.

#include <string>
#include <vector>

#include "engine/search/search_expression.h"

namespace corvasta {

struct SearchSpec {
  std::wstring pattern;      // as typed
  std::wstring replacement;  // as typed
  std::wstring encoding;     // resolved converter name, or automatic_encoding
  // Under automatic_encoding, what a file that is no Unicode form is read in (resolved).
  std::wstring fallback_encoding;
  std::wstring root_folder;  // empty for commands made from checked folders
  std::wstring include_filter;
  std::wstring exclude_filter;
  SyntaxOptions syntax_options = 0;
  MatchFlags match_flags = boost::regex_constants::match_default;
  MatchFlags format_flags = boost::regex_constants::format_perl;
  bool whole_words = false;
  bool search_subfolders = false;
  bool quiet_unchanged = false;  // the report leaves out the files without a match
  // The run's folders that lie below no other of them: where its backups can be, should
  // its record of them be lost.
  std::vector<std::wstring> top_folders;
};

}  // namespace corvasta
