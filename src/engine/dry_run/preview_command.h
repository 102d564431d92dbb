#pragma once
// Replace All without writing anything (a dry run): each file that would change is shown
// as a unified diff of its text, then the totals as Replace All reports them. Files are
// decoded and searched as Replace All does them, and a replacement that the encoding
// cannot represent fails its file the same way; nothing on disk changes (no file, backup
// or hidden list). Made by a front end and run by it; not undoable. User-interface thread;
// pumps events only in CheckCancel, before each file, so a cancel stops it between files.
// Made with a MatchSink instead of a DiffSink (the window's Preview page), it tells the
// sink where each file's matches are and which files fail, shows the progress bar, and
// writes nothing to the log but a failure of the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run/command.h"
#include "engine/dry_run/match_sink.h"
#include "engine/search/search_spec.h"
#include "engine/dry_run/unified_diff.h"

namespace corvasta {

class PreviewCommand : public FilelessCommand {
 public:
  // The diffs go to diffs, which must outlive the command; everything else to the log.
  PreviewCommand(std::vector<std::wstring> paths, SearchSpec spec, DiffSink& diffs);
  // The matches go to matches, which must outlive the command.
  PreviewCommand(std::vector<std::wstring> paths, SearchSpec spec, MatchSink& matches);

  // True when at least one file would change.
  bool Execute(CommandContext& context) override;
  // Off: every file is searched the plain way, which the shortcuts must agree with.
  void set_fast_paths(bool on) { fast_paths_ = on; }

 private:
  bool fast_paths_ = true;
  std::vector<std::wstring> paths_;
  SearchSpec spec_;
  DiffSink* diffs_ = nullptr;      // one of the two is set
  MatchSink* matches_ = nullptr;
};

}  // namespace corvasta
