#pragma once
// The check of a replacement format before anything runs. The expression library formats
// a replacement by recursion, one level for each group "(" and each conditional "?N" of the
// "all" (Extended) syntax that is still open, so a format nested deeply enough overflows
// the stack in the middle of a run. Such a format is refused beforehand: the window shows
// the problem in a warning message box, the command-line front end prints it; in both the
// command does not run. The engine checks again before it formats anything.

#include <cstddef>
#include <optional>
#include <string>

#include "files/regex_types.h"

namespace corvasta {

// Far deeper than any real format, far shallower than what the stack holds (each level
// costs a few hundred bytes, even in a sanitizer build).
inline constexpr std::size_t max_format_nesting = 1000;

struct FormatProblem {
  std::wstring text;        // the message
  std::wstring title;       // the message box title
  std::ptrdiff_t position;  // the character that opens one level too many
};

// How deeply the formatter nests while it formats this replacement under these format
// flags: 0 for the Perl, sed and literal syntaxes, which do not nest. Counts every "?" as
// a conditional, so it never tells less than the library does.
std::size_t FormatNesting(const std::wstring& format, MatchFlags format_flags);

// Nothing when the formatter can take the replacement under these format flags.
std::optional<FormatProblem> validate_format(const std::wstring& format, MatchFlags format_flags);

}  // namespace corvasta
