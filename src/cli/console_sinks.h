#pragma once
// The command-line front end's side of the command model: the report goes to standard
// output exactly as the log pane would hold it (orange and red as ANSI colours when
// wanted), and Ctrl+C requests a cancel that a running command sees between files.
// Each publishes itself while it lives. One thread.

#include <csignal>
#include <cstdio>
#include <iterator>

#include <string>

#include "engine/run/command.h"
#include "engine/dry_run/unified_diff.h"

namespace corvasta::cli {

class ConsoleLog : public LogSink {
 public:
  // Each line with a red part is also written whole to errors (prefixed "corvasta-cli: "),
  // unless errors is the same file as out: scripts and terminals that keep the two apart
  // see why the exit status is 2.
  ConsoleLog(std::FILE* out, bool colour, std::FILE* errors = nullptr);
  ~ConsoleLog() override;
  void WriteResource(unsigned string_id, int colour, bool line_break) override;
  void Write(const std::wstring& text, int colour, bool line_break) override;
  void ScrollToEnd() override;
  void ShowLog() override {}

  bool wrote_error() const { return wrote_error_; }

 private:
  void copy_to_errors(const std::string& bytes, bool line_break);
  std::FILE* out_;
  bool colour_;
  std::FILE* errors_;  // null: red lines go to out only
  bool wrote_error_ = false;
  std::string line_;  // the line written so far, while it has no line break
  bool line_has_error_ = false;
};

// A dry run's diffs on standard output, in UTF-8, coloured as `diff --color` colours them
// when wanted. A path below the current folder is shown relative to it, so that the
// output applies with `patch -p0` from there.
class ConsoleDiff : public DiffSink {
 public:
  ConsoleDiff(std::FILE* out, bool colour);
  void File(const std::wstring& path) override;
  void Line(DiffLineKind kind, std::wstring_view text) override;
  // A line about a file between the diffs ("path: text"), uncoloured: patch passes over
  // it as it passes over any line outside a hunk.
  void Note(const std::wstring& path, std::wstring_view text);
  // The path as the diff names it.
  std::wstring shown(const std::wstring& path) const;
  // Before a line on standard error, so that the two keep their order on one terminal.
  void Flush() { std::fflush(out_); }

 private:
  void Write(const char* colour, std::wstring_view text);
  std::FILE* out_;
  bool colour_;
  std::wstring here_;  // the current folder and "/"
};

// Busy and cancel state; Ctrl+C (SIGINT), SIGTERM and SIGHUP are the Cancel command, and
// a second one of them ends the process at once.
class InterruptContext : public CommandContext {
 public:
  InterruptContext();
  ~InterruptContext() override;
  bool IsBusy() override { return busy_; }
  bool CheckCancel() override;
  void SetBusy(bool busy) override;
  // Reads the same flag, so Ctrl+C also stops the file in progress.
  bool CancelRequested() override { return CheckCancel(); }

 private:
  bool busy_ = false;
  bool cancel_ = false;
  static constexpr int cancel_signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[std::size(cancel_signals)] {};
};

}  // namespace corvasta::cli
