#pragma once
// The interfaces through which commands and file-set gathering reach the user interface:
// busy and cancel state, the log and the progress bar. The engine never creates the
// window's objects; each is published through a process-wide pointer by the object that
// implements it (the log pane, the status bar, the Replace form, a test's recording sink,
// the command-line front end) and withdrawn when that object goes away. Everything runs on
// the user-interface thread.

#include <cstdint>
#include <string>

namespace corvasta {

// Colour index of a log text.
// log_muted: what was left alone without a fault (grey).
enum LogColour : int { log_normal = 0, log_warning = 1, log_error = 2, log_muted = 3 };

// Busy and cancel state of the user interface.
class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual bool IsBusy() = 0;
  // Lets the user interface run (pumping its events) while busy and not yet cancelled,
  // then returns whether a cancel has been requested. The flag stays set after a command
  // ends, until the next SetBusy(true).
  virtual bool CheckCancel() = 0;
  // SetBusy(true) clears the cancel flag, refreshes the enabled commands once and calls
  // CheckCancel.
  virtual void SetBusy(bool busy) = 0;
  // Whether the user has asked to cancel, asked inside a file between two matches, so that
  // a file with a slow expression can be stopped; the file is then skipped as a whole.
  // Called very often: it must be cheap, and it must never run anything that could start a
  // command or change what the running one uses (no general event pumping: a window may
  // only draw itself and take in a cancel). Once it has
  // answered true, CheckCancel answers true too. A context without an answer of its own
  // is only asked between files.
  virtual bool CancelRequested() { return false; }
};

// Where a command writes its report. Must exist while a command runs.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void WriteResource(unsigned string_id, int colour, bool line_break) = 0;
  // Appends text in the colour of the index, then one LF when line_break is set.
  virtual void Write(const std::wstring& text, int colour, bool line_break) = 0;
  virtual void ScrollToEnd() = 0;
  virtual void ShowLog() = 0;
};

// The progress bar; calls are skipped while none is published.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Show(bool visible) = 0;
  virtual void SetRange(std::int32_t low, std::int32_t high) = 0;
  virtual void SetPos(std::int32_t position) = 0;
};

// The Test pane, as far as commands need it; absent while no Test pane exists.
// Two kinds of position meet here. A text offset counts wide characters of GetText's text,
// whose line breaks are the option word's literal line break (CR LF, LF or CR). A control
// position counts wide characters of the pane's own text, which holds one mark per line
// break; the two differ only when the line break is CR LF. User-interface thread only.
class TestPaneAccess {
 public:
  virtual ~TestPaneAccess() = default;
  // Loads a file into the pane, decoding it with the converter of that name; reports a
  // failure itself, leaves the pane empty and returns false.
  virtual bool LoadFile(const std::wstring& path, const std::wstring& encoding) = 0;
  // Loads the test file again when the text was edited or the file changed on disk.
  virtual void Reload() = 0;
  // The whole text, with the literal line breaks.
  virtual std::wstring GetText() = 0;
  // Length of GetText's text.
  virtual std::int64_t GetTextLength() = 0;
  // Whether the pane holds any text; cheaper than measuring it.
  virtual bool HasText() { return GetTextLength() != 0; }
  // Turns offsets into GetText's text (text) into control positions.
  virtual void ToControlPositions(std::int64_t& start, std::int64_t& end, const std::wstring& text) = 0;
  // Selects control positions start to end; (0, -1) selects everything.
  virtual void SetSelection(std::int64_t start, std::int64_t end) = 0;
  // The selection as offsets into GetText's text.
  virtual void GetSelection(std::int64_t& start, std::int64_t& end) = 0;
  // Replaces the selection with text (literal line breaks) as one edit the user can undo.
  virtual void ReplaceSelection(const std::wstring& text) = 0;
  // Brings the Test page to the front.
  virtual void Activate() = 0;
};

// Process-wide pointers to the published interfaces (null while absent).
LogSink* log_sink();
ProgressSink* progress_sink();
CommandContext* command_context();
TestPaneAccess* test_pane();
void publish_log_sink(LogSink* sink);
void publish_progress_sink(ProgressSink* sink);
void publish_command_context(CommandContext* context);
void publish_test_pane(TestPaneAccess* pane);

// Convenience wrappers over the published sinks: progress calls are skipped when no
// progress bar exists; log calls require a published log sink.
LogSink& the_log();
void progress_show(bool visible);
void progress_set_range(std::int32_t low, std::int32_t high);
void progress_set_pos(std::int32_t position);

}  // namespace corvasta
