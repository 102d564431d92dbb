/*
 * Checks a filter text: in wildcard mode, for forbidden characters; otherwise by compiling it as a
 * case-ignoring search expression and turning a compile error into a message with its position.
 */
#include "engine/setup/filter_validation.h"

#include "config/app_settings.h"
#include "engine/search/search_expression.h"
#include "config/utf8_text.h"

namespace corvasta {

std::optional<FilterProblem> validate_filter(const std::wstring& text, std::uint32_t option_flags) {
  if (!(option_flags & option_bit::filename_regex)) {
    if (text.find_first_of(invalid_wildcard_characters) == std::wstring::npos) return std::nullopt;
    return FilterProblem{invalid_wildcard_characters, L"These characters are invalid in wildcards", std::nullopt};
  }
  try {
    SearchExpression expression;
    // The expression is discarded; only whether Build throws matters, and an empty text compiles
    // nothing, so it passes.
    expression.Build(text, false, MakeSyntaxOptions(true, false, option_flags));
  } catch (const boost::regex_error& error) {
    return FilterProblem{from_utf8(error.what()), L"Please correct the wildcard regular expression",
                         error.position()};
  }
  return std::nullopt;
}

}  // namespace corvasta
