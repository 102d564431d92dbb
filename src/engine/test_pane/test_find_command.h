#pragma once
// Test Find: selects the next match of the search in the Test pane's text, after the
// selection, wrapping around to the start once, and collects what the match's
// sub-expressions captured. Reaches the text only through TestPaneAccess; never touches a
// file, never writes to the log, never sets the busy state. Made by the Replace form and
// run once by the undo store, which destroys it (it is not undoable). UI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run/command.h"
#include "engine/search/search_spec.h"

namespace corvasta {

class TestFindCommand : public FilelessCommand {
 public:
  // Of spec, the pattern, whole words, syntax options and match flags count. The texts of
  // the found match's sub-expressions (entry 0 the whole match, an empty text for one that
  // took no part) are appended to subexpression_texts, which the caller owns.
  TestFindCommand(const SearchSpec& spec, std::vector<std::wstring>& subexpression_texts);

  // True when a match was found and selected. Throws what compiling or searching throws.
  bool Execute(CommandContext& context) override;

 private:
  SearchSpec spec_;
  std::vector<std::wstring>& subexpression_texts_;
};

}  // namespace corvasta
