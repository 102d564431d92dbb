#include "cli/console_sinks.h"

#include "app/resource_strings.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "config/utf8_text.h"

namespace corvasta::cli {
namespace {

// Set by the signal handler, read by the thread that checks for a cancel: an atomic,
// since no thread is promised to be the one that takes the signal.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set inside a signal handler");

// The first Ctrl+C (or SIGTERM, SIGHUP) asks for the cancel: the run stops after the next
// match, skipping the file in progress as a whole, or between two files. A second one ends
// the process at once, with the signal's own default action: a file only ever changes by a
// rename, so stopping anywhere leaves each file whole.
extern "C" void on_interrupt(int signal_number) {
  if (!g_interrupted.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  ::raise(signal_number);  // delivered as the handler returns
}

// Whether two streams write to one file (a terminal, or both redirected to one file).
bool same_file(std::FILE* one, std::FILE* other) {
  if (one == nullptr || other == nullptr) return false;
  struct stat a {}, b {};
  return ::fstat(::fileno(one), &a) == 0 && ::fstat(::fileno(other), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

const char* colour_start(int colour) {
  switch (colour) {
    case log_warning: return "\x1b[38;2;255;153;0m";
    case log_error: return "\x1b[38;2;255;0;0m";
    case log_muted: return "\x1b[2m";  // faint: the terminal's own grey
    default: return "";
  }
}

}  // namespace

ConsoleLog::ConsoleLog(std::FILE* out, bool colour, std::FILE* errors)
    : out_(out), colour_(colour), errors_(same_file(out, errors) ? nullptr : errors) {
  publish_log_sink(this);
}

ConsoleLog::~ConsoleLog() {
  std::fflush(out_);
  if (log_sink() == this) publish_log_sink(nullptr);
}

void ConsoleLog::WriteResource(unsigned string_id, int colour, bool line_break) {
  Write(std::wstring(resource_string(string_id)), colour, line_break);
}

void ConsoleLog::Write(const std::wstring& text, int colour, bool line_break) {
  if (colour == log_error) wrote_error_ = line_has_error_ = true;
  const std::string bytes = to_utf8(text);
  if (errors_ != nullptr) copy_to_errors(bytes, line_break);
  const bool coloured = colour_ && colour != log_normal;
  if (coloured) std::fputs(colour_start(colour), out_);
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  if (coloured) std::fputs("\x1b[0m", out_);
  if (line_break) std::fputc('\n', out_);
}

void ConsoleLog::copy_to_errors(const std::string& bytes, bool line_break) {
  line_ += bytes;
  if (!line_break) return;
  if (line_has_error_) {
    std::fflush(out_);  // in order, where both reach one terminal through different paths
    std::fprintf(errors_, "corvasta-cli: %s\n", line_.c_str());
  }
  line_.clear();
  line_has_error_ = false;
}

void ConsoleLog::ScrollToEnd() { std::fflush(out_); }

ConsoleDiff::ConsoleDiff(std::FILE* out, bool colour) : out_(out), colour_(colour) {
  if (char* here = ::getcwd(nullptr, 0)) {
    here_ = from_utf8(here);
    ::free(here);
    if (here_.empty() || here_.back() != L'/') here_ += L'/';
  }
}

std::wstring ConsoleDiff::shown(const std::wstring& path) const {
  const bool below = !here_.empty() && path.size() > here_.size() && path.compare(0, here_.size(), here_) == 0;
  return below ? path.substr(here_.size()) : path;
}

void ConsoleDiff::File(const std::wstring& path) {
  Write("\x1b[1m", L"--- " + shown(path));
  Write("\x1b[1m", L"+++ " + shown(path));
}

void ConsoleDiff::Note(const std::wstring& path, std::wstring_view text) {
  Write(nullptr, shown(path) + L": " + std::wstring(text));
}

void ConsoleDiff::Line(DiffLineKind kind, std::wstring_view text) {
  switch (kind) {
    case DiffLineKind::hunk: return Write("\x1b[36m", text);
    case DiffLineKind::removed: return Write("\x1b[31m", text);
    case DiffLineKind::added: return Write("\x1b[32m", text);
    default: return Write(nullptr, text);
  }
}

void ConsoleDiff::Write(const char* colour, std::wstring_view text) {
  const std::string bytes = to_utf8(text);
  const bool coloured = colour_ && colour != nullptr;
  if (coloured) std::fputs(colour, out_);
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  if (coloured) std::fputs("\x1b[0m", out_);
  std::fputc('\n', out_);
}

InterruptContext::InterruptContext() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_flags = SA_RESTART;  // a write of the report interrupted by Ctrl+C goes on
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(cancel_signals); ++i) sigaction(cancel_signals[i], &action, &previous_[i]);
  publish_command_context(this);
}

InterruptContext::~InterruptContext() {
  for (std::size_t i = 0; i < std::size(cancel_signals); ++i) sigaction(cancel_signals[i], &previous_[i], nullptr);
  if (command_context() == this) publish_command_context(nullptr);
}

bool InterruptContext::CheckCancel() {
  if (busy_ && !cancel_ && g_interrupted.load()) cancel_ = true;
  return cancel_;
}

void InterruptContext::SetBusy(bool busy) {
  busy_ = busy;
  if (busy) {
    // Ctrl+C ends the whole run: once pressed, every later command sees the cancel too.
    cancel_ = false;
    CheckCancel();
  }
}

}  // namespace corvasta::cli
