#include "cli/journal_commands.h"

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "config/utf8_text.h"
#include "engine/dry_run/text_comparison.h"
#include "engine/dry_run/unified_diff.h"
#include "engine/run/log_report.h"
#include "engine/undo/run_history.h"
#include "engine/undo/run_record.h"
#include "engine/undo/undo_store.h"
#include "files/exceptions.h"
#include "files/text_file_load.h"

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

// --history's line for a run up to what is left of it: its number, when it ran, its texts,
// how many files it changed and whether it was undone.
std::string history_line_start(std::size_t number, const HistoryRun& run) {
  const ReplaceCommand& c = *run.command;
  return std::to_string(number) + "  " + to_utf8(local_time_text(c.last_run())) + "  " + quoted(c.spec().pattern) +
         " -> " + quoted(c.spec().replacement) + "  " + std::to_string(c.files_changed()) + " files changed  " +
         (run.undone ? "undone" : "not undone") + "  ";
}

// --history's line for a run whose record cannot be used (load_files said why).
std::string damaged_line(std::size_t number, const HistoryRun& run) {
  const ReplaceCommand& c = *run.command;
  return history_line_start(number, run) + "damaged: its record " + c.record()->path() +
         " cannot be used: " + to_utf8(c.damage()) +
         "; it cannot be undone or redone, and --delete-undo-files forgets it, deleting the backups its record "
         "still names";
}

// A whole decoded text, read by position.
class WholeText : public DiffText {
 public:
  explicit WholeText(std::wstring_view text) : text_(text) {}
  std::int64_t length() const override { return static_cast<std::int64_t>(text_.size()); }
  wchar_t at(std::int64_t position) const override { return text_[static_cast<std::size_t>(position)]; }

 private:
  std::wstring_view text_;
};

// The text of a file decoded as its run decoded it; nothing, with a line on standard error,
// when it cannot be read or decoded.
std::optional<std::wstring> read_as_run_did(const std::wstring& path, const FileReading& reading, ConsoleDiff& diffs) {
  std::wstring why;
  try {
    return load_text_file(path, reading.encoding, std::numeric_limits<std::int64_t>::max(), reading.fallback).text;
  } catch (const errors::BaseException& error) {
    why = error.message();
  } catch (const std::exception& error) {
    why = from_utf8(error.what());
  }
  diffs.Flush();
  std::fprintf(stderr, "corvasta-cli: %s: %s\n", to_utf8(path).c_str(), to_utf8(why).c_str());
  return std::nullopt;
}

// One file of a run as --show tells it: the diff from its backup to the file now, with a
// note first when the file was edited since; a note alone when the backup is no longer the
// run's. False when either version cannot be read.
bool show_file(const FileEntry& entry, const SearchSpec& spec, ConsoleDiff& diffs) {
  const FileState state = file_state(entry);
  switch (state) {
    case FileState::put_back: return true;  // no longer the run's
    case FileState::backup_gone:
      diffs.Note(entry.path,
                 L"not shown: its backup " + diffs.shown(entry.backup) + L" was deleted since the Replace All");
      return true;
    case FileState::backup_changed:
      diffs.Note(entry.path, L"not shown: its backup " + diffs.shown(entry.backup) +
                                 L" was changed since the Replace All: it is no longer the backup the run made");
      return true;
    case FileState::changed_since:
    case FileState::as_run_left: break;
  }
  const FileReading reading = reading_of(spec, entry);
  const std::optional<std::wstring> before = read_as_run_did(entry.backup, reading, diffs);
  if (!before) return false;
  const std::optional<std::wstring> now = read_as_run_did(entry.target, reading, diffs);
  if (!now) return false;
  const std::vector<ChangedSpan> spans = compare_texts(*before, *now);
  if (state == FileState::changed_since)
    diffs.Note(entry.path, spans.empty() ? L"changed since the Replace All, back to its text from before the run"
                                         : L"changed since the Replace All: the diff holds the later edits too");
  const WholeText old_text(*before);
  UnifiedDiff diff(old_text, entry.path, diffs);
  for (const ChangedSpan& span : spans)
    diff.Replace(span.old_begin, span.old_end,
                 std::wstring_view(*now).substr(static_cast<std::size_t>(span.new_begin),
                                                static_cast<std::size_t>(span.new_end - span.new_begin)));
  diff.Finish();
  return true;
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
  const std::vector<HistoryRun> runs = runs_newest_first(undo_store());
  if (runs.empty()) {
    std::fprintf(stderr, "corvasta-cli: no Replace All is recorded in %s\n", keeper_.path().c_str());
    return exit_replaced;
  }
  int status = exit_replaced;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ReplaceCommand& c = *runs[i].command;
    // Each record is read, so that the count is of the backups themselves and a damaged
    // record shows.
    if (c.load_files(false)) {
      std::fprintf(out, "%s%zu backups kept\n", history_line_start(i + 1, runs[i]).c_str(), backups_on_disk(c));
      continue;
    }
    std::fprintf(out, "%s\n", damaged_line(i + 1, runs[i]).c_str());
    std::fprintf(stderr, "corvasta-cli: %s\n", damaged_line(i + 1, runs[i]).c_str());
    status = exit_error;
  }
  return status;
}

int JournalCommands::Show(std::size_t number, ConsoleDiff& diffs) {
  if (!open_) return exit_error;
  const std::vector<HistoryRun> runs = runs_newest_first(undo_store());
  if (number == 0 || number > runs.size()) {
    if (runs.empty())
      std::fprintf(stderr, "corvasta-cli: there is no run %zu: no Replace All is recorded in %s\n", number,
                   keeper_.path().c_str());
    else
      std::fprintf(stderr, "corvasta-cli: there is no run %zu: the history holds %zu run%s (--history lists them)\n",
                   number, runs.size(), runs.size() == 1 ? "" : "s");
    return exit_error;
  }
  const HistoryRun& run = runs[number - 1];
  ReplaceCommand& c = *run.command;
  if (!c.load_files(false)) {
    std::fprintf(stderr, "corvasta-cli: %s\n", damaged_line(number, run).c_str());
    return exit_error;
  }
  if (run.undone) {
    // Redo takes the undone runs back oldest first: those that ran before this one come
    // back first.
    std::size_t redone_first = 0;
    for (std::size_t i = number; i < runs.size() && runs[i].undone; ++i) ++redone_first;
    std::printf("run %zu was undone: its files are as they were before it; --redo makes it again", number);
    if (redone_first > 0)
      std::printf(" after the %zu undone run%s before it", redone_first, redone_first == 1 ? "" : "s");
    std::printf("\n");
    return exit_replaced;
  }
  int status = exit_replaced;
  for (const FileEntry& entry : c.files())
    if (!show_file(entry, c.spec(), diffs)) status = exit_error;
  return status;
}

}  // namespace corvasta::cli
