/*
 * Writes the undo journal's waits and failures to the log, and drives the journal around each undo
 * store operation. Open or Hold takes the lock and loads the journal. Begin records a run before
 * it executes. Dropped and Close write the index, and Close or Release gives the lock up. The
 * methods share open_, held_, in_operation_ and read_error_, so Open must come before Begin,
 * Dropped and Close. Refresh reloads between operations only when the index time differs from
 * seen_, the time this process last read or wrote it.
 */
#include "engine/undo/undo_journal_keeper.h"

#include "config/utf8_text.h"
#include "files/command_sinks.h"

namespace corvasta {
namespace {

// Matches by pointer identity in both the undo and the redo list. A command being redone is found
// here, so Begin refuses to start a new history for it.
bool in_lists(const UndoStore& store, const ReplaceCommand& command) {
  for (const auto* list : {&store.undo_list(), &store.redo_list()})
    for (const auto& held : *list)
      if (held.get() == &command) return true;
  return false;
}

}  // namespace

void LogJournalReports::Waiting() {
  if (LogSink* log = log_sink())
    log->Write(L"Waiting for corvasta-cli to finish with the undo journal", log_warning, true);
}

// The closing note is left off only for a read failure with a damaged file, because
// RunWithoutJournal then refuses the run. Record and write failures, and read failures without a
// damaged file, say the history stays in this window.
void LogJournalReports::Failed(Step step, const JournalError& error) {
  if (LogSink* log = log_sink())
    log->Write(from_utf8(error.what()) + (step == Step::read && !error.damaged_file().empty()
                                              ? L""
                                              : L"; this window's Undo history is not kept for another start"),
               log_error, true);
}

JournalReports::Unread LogJournalReports::RunWithoutJournal(const JournalError& error) {
  // A failure with no damaged file, such as a lock or folder error, lets the run go ahead
  // unrecorded. This reporter never answers new_history.
  if (error.damaged_file().empty()) return Unread::run_unrecorded;
  if (LogSink* log = log_sink()) log->Write(L"Nothing was replaced: the undo journal is damaged", log_error, true);
  return Unread::refuse;
}

void LogJournalReports::SetAside(const std::string& aside) {
  if (LogSink* log = log_sink())
    log->Write(L"The damaged undo journal is kept as " + from_utf8(aside) + L"; a new undo history begins",
               log_warning, true);
}

// A success clears read_error_, so that Begin does not act on an older failure.
bool JournalKeeper::read(UndoStore& store) {
  try {
    journal_.Lock([this] { reports_.Waiting(); });
    journal_.Load(store);
    read_error_.reset();
    return true;
  } catch (const JournalError& error) {
    // Gives the lock up again, so a failed read never keeps another process waiting. The error is
    // kept for Begin to act on.
    journal_.Unlock();
    read_error_ = error;
    reports_.Failed(JournalReports::Step::read, error);
    return false;
  }
}

// The damaged journal goes aside, never overwritten, and the store takes the new, empty
// history (keeping the runs of this process that the journal never held).
bool JournalKeeper::begin_new_history(UndoStore& store) {
  try {
    journal_.Lock([this] { reports_.Waiting(); });
    // read_error_ is dereferenced without a check: Begin calls this only after seeing an error
    // with a damaged file.
    const std::string aside = journal_.SetAside(read_error_->damaged_file());
    reports_.SetAside(aside);
  } catch (const JournalError& error) {
    journal_.Unlock();
    reports_.Failed(JournalReports::Step::read, error);
    return false;
  }
  // Lock returns at once while the lock is already held, so read reloads the journal under the
  // same lock.
  return read(store);
}

bool JournalKeeper::Hold(UndoStore& store) {
  // held_ is set even when the read fails. Open then leaves open_ false for every operation of the
  // hold, rather than reading again.
  held_ = true;
  open_ = read(store);
  return open_;
}

void JournalKeeper::Release() {
  held_ = false;
  open_ = false;
  journal_.Unlock();
}

void JournalKeeper::Open(UndoStore& store) {
  in_operation_ = true;
  // Under a hold, the result of Hold's read stands for this operation.
  if (!held_) open_ = read(store);
}

bool JournalKeeper::Begin(UndoStore& store, ReplaceCommand& command) {
  // The journal could not be read for this operation, and the reason is known.
  if (!open_ && read_error_) {
    switch (reports_.RunWithoutJournal(*read_error_)) {
      case JournalReports::Unread::run_unrecorded: return true;
      case JournalReports::Unread::refuse: return false;
      case JournalReports::Unread::new_history:
        // Only for a new run: a redo's command is one of the lists the new history replaces.
        if (read_error_->damaged_file().empty() || in_lists(store, command) || !begin_new_history(store)) return false;
        open_ = true;
        break;
    }
  }
  // With nothing read and no error kept, the run goes ahead unrecorded without asking.
  if (!open_) return true;
  try {
    journal_.Begin(store, command);
    return true;
  } catch (const JournalError& error) {
    // Clearing the record makes Dropped skip this run later.
    command.set_record(nullptr);
    reports_.Failed(JournalReports::Step::record, error);
    return reports_.RunUnrecorded(command);
  }
}

void JournalKeeper::Dropped(UndoStore& store, ReplaceCommand& running) {
  // Only a run that was recorded is written when an older run is evicted.
  if (!open_ || !running.record()) return;
  try {
    journal_.Save(store, &running);
  } catch (const JournalError& error) {
    reports_.Failed(JournalReports::Step::write, error);
  }
}

void JournalKeeper::Close(UndoStore& store) {
  if (open_) {
    try {
      journal_.Save(store);
    } catch (const JournalError& error) {
      reports_.Failed(JournalReports::Step::write, error);
    }
  }
  // Refresh then does not reload what this process just wrote.
  seen_ = journal_.index_time();
  in_operation_ = false;
  // A hold keeps the lock and open_ until Release.
  if (held_) return;
  open_ = false;
  journal_.Unlock();
}

void JournalKeeper::Refresh(UndoStore& store) {
  // Never inside an operation: the window pumps events while a command runs.
  if (in_operation_ || held_ || journal_.index_time() == seen_ || !journal_.TryLock()) return;
  try {
    journal_.Load(store);
    seen_ = journal_.index_time();
  } catch (const JournalError&) {
    seen_ = journal_.index_time();  // said when a command next opens the journal
  }
  journal_.Unlock();
}

}  // namespace corvasta
