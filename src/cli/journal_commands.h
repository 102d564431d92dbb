#pragma once
// corvasta-cli's side of the undo journal: it installs the window's own journal keeper in
// the undo store, holding the journal's lock for its one command, and runs the store's own
// Undo, Redo or Delete Undo Files (so the report is the window's); the keeper records a run
// before it starts and writes the index back after. A journal that cannot be read gives its
// error on standard error and exit status 2, and is left as it is. The report goes to the
// log given, which must be the published log sink; the command context must be published
// too. Exit status: 0 done, 1 nothing to do or nothing changed, 2 an error (a red line).

#include <cstddef>
#include <cstdio>
#include <memory>

#include "cli/console_sinks.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/undo_journal_keeper.h"

namespace corvasta::cli {

inline constexpr int exit_replaced = 0;
inline constexpr int exit_unchanged = 1;
inline constexpr int exit_error = 2;

// What the keeper tells corvasta-cli goes to standard error.
class ConsoleJournalReports : public JournalReports {
 public:
  void Waiting() override;
  void Failed(Step step, const JournalError& error) override;
  bool RunUnrecorded(const ReplaceCommand&) override { return !refuse_unrecorded; }
  // A run never goes unrecorded for want of a journal that can be read; a damaged one is
  // set aside when new_history says so.
  Unread RunWithoutJournal(const JournalError& error) override;
  void SetAside(const std::string& aside) override;

  bool for_replace = false;        // the command is a Replace All
  bool new_history = false;        // --new-history: a damaged journal is set aside
  bool refuse_unrecorded = false;  // a Redo that cannot be recorded does not run
  bool failed = false;             // a failure that makes the exit status 2
};

// Holds the journal's lock from Open to its destruction; the keeper is the undo store's
// while it lives.
class JournalCommands {
 public:
  JournalCommands();
  ~JournalCommands();
  JournalCommands(const JournalCommands&) = delete;
  JournalCommands& operator=(const JournalCommands&) = delete;

  // Takes the lock (waiting, with a note on standard error, while another process holds
  // it) and reads the journal into the undo store. False, with the error on standard
  // error, when it cannot.
  bool Open();
  // Open for a Replace All: one that the journal cannot keep does not run (Replace then
  // returns 2), unless new_history is set and the journal is damaged: it is then set aside
  // and a new history begins.
  void OpenForReplace(bool new_history);

  // Undoes the newest run not yet undone. Unless force is set, a file changed since that
  // run keeps its current content and its backup; the run then stays undoable.
  int Undo(ConsoleLog& log, bool force);
  // Runs the newest undone run again, with new backups.
  int Redo(ConsoleLog& log);
  int DeleteUndoFiles(ConsoleLog& log);
  // One line per recorded run, numbered from 1, the newest; each run's record is read for
  // its count of backups still on disk.
  int History(std::FILE* out);
  // What run number (as History numbers it) changed, as a unified diff of each file's
  // backup against the file now, both decoded with the run's encoding; a note for each
  // file edited since the run or whose backup is no longer the run's. Reads only.
  int Show(std::size_t number, ConsoleDiff& diffs);
  // A Replace All that the journal keeps, as the store keeps it, when it changed files.
  // Returns the run's exit status.
  int Replace(ConsoleLog& log, std::unique_ptr<ReplaceCommand> command);

 private:
  int status(const ConsoleLog& log, int otherwise) const;

  ConsoleJournalReports reports_;
  JournalKeeper keeper_;
  bool open_ = false;
};

}  // namespace corvasta::cli
