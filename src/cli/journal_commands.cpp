#include "cli/journal_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "config/utf8_text.h"
#include "engine/run/log_report.h"
#include "engine/undo/undo_store.h"

namespace corvasta::cli {
namespace {

void say_waiting() {
  std::fputs("corvasta-cli: waiting for another corvasta-cli to finish with the undo journal\n", stderr);
}

int status_of(const ConsoleLog& log, bool saved, int otherwise) {
  return log.wrote_error() || !saved ? exit_error : otherwise;
}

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

bool JournalCommands::Open(const char* consequence) {
  try {
    journal_.Lock(say_waiting);
    journal_.Load(undo_store());
    open_ = true;
  } catch (const JournalError& error) {
    std::fprintf(stderr, "corvasta-cli: %s%s\n", error.what(), consequence);
  }
  return open_;
}

bool JournalCommands::Save() {
  try {
    journal_.Save(undo_store());
    return true;
  } catch (const JournalError& error) {
    std::fprintf(stderr, "corvasta-cli: %s\n", error.what());
    return false;
  }
}

bool JournalCommands::Begin(ReplaceCommand& command) {
  try {
    journal_.Begin(undo_store(), command);
    return true;
  } catch (const JournalError& error) {
    command.set_record(nullptr);
    std::fprintf(stderr, "corvasta-cli: %s\n", error.what());
    return false;
  }
}

int JournalCommands::Replace(ConsoleLog& log, std::unique_ptr<ReplaceCommand> command) {
  // In the journal before its first swap, so that a run stopped halfway can be undone.
  if (open_ && !Begin(*command))
    std::fputs("corvasta-cli: warning: this Replace All is not recorded for --undo\n", stderr);
  const bool replaced = undo_store().Run(std::move(command));
  const bool saved = !open_ || !replaced || Save();
  return status_of(log, saved, replaced ? exit_replaced : exit_unchanged);
}

int JournalCommands::Undo(ConsoleLog& log, bool force) {
  if (!open_) return exit_error;
  UndoStore& store = undo_store();
  if (store.undo_count() == 0) {
    std::fputs("corvasta-cli: there is nothing to undo\n", stderr);
    return exit_unchanged;
  }
  if (auto* newest = dynamic_cast<ReplaceCommand*>(store.undo_list().back().get()))
    newest->set_keep_changed_files(!force);
  store.UndoLast();
  return status_of(log, Save(), exit_replaced);
}

int JournalCommands::Redo(ConsoleLog& log) {
  if (!open_) return exit_error;
  UndoStore& store = undo_store();
  if (store.redo_count() == 0) {
    std::fputs("corvasta-cli: there is nothing to redo\n", stderr);
    return exit_unchanged;
  }
  const std::size_t undoable = store.undo_count();
  if (auto* newest = dynamic_cast<ReplaceCommand*>(store.redo_list().back().get()); newest && !Begin(*newest))
    return exit_error;
  store.RedoLast();
  return status_of(log, Save(), store.undo_count() > undoable ? exit_replaced : exit_unchanged);
}

int JournalCommands::DeleteUndoFiles(ConsoleLog& log) {
  if (!open_) return exit_error;
  undo_store().DeleteUndoFiles();
  return status_of(log, Save(), exit_replaced);
}

int JournalCommands::History(std::FILE* out) {
  if (!open_) return exit_error;
  struct Line {
    const ReplaceCommand* command;
    bool undone;
  };
  // Newest first: the undone runs in the order they were undone (the first undone ran
  // last), then the others from the newest back.
  std::vector<Line> lines;
  const UndoStore& store = undo_store();
  const auto add = [&lines](const std::unique_ptr<Command>& command, bool undone) {
    if (const auto* replace = dynamic_cast<const ReplaceCommand*>(command.get())) lines.push_back({replace, undone});
  };
  for (const auto& command : store.redo_list()) add(command, true);
  for (auto it = store.undo_list().rbegin(); it != store.undo_list().rend(); ++it) add(*it, false);
  if (lines.empty()) {
    std::fprintf(stderr, "corvasta-cli: no Replace All is recorded in %s\n", journal_.path().c_str());
    return exit_replaced;
  }
  for (const Line& line : lines) {
    const ReplaceCommand& c = *line.command;
    std::fprintf(out, "%s  %s -> %s  %u files changed  %s  %u backups kept\n",
                 to_utf8(local_time_text(c.last_run())).c_str(), quoted(c.spec().pattern).c_str(),
                 quoted(c.spec().replacement).c_str(), c.files_changed(), line.undone ? "undone" : "not undone",
                 c.backups_kept());
  }
  return exit_replaced;
}

}  // namespace corvasta::cli
