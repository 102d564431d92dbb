#pragma once
// The status bar: the message pane (menu prompts, texts of commands and, when nothing else
// is shown, the idle text: the folder selector's current folder), the CAP and NUM
// indicators, and the progress bar ("file N of M") that covers the message pane while a
// command works through its files. Publishes itself as the ProgressSink while it lives.
// User-interface thread only.

#include <QStatusBar>

#include <chrono>
#include <functional>

#include "files/command_sinks.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace corvasta::ui {

class StatusBar : public QStatusBar, public ProgressSink {
  Q_OBJECT

 public:
  static constexpr int progress_id = 1050;
  // Margins of the progress bar inside the message pane.
  static constexpr int progress_margin_x = 4;
  static constexpr int progress_margin_y = 1;

  StatusBar(QWidget* parent, std::function<QString()> idle_text);
  ~StatusBar() override;

  void Show(bool visible) override;
  void SetRange(std::int32_t low, std::int32_t high) override;
  void SetPos(std::int32_t position) override;

  // Shows a text in the message pane until the next text or idle text.
  void show_text(const QString& text);
  void show_idle_text();
  QString text() const;

  QLabel* message_pane() const { return message_; }
  QProgressBar* progress_bar() const { return progress_; }
  QLabel* caps_indicator() const { return caps_; }
  QLabel* num_indicator() const { return num_; }
  // Reads the Caps Lock and Num Lock states (off where the window system cannot tell).
  void update_lock_indicators();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place_progress_bar();
  void show_position();

  std::function<QString()> idle_text_;
  QLabel* message_;
  QLabel* caps_;
  QLabel* num_;
  QProgressBar* progress_;
  QTimer* lock_timer_;
  QTimer* position_timer_;
  static constexpr std::chrono::milliseconds show_interval{30};
  std::chrono::steady_clock::time_point last_shown_;
  std::int32_t pending_position_ = 0;
};

}  // namespace corvasta::ui
