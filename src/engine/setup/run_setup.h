#pragma once
// One run as every front end describes it, turned into what the engine runs: the checked
// search, the gathered file set, and the Replace All command or its dry run. The window's
// Replace page, its Test commands and corvasta-cli only collect the values and show the
// problems that come back; none of them builds a search or gathers files itself.
// Made for one run on the user-interface thread; gathering asks the command context after
// each candidate file, so the user can cancel it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/search/search_spec.h"
#include "files/command_sinks.h"
#include "files/file_set.h"

namespace corvasta {

class DiffSink;
class MatchSink;
class PreviewCommand;
class ReplaceCommand;

// A run in plain values, as the Replace page or the command line holds them.
struct RunDescription {
  std::wstring search;
  std::wstring replacement;
  std::uint32_t modes = 0;         // the Replace page's check boxes (mode_bit)
  std::uint32_t option_flags = 0;  // the option word in effect (option_bit)
  std::wstring encoding;           // as shown in the list; empty: the locale's own
  std::wstring fallback_encoding;  // under "Automatic", as shown; empty: windows-1252
  std::wstring include_filter;
  std::wstring exclude_filter;
  // Every folder whose files are searched; a folder stands for itself only.
  std::vector<std::wstring> folders;
  // Whether the folders were chosen with their subfolders (the report says so).
  bool subfolders = false;
  bool operator==(const RunDescription&) const = default;
};

// Which value a problem is in, so that a front end can point at it.
enum class RunField { search, replacement, include_filter, exclude_filter };

struct RunProblem {
  RunField field;
  std::wstring title;  // the message box title
  std::wstring text;   // the message
  // Where in the field's text the fault is, in wide characters; nothing when the whole
  // text is at fault.
  std::optional<std::ptrdiff_t> position;
};

class RunSetup {
 public:
  enum class Gathered { files, none_matched, cancelled };

  explicit RunSetup(RunDescription run);
  ~RunSetup();
  RunSetup(const RunSetup&) = delete;
  RunSetup& operator=(const RunSetup&) = delete;

  const RunDescription& description() const { return run_; }

  // The first problem of the search expression, the replacement format or the two
  // filters, in that order; nothing when all of them can be run.
  std::optional<RunProblem> check() const;
  std::optional<RunProblem> check_search() const;
  std::optional<RunProblem> check_replacement() const;
  std::optional<RunProblem> check_filters() const;

  // The search with no files: what the Test commands run on the Test page's text.
  SearchSpec search_spec() const;

  // Lists the files of the folders that pass the filters. A cancelled gathering holds only
  // part of the files and is never acted on. Throws what file_set::gather throws.
  Gathered gather(CommandContext& context);
  // The gathered files, in the order the run takes them.
  const std::vector<std::wstring>& paths() const;

  // The commands over the gathered files, with the search and the filters they passed.
  // Replace All takes the paths over (a large file set is then held once, not twice):
  // paths() is empty afterwards.
  std::unique_ptr<ReplaceCommand> replace_command();
  // Diffs go to diffs, which must outlive the command.
  std::unique_ptr<PreviewCommand> preview_command(DiffSink& diffs) const;
  // Matches go to matches, which must outlive the command.
  std::unique_ptr<PreviewCommand> preview_command(MatchSink& matches) const;
  // Replace All over some of the gathered files only (those a preview left ticked), in the
  // order given, with the same search and report.
  std::unique_ptr<ReplaceCommand> replace_command(const std::vector<std::wstring>& paths) const;

 private:
  SearchSpec run_spec() const;

  RunDescription run_;
  std::unique_ptr<file_set> files_;
};

}  // namespace corvasta
