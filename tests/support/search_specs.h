#pragma once
// The search the engine tests run with: every file ("*"), UTF-8, matching case,
// the replacement options from the settings.

#include <string>

#include "config/app_settings.h"
#include "engine/search/search_expression.h"
#include "engine/search/search_spec.h"

namespace corvasta::test {

inline SearchSpec utf8_spec(const std::wstring& pattern, const std::wstring& replacement, bool regex = false,
                            bool literal_replacement = false) {
  SearchSpec s;
  s.pattern = pattern;
  s.replacement = replacement;
  s.encoding = L"UTF-8";
  s.include_filter = L"*";
  s.syntax_options = MakeSyntaxOptions(regex, true);
  s.match_flags = MakeMatchFlags(false, false);
  s.format_flags = MakeFormatFlags(literal_replacement, settings().flags);
  return s;
}

}  // namespace corvasta::test
