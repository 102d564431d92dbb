#pragma once
// The window's CommandContext: the busy and cancel flags of the command that runs, and the
// event pumping that keeps the window alive meanwhile. CheckCancel pumps every event
// between files; CancelRequested, asked inside a file, pumps at most every 100 ms and only
// what draws the window and what cancels (see CancelPump), so Esc stops a slow file too.
// While busy the window shows the wait cursor, and every change of the busy flag runs the
// frame's update pass. Owned by the frame (or by a test's stand-in window) and published
// as the command context while it lives. User-interface thread only.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

#include "files/command_sinks.h"

class QWidget;

namespace corvasta::ui {

class CancelPump;

class RunContext : public QObject, public CommandContext {
  Q_OBJECT

 public:
  // window takes the wait cursor while a command runs.
  explicit RunContext(QWidget* window);
  ~RunContext() override;

  bool IsBusy() override { return busy_; }
  bool CheckCancel() override;
  void SetBusy(bool busy) override;
  bool CancelRequested() override;

  void cancel() { cancel_ = true; }
  bool cancelled() const { return cancel_; }

 private:
  QPointer<QWidget> window_;
  std::unique_ptr<CancelPump> cancel_pump_;
  // Inside a file the window is pumped no sooner than this; until then a cancel is answered
  // from the flag alone, at the cost of a clock read.
  static constexpr std::chrono::milliseconds pump_interval{100};
  std::chrono::steady_clock::time_point next_pump_;
  bool busy_ = false;
  bool cancel_ = false;
};

// The published run context, null while none exists.
RunContext* run_context();

}  // namespace corvasta::ui
