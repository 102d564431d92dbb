#include "engine/search/format_validation.h"

#include <vector>

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

constexpr std::ptrdiff_t no_position = -1;

// Walks the format as the library's "all" syntax reads it: "\" takes the next character
// literally; "(" opens a group; "?" may open a conditional, which stays open until the ")"
// that closes the group around it; ")" closes its group and every conditional inside it.
// Returns the deepest nesting, and where the nesting first went past limit.
std::size_t walk_nesting(const std::wstring& format, std::size_t limit, std::ptrdiff_t& too_deep_at) {
  too_deep_at = no_position;
  std::vector<wchar_t> open;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    switch (format[i]) {
      case L'\\':
        ++i;
        break;
      case L'(':
      case L'?':
        open.push_back(format[i]);
        if (open.size() > deepest) deepest = open.size();
        if (open.size() > limit && too_deep_at == no_position) too_deep_at = static_cast<std::ptrdiff_t>(i);
        break;
      case L')':
        while (!open.empty()) {
          const wchar_t closed = open.back();
          open.pop_back();
          if (closed == L'(') break;
        }
        break;
      default:
        break;
    }
  }
  return deepest;
}

bool nests(MatchFlags format_flags) {
  return (format_flags & rc::format_all) != 0 && (format_flags & rc::format_literal) == 0;
}

}  // namespace

std::size_t FormatNesting(const std::wstring& format, MatchFlags format_flags) {
  if (!nests(format_flags)) return 0;
  std::ptrdiff_t unused;
  return walk_nesting(format, max_format_nesting, unused);
}

std::optional<FormatProblem> validate_format(const std::wstring& format, MatchFlags format_flags) {
  if (!nests(format_flags)) return std::nullopt;
  std::ptrdiff_t too_deep_at;
  walk_nesting(format, max_format_nesting, too_deep_at);
  if (too_deep_at == no_position) return std::nullopt;
  return FormatProblem{L"The replacement nests groups and conditionals more than " +
                           std::to_wstring(max_format_nesting) + L" deep.",
                       L"Please correct the replacement format", too_deep_at};
}

}  // namespace corvasta
