#include "support/recording_sinks.h"

#include "config/utf8_text.h"

namespace corvasta::test {

RecordingLog::RecordingLog() { publish_log_sink(this); }
RecordingLog::~RecordingLog() {
  if (log_sink() == this) publish_log_sink(nullptr);
}

// The resource is not looked up: WriteResource(12, 3, true) writes "<string 12>\n" in colour 3.
void RecordingLog::WriteResource(unsigned string_id, int colour, bool line_break) {
  Write(L"<string " + std::to_wstring(string_id) + L">", colour, line_break);
}

void RecordingLog::Write(const std::wstring& piece, int colour, bool line_break) {
  std::wstring full = line_break ? piece + L"\n" : piece;
  text += full;
  pieces_.emplace_back(full, colour);
}

void RecordingLog::clear() {
  text.clear();
  pieces_.clear();
}

void RecordingLog::ScrollToEnd() { ++scroll_calls; }
void RecordingLog::ShowLog() { ++show_calls; }

std::vector<std::string> RecordingLog::lines() const {
  std::vector<std::string> out;
  std::string current;
  // Empty lines are kept ("a\n\nb" gives "a", "", "b"), a trailing LF adds no empty line, and an
  // unterminated tail becomes the last line.
  for (char c : to_utf8(text)) {
    if (c == '\n') {
      out.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

std::vector<std::string> RecordingLog::coloured_lines() const {
  std::vector<std::string> out;
  std::string current;
  int colour = 0;
  // A line takes the colour of the piece holding its LF: writing "x" in colour 2 and then "y" with
  // a line break in colour 5 gives "[5] xy"; an unterminated last line takes the last piece's
  // colour.
  for (const auto& [piece, piece_colour] : pieces_) {
    for (char c : to_utf8(piece)) {
      if (c == '\n') {
        out.push_back("[" + std::to_string(piece_colour) + "] " + current);
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    colour = piece_colour;
  }
  if (!current.empty()) out.push_back("[" + std::to_string(colour) + "] " + current);
  return out;
}

RecordingProgress::RecordingProgress() { publish_progress_sink(this); }
RecordingProgress::~RecordingProgress() {
  if (progress_sink() == this) publish_progress_sink(nullptr);
}
void RecordingProgress::Show(bool visible) { calls.push_back(visible ? "show" : "hide"); }
void RecordingProgress::SetRange(std::int32_t low, std::int32_t high) {
  calls.push_back("range " + std::to_string(low) + " " + std::to_string(high));
}
void RecordingProgress::SetPos(std::int32_t position) { calls.push_back("pos " + std::to_string(position)); }

TestContext::TestContext() { publish_command_context(this); }
TestContext::~TestContext() {
  if (command_context() == this) publish_command_context(nullptr);
}

bool TestContext::CheckCancel() {
  // Checks are counted only while busy and not cancelled, and a cancel set by on_check is returned
  // by the same call.
  if (busy && !cancel) {
    ++checks;
    if (on_check) on_check(*this);
  }
  return cancel;
}

void TestContext::SetBusy(bool value) {
  busy = value;
  busy_changes.push_back(value);
  // Becoming busy clears any earlier cancel and makes the first check at once, so checks is at
  // least 1 after SetBusy(true).
  if (value) {
    cancel = false;
    CheckCancel();
  }
}

}  // namespace corvasta::test
