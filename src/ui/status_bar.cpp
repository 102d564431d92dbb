/*
 * Status bar with a message pane, CAP and NUM lock indicators, and a progress bar drawn over the
 * message pane. The bar acts as the published progress sink: Show swaps the message for the bar,
 * SetRange sets its bounds and SetPos feeds positions, which are throttled through a single-shot
 * timer. When the message is empty or the bar is hidden, the idle text from the supplied callback
 * returns. A repeating timer polls the lock keys.
 */
#include "ui/status_bar.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "ui/lock_keys.h"

namespace corvasta::ui {
namespace {
QLabel* indicator(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The 14 pixels of margin keep the sunken frame from clipping the text; a disabled label shows
  // its lock as off.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 14);
  label->setEnabled(false);
  return label;
}
}  // namespace

StatusBar::StatusBar(QWidget* parent, std::function<QString()> idle_text)
    : QStatusBar(parent),
      idle_text_(std::move(idle_text)),
      message_(new QLabel(this)),
      caps_(indicator(QStringLiteral("CAP"), this)),
      num_(indicator(QStringLiteral("NUM"), this)),
      progress_(new QProgressBar(this)),
      lock_timer_(new QTimer(this)),
      position_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("StatusBar"));
  message_->setObjectName(QStringLiteral("MessagePane"));
  message_->setTextFormat(Qt::PlainText);
  message_->setMinimumWidth(1);
  // Stretch 1 lets the message take all space left by the permanent indicators.
  addWidget(message_, 1);
  addPermanentWidget(caps_);
  addPermanentWidget(num_);
  progress_->setObjectName(QStringLiteral("Progress"));
  // The count of files beside the bar tells how far a long run is.
  progress_->setFormat(QStringLiteral("file %v of %m"));
  progress_->setTextVisible(true);
  progress_->hide();
  // The filter lets the progress bar follow the message pane's geometry.
  message_->installEventFilter(this);
  // A menu prompt disappears when the menu closes; the idle text comes back.
  connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (message.isEmpty()) show_idle_text();
  });
  position_timer_->setSingleShot(true);
  connect(position_timer_, &QTimer::timeout, this, &StatusBar::show_position);
  connect(lock_timer_, &QTimer::timeout, this, &StatusBar::update_lock_indicators);
  // The lock keys are polled every 400 ms and once right away, so the indicators are correct from
  // the start.
  lock_timer_->start(400);
  update_lock_indicators();
  publish_progress_sink(this);
}

StatusBar::~StatusBar() {
  // Unpublished only if still this bar, so a sink published later is left alone.
  if (progress_sink() == this) publish_progress_sink(nullptr);
}

void StatusBar::Show(bool visible) {
  if (visible) {
    // The message is cleared first so that no text shows around the edges of the bar.
    message_->clear();
    place_progress_bar();
    progress_->show();
    progress_->raise();
  } else {
    // The idle text is queued, so it is set on a later pass of the event loop rather than within
    // this call.
    QMetaObject::invokeMethod(this, &StatusBar::show_idle_text, Qt::QueuedConnection);
    progress_->hide();
  }
}

void StatusBar::SetRange(std::int32_t low, std::int32_t high) { progress_->setRange(low, high); }

void StatusBar::SetPos(std::int32_t position) {
  // The bar repaints at once whenever its text changes, so a run through thousands of small
  // files shows its count at most every 30 ms, and the last one soon after.
  pending_position_ = position;
  const auto now = std::chrono::steady_clock::now();
  // Example: a position shown at t=0 and another arriving 10 ms later is stored and the timer
  // started. Further positions overwrite the stored one, and the timer shows the latest.
  if (now - last_shown_ >= show_interval) {
    show_position();
  } else if (!position_timer_->isActive()) {
    position_timer_->start(static_cast<int>(show_interval.count()));
  }
}

void StatusBar::show_position() {
  // Stopping the timer here keeps a direct show from being repeated by a pending timeout.
  position_timer_->stop();
  last_shown_ = std::chrono::steady_clock::now();
  progress_->setValue(pending_position_);
}

void StatusBar::show_text(const QString& text) { message_->setText(text); }

void StatusBar::show_idle_text() { message_->setText(idle_text_ ? idle_text_() : QString()); }

QString StatusBar::text() const { return message_->text(); }

void StatusBar::update_lock_indicators() {
  const LockKeys keys = lock_keys();
  caps_->setEnabled(keys.caps);
  num_->setEnabled(keys.num);
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  // Both resize and move events re-place the bar, since either changes the message pane's
  // geometry.
  if (watched == message_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place_progress_bar();
  return QStatusBar::eventFilter(watched, event);
}

void StatusBar::place_progress_bar() {
  // Before layout the pane has no width, so the bar keeps its geometry until a later resize places
  // it.
  if (message_->width() <= 0) return;
  progress_->setGeometry(
      message_->geometry().adjusted(progress_margin_x, progress_margin_y, -progress_margin_x, -progress_margin_y));
}

}  // namespace corvasta::ui
