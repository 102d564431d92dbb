#include "cli/journal_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "config/utf8_text.h"
#include "engine/run/log_report.h"
#include "engine/undo/run_record.h"
#include "engine/undo/undo_store.h"

namespace corvasta::cli {
namespace {

// A text on one line, in double quotes, with its control characters escaped.
std::string quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'"': out += L"\\\""; break;
      case L'\n': out += L"\\n"; break;
      case L'\r': out += L"\\r"; break;
      case L'\t': out += L"\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          wchar_t escape[8];
          std::swprintf(escape, 8, L"\\x%02X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return to_utf8(out + L"\"");
}

}  // namespace

void ConsoleJournalReports::Waiting() {
  std::fputs("corvasta-cli: waiting for another corvasta-cli to finish with the undo journal\n", stderr);
}

void ConsoleJournalReports::Failed(Step step, const JournalError& error) {
  switch (step) {
    case Step::read:
      std::fprintf(stderr, "corvasta-cli: %s\n", error.what());
      break;
    case Step::record:
      std::fprintf(stderr, "corvasta-cli: %s\n", error.what());
      if (refuse_unrecorded)
        failed = true;
      else
        std::fputs("corvasta-cli: warning: this Replace All is not recorded for --undo\n", stderr);
      break;
    case Step::write:
      std::fprintf(stderr, "corvasta-cli: %s\n", error.what());
      failed = true;
      break;
  }
}

JournalReports::Unread ConsoleJournalReports::RunWithoutJournal(const JournalError& error) {
  const bool damaged = !error.damaged_file().empty();
  if (damaged && new_history) return Unread::new_history;
  failed = true;
  std::fputs(damaged ? "corvasta-cli: nothing was replaced; --new-history sets the damaged journal aside and begins "
                       "a new undo history\n"
                     : "corvasta-cli: nothing was replaced\n",
             stderr);
  return Unread::refuse;
}

void ConsoleJournalReports::SetAside(const std::string& aside) {
  std::fprintf(stderr, "corvasta-cli: the damaged undo journal is kept as %s; a new undo history begins\n",
               aside.c_str());
}

JournalCommands::JournalCommands() : keeper_(reports_) { keeper_.set_front_end(L"cli"); }

JournalCommands::~JournalCommands() {
  undo_store().set_keeper(nullptr);
  keeper_.Release();
}

bool JournalCommands::Open() {
  open_ = keeper_.Hold(undo_store());
  if (open_) undo_store().set_keeper(&keeper_);
  return open_;
}

void JournalCommands::OpenForReplace(bool new_history) {
  reports_.for_replace = true;
  reports_.new_history = new_history;
  open_ = keeper_.Hold(undo_store());
  undo_store().set_keeper(&keeper_);  // which refuses the run, or begins a new history
}

int JournalCommands::status(const ConsoleLog& log, int otherwise) const {
  return log.wrote_error() || reports_.failed ? exit_error : otherwise;
}

int JournalCommands::Replace(ConsoleLog& log, std::unique_ptr<ReplaceCommand> command) {
  // In the journal before its first swap, so that a run stopped halfway can be undone.
  const bool replaced = undo_store().Run(std::move(command));
  return status(log, replaced ? exit_replaced : exit_unchanged);
}

int JournalCommands::Undo(ConsoleLog& log, bool force) {
  if (!open_) return exit_error;
  UndoStore& store = undo_store();
  if (store.undo_count() == 0) {
    std::fputs("corvasta-cli: there is nothing to undo\n", stderr);
    return exit_unchanged;
  }
  store.undo_list().back()->set_keep_changed_files(!force);
  store.UndoLast();
  return status(log, exit_replaced);
}

int JournalCommands::Redo(ConsoleLog& log) {
  if (!open_) return exit_error;
  UndoStore& store = undo_store();
  if (store.redo_count() == 0) {
    std::fputs("corvasta-cli: there is nothing to redo\n", stderr);
    return exit_unchanged;
  }
  const std::size_t undoable = store.undo_count();
  reports_.refuse_unrecorded = true;  // a Redo another process could not undo is refused
  store.RedoLast();
  return status(log, store.undo_count() > undoable ? exit_replaced : exit_unchanged);
}

int JournalCommands::DeleteUndoFiles(ConsoleLog& log) {
  if (!open_) return exit_error;
  undo_store().DeleteUndoFiles();
  return status(log, exit_replaced);
}

int JournalCommands::History(std::FILE* out) {
  if (!open_) return exit_error;
  struct Line {
    ReplaceCommand* command;
    bool undone;
  };
  // Newest first: the undone runs in the order they were undone (the first undone ran
  // last), then the others from the newest back.
  std::vector<Line> lines;
  const UndoStore& store = undo_store();
  const auto add = [&lines](const std::unique_ptr<ReplaceCommand>& command, bool undone) {
    lines.push_back({command.get(), undone});
  };
  for (const auto& command : store.redo_list()) add(command, true);
  for (auto it = store.undo_list().rbegin(); it != store.undo_list().rend(); ++it) add(*it, false);
  if (lines.empty()) {
    std::fprintf(stderr, "corvasta-cli: no Replace All is recorded in %s\n", keeper_.path().c_str());
    return exit_replaced;
  }
  int status = exit_replaced;
  for (const Line& line : lines) {
    ReplaceCommand& c = *line.command;
    // Each record is read, so that the count is the record's and a damaged one shows.
    const bool readable = c.load_files(false);
    const std::string run = to_utf8(local_time_text(c.last_run())) + "  " + quoted(c.spec().pattern) + " -> " +
                            quoted(c.spec().replacement) + "  " + std::to_string(c.files_changed()) +
                            " files changed  " + (line.undone ? "undone" : "not undone") + "  ";
    if (readable) {
      std::fprintf(out, "%s%u backups kept\n", run.c_str(), c.backups_kept());
      continue;
    }
    const std::string damaged = run + "damaged: its record " + c.record()->path() + " cannot be used: " + to_utf8(c.damage()) +
                                "; it cannot be undone or redone, and --delete-undo-files forgets it, deleting "
                                "the backups its record still names";
    std::fprintf(out, "%s\n", damaged.c_str());
    std::fprintf(stderr, "corvasta-cli: %s\n", damaged.c_str());
    status = exit_error;
  }
  return status;
}

}  // namespace corvasta::cli
