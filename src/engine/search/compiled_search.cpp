/*
 * Builds the expression from a spec and checks its replacement, so one call either gives a usable
 * expression or throws.
 */
#include "engine/search/compiled_search.h"

#include <stdexcept>

#include "config/utf8_text.h"
#include "engine/search/format_validation.h"

namespace corvasta {

SearchExpression CompileSearch(const SearchSpec& spec) {
  SearchExpression expression;
  expression.Build(spec.pattern, spec.whole_words, spec.syntax_options);  // regex_error propagates
  // Checked after Build, so a pattern that fails to compile is reported before a format that nests
  // too deep.
  if (const auto problem = validate_format(spec.replacement, spec.format_flags))
    throw std::invalid_argument(to_utf8(problem->text));  // the formatter would overflow the stack
  return expression;
}

}  // namespace corvasta
