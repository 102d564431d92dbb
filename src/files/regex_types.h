#pragma once
// The regular-expression types every layer shares: the search expression of the engine and
// the file filters of file-set gathering compile into the same engine. Flag values are
// Boost.Regex's own. Every file that uses the engine includes it through this header, never
// <boost/regex.hpp> directly, so that the line-end rule below holds everywhere.

#include <boost/regex.hpp>

namespace boost::BOOST_REGEX_DETAIL_NS {

// Which characters end a line, for ".", "^", "$", \v, \h and [[:blank:]]. The library's
// general rule compares only the low 16 bits of a character, written for 16-bit wide
// characters; ours are 32-bit code points, so it would take U+12028, U+10085 and every
// other character whose code ends in 2028, 2029 or 0085 for a line end. This
// specialization, seen before the engine is instantiated for wide characters, compares
// whole code points.
template <>
inline bool is_separator<wchar_t>(wchar_t c) {
  return c == L'\n' || c == L'\r' || c == L'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace boost::BOOST_REGEX_DETAIL_NS

namespace corvasta {

using Regex = boost::basic_regex<wchar_t, boost::cpp_regex_traits<wchar_t>>;
using SyntaxOptions = Regex::flag_type;
using MatchFlags = boost::regex_constants::match_flag_type;

}  // namespace corvasta
