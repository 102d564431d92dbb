#pragma once
// The window's CommandContext: the busy and cancel flags of the command that runs, and the
// event pumping that keeps the window alive meanwhile. CheckCancel, asked between files,
// pumps every event at most every 60 ms (a pump after every file cost the window three
// times the engine's time, and one every 30 ms a tenth of it, most in painting the log); CancelRequested, asked inside a file and while the last files
// are committed, pumps at most every 100 ms and only what draws the window and what
// cancels (see CancelPump), so Esc stops a slow file too. Before each pump it says so
// (about_to_pump), so that the log lays out what it gathered since the last pump at once.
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

 signals:
  // Before every pump, and when the command ends.
  void about_to_pump();

 private:
  void pump_all();

  QPointer<QWidget> window_;
  std::unique_ptr<CancelPump> cancel_pump_;
  // Between files the window is pumped no sooner than this; inside a file no sooner than
  // the longer interval. Until then a cancel is answered from the flag alone, at the cost
  // of a clock read.
  static constexpr std::chrono::milliseconds pump_interval{60};
  static constexpr std::chrono::milliseconds inner_pump_interval{100};
  std::chrono::steady_clock::time_point next_pump_;
  std::chrono::steady_clock::time_point next_inner_pump_;
  bool busy_ = false;
  bool cancel_ = false;
};

// The published run context, null while none exists.
RunContext* run_context();

}  // namespace corvasta::ui
