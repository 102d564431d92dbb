#pragma once
// The regular-expression types every layer shares: the search expression of the engine and
// the file filters of file-set gathering compile into the same engine. Flag values are
// Boost.Regex's own.

#include <boost/regex.hpp>

namespace corvasta {

using Regex = boost::basic_regex<wchar_t, boost::cpp_regex_traits<wchar_t>>;
using SyntaxOptions = Regex::flag_type;
using MatchFlags = boost::regex_constants::match_flag_type;

}  // namespace corvasta
