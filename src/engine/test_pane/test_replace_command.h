#pragma once
// Test Replace: replaces every match in the Test pane's text, as Replace All would replace
// them in a file, as one edit the pane can undo. Reaches the text only through
// TestPaneAccess; never touches a file, never writes to the log, never sets the busy state.
// Made by the Replace form and run once by the undo store, which destroys it. UI thread.

#include <cstdint>

#include "engine/run/command.h"
#include "engine/search/search_spec.h"

namespace corvasta {

class TestReplaceCommand : public FilelessCommand {
 public:
  // Of spec, the pattern, replacement, whole words, syntax options, match and format flags
  // count.
  explicit TestReplaceCommand(SearchSpec spec);

  // True when something matched; without a match the text and its undo history stay as
  // they were. Throws what compiling or formatting throws.
  bool Execute(CommandContext& context) override;

 private:
  SearchSpec spec_;
};

}  // namespace corvasta
