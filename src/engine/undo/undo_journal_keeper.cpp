#include "engine/undo/undo_journal_keeper.h"

#include "config/utf8_text.h"
#include "files/command_sinks.h"

namespace corvasta {

void LogJournalReports::Waiting() {
  if (LogSink* log = log_sink())
    log->Write(L"Waiting for corvasta-cli to finish with the undo journal", log_warning, true);
}

void LogJournalReports::Failed(Step, const JournalError& error) {
  if (LogSink* log = log_sink())
    log->Write(from_utf8(error.what()) + L"; this window's Undo history is not kept for another start",
               log_error, true);
}

bool JournalKeeper::read(UndoStore& store) {
  try {
    journal_.Lock([this] { reports_.Waiting(); });
    journal_.Load(store);
    return true;
  } catch (const JournalError& error) {
    journal_.Unlock();
    reports_.Failed(JournalReports::Step::read, error);
    return false;
  }
}

bool JournalKeeper::Hold(UndoStore& store) {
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
  if (!held_) open_ = read(store);
}

bool JournalKeeper::Begin(UndoStore& store, ReplaceCommand& command) {
  if (!open_) return true;
  try {
    journal_.Begin(store, command);
    return true;
  } catch (const JournalError& error) {
    command.set_record(nullptr);
    reports_.Failed(JournalReports::Step::record, error);
    return reports_.RunUnrecorded(command);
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
  seen_ = journal_.index_time();
  in_operation_ = false;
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
