#pragma once
// Sinks for tests: a log that records every call as text, a progress bar that records its
// calls, and a command context that can cancel after a given number of checks. Each
// publishes itself while it lives.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/run/command.h"

namespace corvasta::test {

class RecordingLog : public LogSink {
 public:
  RecordingLog();
  ~RecordingLog() override;

  void WriteResource(unsigned string_id, int colour, bool line_break) override;
  void Write(const std::wstring& text, int colour, bool line_break) override;
  void ScrollToEnd() override;
  void ShowLog() override;

  // Forgets everything written so far.
  void clear();
  // The plain text as the log pane would hold it.
  std::wstring text;
  // Every line of the text, split at LF, with its colour written before it as "[c] "
  // (the colour of the line's last piece), for comparing reports line by line.
  std::vector<std::string> coloured_lines() const;
  std::vector<std::string> lines() const;
  int show_calls = 0;
  int scroll_calls = 0;

 private:
  std::vector<std::pair<std::wstring, int>> pieces_;
};

class RecordingProgress : public ProgressSink {
 public:
  RecordingProgress();
  ~RecordingProgress() override;
  void Show(bool visible) override;
  void SetRange(std::int32_t low, std::int32_t high) override;
  void SetPos(std::int32_t position) override;
  std::vector<std::string> calls;
};

class TestContext : public CommandContext {
 public:
  TestContext();
  ~TestContext() override;
  bool IsBusy() override { return busy; }
  bool CheckCancel() override;
  void SetBusy(bool value) override;

  // Called on every CheckCancel while busy and not cancelled; may set cancel.
  std::function<void(TestContext&)> on_check;
  bool busy = false;
  bool cancel = false;
  int checks = 0;
  std::vector<bool> busy_changes;
};

}  // namespace corvasta::test
