#pragma once
// The check of an Include or Exclude filter text before anything is gathered. The window
// shows a problem in a warning message box, the command-line front end prints it; in both
// the command does not run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvasta {

struct FilterProblem {
  std::wstring text;   // the message
  std::wstring title;  // the message box title
  // Where the regular expression failed to compile, in characters; nothing for wildcards.
  std::optional<std::ptrdiff_t> position;
};

// The characters a wildcard may not contain, in the order the message lists them.
inline constexpr const wchar_t* invalid_wildcard_characters = L"/:\\\"<>|";

// Nothing when the text is acceptable under option_flags (the option word): in wildcard
// mode it holds none of the invalid characters; with option_bit::filename_regex it
// compiles as a search expression of the chosen syntax, ignoring case. An empty text is
// accepted here; gathering rejects it.
std::optional<FilterProblem> validate_filter(const std::wstring& text, std::uint32_t option_flags);

}  // namespace corvasta
