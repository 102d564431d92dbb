#pragma once
// The undo journal as the undo store's keeper, for both front ends: the journal is read
// before each Undo, Redo, Replace All and Delete Undo Files, so that those act on the runs
// of every process, a run is recorded before it starts, and the index is written after.
// The window's keeper takes the lock only while a command runs, so that a window left open
// never keeps corvasta-cli waiting; corvasta-cli holds it for its one command (Hold). Each
// front end hears of waits and failures in its own way (JournalReports); the store then
// goes on with the lists it has.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/undo/undo_journal.h"
#include "engine/undo/undo_store.h"

namespace corvasta {

class JournalReports {
 public:
  virtual ~JournalReports() = default;
  // Another process holds the journal; the keeper waits for it.
  virtual void Waiting() = 0;
  enum class Step {
    read,    // the journal could not be read: the operation uses the lists held
    record,  // a run could not be recorded before it starts
    write,   // the index could not be written after the operation
  };
  virtual void Failed(Step step, const JournalError& error) = 0;
  // Whether a run that could not be recorded runs all the same.
  virtual bool RunUnrecorded(const ReplaceCommand&) { return true; }
  // A Replace All or Redo is about to start while the journal cannot be read (error, as
  // Failed heard it): it runs unrecorded, does not run, or (for a damaged journal only)
  // the journal is set aside and a new history begins.
  enum class Unread { run_unrecorded, refuse, new_history };
  virtual Unread RunWithoutJournal(const JournalError& error) = 0;
  // The damaged journal is now at aside; a new history has begun.
  virtual void SetAside(const std::string& aside) = 0;
};

// Reports to the published log: a wait in orange, a failure in red.
// A damaged journal stops a run: it would not be recorded, and the history's backups would
// no longer be known. Another failure lets it run, kept in this window's history.
class LogJournalReports : public JournalReports {
 public:
  void Waiting() override;
  void Failed(Step step, const JournalError& error) override;
  Unread RunWithoutJournal(const JournalError& error) override;
  void SetAside(const std::string& aside) override;
};

class JournalKeeper : public UndoKeeper {
 public:
  // Reports to the published log.
  explicit JournalKeeper(std::string folder = UndoJournal::default_folder())
      : reports_(log_reports_), journal_(std::move(folder)) {}
  explicit JournalKeeper(JournalReports& reports, std::string folder = UndoJournal::default_folder())
      : reports_(reports), journal_(std::move(folder)) {}

  void Open(UndoStore& store) override;
  bool Begin(UndoStore& store, ReplaceCommand& command) override;
  void Dropped(UndoStore& store, ReplaceCommand& running) override;
  void Close(UndoStore& store) override;
  void Refresh(UndoStore& store) override;

  // Takes the lock and reads the journal for every operation until Release (a front end
  // that runs one command and ends): Open then neither waits nor reads again, and Close
  // writes the index but keeps the lock. False, reported, when the journal cannot be read.
  bool Hold(UndoStore& store);
  void Release();
  // Whether the journal could be read for the operation under way (or the hold).
  bool is_open() const { return open_; }
  const std::string& path() const { return journal_.path(); }
  // The front end whose runs are recorded ("window", "cli").
  void set_front_end(std::wstring name) { journal_.set_front_end(std::move(name)); }

 private:
  bool read(UndoStore& store);
  bool begin_new_history(UndoStore& store);

  LogJournalReports log_reports_;
  JournalReports& reports_;
  UndoJournal journal_;
  bool open_ = false;          // the journal could be read for this operation
  std::optional<JournalError> read_error_;  // why it could not, when it could not
  bool in_operation_ = false;  // between Open and Close
  bool held_ = false;          // between Hold and Release
  std::int64_t seen_ = -1;  // the index's time when this process last read or wrote it
};

}  // namespace corvasta
