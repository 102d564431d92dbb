#include "engine/undo/undo_journal_keeper.h"

#include "config/utf8_text.h"
#include "engine/undo/replace_command.h"
#include "files/command_sinks.h"

namespace corvasta {

void JournalKeeper::report(const JournalError& error) {
  if (LogSink* log = log_sink())
    log->Write(from_utf8(error.what()) + L"; this window's Undo history is not kept for another start",
               log_error, true);
}

void JournalKeeper::Open(UndoStore& store) {
  in_operation_ = true;
  open_ = false;
  try {
    journal_.Lock([] {
      if (LogSink* log = log_sink())
        log->Write(L"Waiting for corvasta-cli to finish with the undo journal", log_warning, true);
    });
    journal_.Load(store);
    open_ = true;
  } catch (const JournalError& error) {
    journal_.Unlock();
    report(error);
  }
}

void JournalKeeper::Begin(UndoStore& store, Command& command) {
  auto* replace = dynamic_cast<ReplaceCommand*>(&command);
  if (!open_ || replace == nullptr) return;
  try {
    journal_.Begin(store, *replace);
  } catch (const JournalError& error) {
    replace->set_record(nullptr);
    report(error);
  }
}

void JournalKeeper::Close(UndoStore& store) {
  if (open_) {
    try {
      journal_.Save(store);
    } catch (const JournalError& error) {
      report(error);
    }
  }
  seen_ = journal_.index_time();
  open_ = false;
  in_operation_ = false;
  journal_.Unlock();
}

void JournalKeeper::Refresh(UndoStore& store) {
  // Never inside an operation: the window pumps events while a command runs.
  if (in_operation_ || journal_.index_time() == seen_ || !journal_.TryLock()) return;
  try {
    journal_.Load(store);
    seen_ = journal_.index_time();
  } catch (const JournalError&) {
    seen_ = journal_.index_time();  // said when a command next opens the journal
  }
  journal_.Unlock();
}

}  // namespace corvasta
