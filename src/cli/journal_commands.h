#pragma once
// corvasta-cli's side of the undo journal: each command takes the journal's lock, reads its
// index into the undo store, runs the store's own Undo, Redo or Delete Undo Files (so the
// report is the window's), then writes the index back. A run is recorded before it starts. A journal that cannot be read gives its
// error on standard error and exit status 2, and is left as it is. The report goes to the
// log given, which must be the published log sink; the command context must be published
// too. Exit status: 0 done, 1 nothing to do or nothing changed, 2 an error (a red line).

#include <cstdio>
#include <memory>

#include "cli/console_sinks.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/undo_journal.h"

namespace corvasta::cli {

inline constexpr int exit_replaced = 0;
inline constexpr int exit_unchanged = 1;
inline constexpr int exit_error = 2;

// Holds the journal's lock from Open to its destruction.
class JournalCommands {
 public:
  // Takes the lock (waiting, with a note on standard error, while another process holds
  // it) and reads the journal into the undo store. False, with the error and then
  // consequence on standard error, when it cannot.
  bool Open(const char* consequence = "");

  // Undoes the newest run not yet undone. Unless force is set, a file changed since that
  // run keeps its current content and its backup; the run then stays undoable.
  int Undo(ConsoleLog& log, bool force);
  // Runs the newest undone run again, with new backups.
  int Redo(ConsoleLog& log);
  int DeleteUndoFiles(ConsoleLog& log);
  // One line per recorded run, newest first, from the journal's index alone.
  int History(std::FILE* out);
  // A Replace All that the journal keeps, as the store keeps it, when it changed files.
  // Without an open journal the run happens all the same. Returns the run's exit status.
  int Replace(ConsoleLog& log, std::unique_ptr<ReplaceCommand> command);

 private:
  bool Save();
  // Records the command in the journal before it runs; false, said on standard error, when
  // it cannot be.
  bool Begin(ReplaceCommand& command);

  UndoJournal journal_;
  bool open_ = false;
};

}  // namespace corvasta::cli
