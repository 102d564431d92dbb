#pragma once
// Small stand-ins for the log and the busy state of a running command, for window tests.
// Each publishes itself while it lives.

#include <string>
#include <vector>

#include "files/command_sinks.h"
#include "files/folder_source.h"

namespace corvasta::test {

class FakeContext : public CommandContext {
 public:
  FakeContext() { publish_command_context(this); }
  ~FakeContext() override {
    if (command_context() == this) publish_command_context(nullptr);
  }
  bool IsBusy() override { return busy; }
  bool CheckCancel() override { return cancelled; }
  void SetBusy(bool value) override {
    busy = value;
    if (value) cancelled = false;
  }
  bool busy = false;
  bool cancelled = false;
};

class FakeLog : public LogSink {
 public:
  FakeLog() { publish_log_sink(this); }
  ~FakeLog() override {
    if (log_sink() == this) publish_log_sink(nullptr);
  }
  void WriteResource(unsigned, int, bool line_break) override {
    if (line_break) text += L'\n';
  }
  void Write(const std::wstring& piece, int, bool line_break) override {
    text += piece;
    if (line_break) text += L'\n';
  }
  void ScrollToEnd() override {}
  void ShowLog() override {}
  std::wstring text;
};

// A folder selector that only remembers what it was asked.
class FakeFolders : public folder_source {
 public:
  FakeFolders() { publish_folder_source(this); }
  ~FakeFolders() override {
    if (the_folder_source() == this) publish_folder_source(nullptr);
  }
  void checked_paths(std::vector<std::wstring>&) override {}
  std::size_t checked_count() override { return 0; }
  std::wstring current_path() override { return current; }
  bool select_folder(const std::wstring& path) override {
    selected.push_back(path);
    current = path;
    return true;
  }
  void refresh_tree() override {}
  std::wstring current;
  std::vector<std::wstring> selected;
};

}  // namespace corvasta::test
