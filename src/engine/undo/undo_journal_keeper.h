#pragma once
// The undo journal as the window's undo keeper: the journal is read at start and before
// each Undo, Redo, Replace All and Delete Undo Files, so that those act on the runs of
// earlier starts and of corvasta-cli too, and its lock is held only while a command runs,
// so that a window left open never keeps corvasta-cli waiting. A journal that cannot be
// used gets a red line in the log; the command then runs on the window's own lists.

#include <cstdint>
#include <string>

#include "engine/undo/undo_journal.h"
#include "engine/undo/undo_store.h"

namespace corvasta {

class JournalKeeper : public UndoKeeper {
 public:
  explicit JournalKeeper(std::string folder = UndoJournal::default_folder()) : journal_(std::move(folder)) {}

  void Open(UndoStore& store) override;
  void Begin(UndoStore& store, Command& command) override;
  void Close(UndoStore& store) override;
  void Refresh(UndoStore& store) override;

 private:
  void report(const JournalError& error);

  UndoJournal journal_;
  bool open_ = false;          // the journal could be read for this operation
  bool in_operation_ = false;  // between Open and Close
  std::int64_t seen_ = -1;  // the index's time when this process last read or wrote it
};

}  // namespace corvasta
