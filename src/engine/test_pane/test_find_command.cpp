#include "engine/test_pane/test_find_command.h"

#include <algorithm>

#include "engine/search/compiled_search.h"

namespace corvasta {
namespace rc = boost::regex_constants;

TestFindCommand::TestFindCommand(const SearchSpec& spec, std::vector<std::wstring>& subexpression_texts)
    : subexpression_texts_(subexpression_texts) {
  spec_.pattern = spec.pattern;
  spec_.whole_words = spec.whole_words;
  spec_.syntax_options = spec.syntax_options;
  spec_.match_flags = spec.match_flags;
}

bool TestFindCommand::Execute(CommandContext&) {
  TestPaneAccess* pane = test_pane();
  if (pane == nullptr) return false;
  pane->Activate();
  const std::wstring text = pane->GetText();
  std::int64_t selection_start = 0, selection_end = 0;
  pane->GetSelection(selection_start, selection_end);
  const SearchExpression expression = CompileSearch(spec_);
  const MatchFlags flags = expression.match_flags(spec_.match_flags);

  // A search that starts inside the text does not take its start for the start of a line,
  // of the text or of a word: ^ and \< find the next one, not the place the caret stands.
  std::size_t start = static_cast<std::size_t>(std::clamp<std::int64_t>(selection_end, 0, std::int64_t(text.size())));
  const wchar_t* const begin = text.data();
  const wchar_t* const end = begin + text.size();
  boost::match_results<const wchar_t*> match;
  bool found = regex_search(begin + start, end, match, expression.regex(),
                            start == 0 ? flags : flags | rc::match_not_bol | rc::match_not_bob | rc::match_not_bow);
  if (!found && start != 0) {  // once around, from the top
    start = 0;
    found = regex_search(begin, end, match, expression.regex(), flags);
  }
  if (!found) return false;

  std::int64_t match_start = static_cast<std::int64_t>(start) + match.position(std::size_t{0});
  std::int64_t match_end = match_start + match.length(0);
  pane->ToControlPositions(match_start, match_end, text);
  pane->SetSelection(match_start, match_end);
  for (std::size_t i = 0; i < match.size(); ++i)
    subexpression_texts_.push_back(match[i].matched ? match[i].str() : std::wstring());
  return true;
}

}  // namespace corvasta
