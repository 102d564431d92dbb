#pragma once
// Compiling a search the way every command searches: Replace All, its dry run, the
// preview's shown changes and the Test commands.

#include "engine/search/search_expression.h"
#include "engine/search/search_spec.h"

namespace corvasta {

// Throws boost::regex_error when the text does not compile, std::invalid_argument when the
// replacement is nested too deep for the formatter.
SearchExpression CompileSearch(const SearchSpec& spec);

}  // namespace corvasta
