/*
 * Replaces every match in the Test pane's text by iterating boost::regex matches directly. Each
 * match's replacement is appended as it is under format_literal, or expanded by match.format
 * otherwise. The text between matches is copied unchanged. The result replaces the pane's whole
 * text in one edit.
 */
#include "engine/test_replace_command.h"

#include <iterator>
#include <utility>

#include "engine/replace_command.h"

namespace corvasta {
namespace rc = boost::regex_constants;

TestReplaceCommand::TestReplaceCommand(SearchSpec spec) : spec_(std::move(spec)) {}

bool TestReplaceCommand::Execute(CommandContext&) {
  TestPaneAccess* pane = test_pane();
  if (pane == nullptr) return false;
  pane->Activate();
  const std::wstring text = pane->GetText();
  const SearchExpression expression = CompileSearch(spec_);

  using MatchIterator = boost::regex_iterator<const wchar_t*, wchar_t, Regex::traits_type>;
  const bool literal = (spec_.format_flags & rc::format_literal) != 0;
  const wchar_t* const begin = text.data();
  const wchar_t* const end = begin + text.size();
  std::wstring result;
  const wchar_t* copied_to = begin;
  bool matched = false;
  for (MatchIterator it(begin, end, expression.regex(), spec_.match_flags), last; it != last; ++it) {
    const auto& match = *it;
    // copied_to starts at the text's beginning and trails the last match, so this appends the
    // unmatched text before the current match.
    result.append(copied_to, match[0].first);
    if (literal)
      result += spec_.replacement;
    else
      match.format(std::back_inserter(result), spec_.replacement, spec_.format_flags, expression.regex());
    // For "a1b2" with \d and the replacement X, copied_to moves to 2 and then to 4, and the result
    // is "aXbX".
    copied_to = match[0].second;
    matched = true;
  }
  // With no match the pane is not touched, so no empty edit enters its undo history.
  if (!matched) return false;
  result.append(copied_to, end);
  pane->SetSelection(0, -1);
  pane->ReplaceSelection(result);
  pane->SetSelection(0, 0);
  return true;
}

}  // namespace corvasta
