/*
 * Replaces every match in the Test pane's text. MatchWalk finds the matches, and MatchReplacement
 * writes each one's replacement. The text between matches is copied unchanged. The whole result
 * then goes back into the pane in one replacement.
 */
#include "engine/test_pane/test_replace_command.h"

#include <utility>

#include "engine/search/compiled_search.h"
#include "engine/search/match_replacement.h"
#include "engine/search/match_walk.h"

namespace corvasta {

TestReplaceCommand::TestReplaceCommand(SearchSpec spec) : spec_(std::move(spec)) {}

bool TestReplaceCommand::Execute(CommandContext& context) {
  TestPaneAccess* pane = test_pane();
  if (pane == nullptr) return false;
  pane->Activate();
  const std::wstring text = pane->GetText();
  const SearchExpression expression = CompileSearch(spec_);
  // The library's own walk: the text is short, and the shortcuts must agree with it.
  MatchWalk walk(spec_, expression, false);
  const MatchReplacement replacement(spec_, expression);
  std::wstring result;
  std::int64_t copied_to = 0;
  // For "a1b2" with the pattern \d and the replacement X, the first call appends "a" and "X" and
  // sets copied_to to 2. The second appends "b" and "X" and sets it to 4. The tail after the walk
  // is empty, giving "aXbX".
  const std::uint64_t count = walk.run(text.data(), static_cast<std::int64_t>(text.size()), context,
                                       [&](const auto& match, std::int64_t start, std::int64_t end) {
                                         result.append(text, copied_to, start - copied_to);
                                         replacement.write(match, std::back_inserter(result));
                                         copied_to = end;
                                       });
  // Returning before touching the pane leaves its text and undo history unchanged when nothing
  // matched.
  if (count == 0) return false;
  result.append(text, copied_to);
  // The selection ends at the start of the text, not at the replaced content.
  pane->SetSelection(0, -1);
  pane->ReplaceSelection(result);
  pane->SetSelection(0, 0);
  return true;
}

}  // namespace corvasta
