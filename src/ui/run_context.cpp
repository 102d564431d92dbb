/*
 * Holds the single published run context, which carries the running command's busy and cancel
 * flags. The engine calls SetBusy at a command's start and end, CheckCancel between files and
 * CancelRequested inside a file. Both calls pump events and share next_pump_, which limits how
 * often CancelRequested pumps.
 */
#include "ui/run_context.h"

#include <QApplication>
#include <QWidget>

#include "ui/cancel_pump.h"
#include "ui/main_frame.h"

namespace corvasta::ui {
namespace {
RunContext* the_context = nullptr;
}  // namespace

RunContext* run_context() { return the_context; }

RunContext::RunContext(QWidget* window)
    : QObject(window), window_(window), cancel_pump_(std::make_unique<CancelPump>([this] { cancel(); })) {
  the_context = this;
  publish_command_context(this);
}

RunContext::~RunContext() {
  // The pointers are cleared only while they still name this object, so a context published later
  // stays published.
  if (the_context == this) the_context = nullptr;
  if (command_context() == this) publish_command_context(nullptr);
}

bool RunContext::CheckCancel() {
  // Once cancelled, or when idle, nothing is pumped and the flag alone is returned. A full pump
  // pushes next_pump_ out, so CancelRequested waits a further interval.
  if (busy_ && !cancel_) {
    QApplication::processEvents();
    next_pump_ = std::chrono::steady_clock::now() + pump_interval;
  }
  return cancel_;
}

bool RunContext::CancelRequested() {
  if (!busy_ || cancel_) return cancel_;
  const auto now = std::chrono::steady_clock::now();
  // Example: after a pump at t=0, a call at 40 ms answers false without pumping, and a call at 60
  // ms pumps.
  if (now < next_pump_) return false;
  cancel_pump_->pump();
  next_pump_ = std::chrono::steady_clock::now() + pump_interval;
  return cancel_;
}

void RunContext::SetBusy(bool busy) {
  // Starting a command clears an old cancel, so an Esc from the previous run does not stop the new
  // one.
  if (busy) cancel_ = false;
  if (busy != busy_) {
    busy_ = busy;
    if (window_) {
      if (busy)
        window_->setCursor(Qt::WaitCursor);
      else
        window_->unsetCursor();
    }
  }
  if (MainFrame* frame = main_frame()) frame->update_commands();
  // A check right away pumps once, so the wait cursor and the updated commands are drawn before
  // the work begins.
  if (busy) CheckCancel();
}

}  // namespace corvasta::ui
