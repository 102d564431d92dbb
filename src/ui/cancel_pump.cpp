#include "ui/cancel_pump.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/main_frame.h"

namespace corvasta::ui {
namespace {

// Input that could start something: dropped while a file is in progress.
bool is_user_input(const QEvent* event) {
  if (event->isInputEvent()) return true;  // keys, mouse, wheel, touch, tablet, hover, context menus
  switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::Leave:
    case QEvent::ToolTip:
    case QEvent::StatusTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
      return true;
    default:
      return false;
  }
}

bool is_frame(const QObject* object) {
  const MainFrame* frame = main_frame();
  return frame != nullptr && (object == frame || object == frame->windowHandle());
}

// Whether a mouse event meets the Cancel button of a toolbar, whether it is delivered to the
// button or to the window that holds it.
bool on_cancel_button(QObject* watched, const QMouseEvent* event) {
  const MainFrame* frame = main_frame();
  if (frame == nullptr) return false;
  QWidget* target = qobject_cast<QWidget*>(watched);
  if (target == nullptr) target = QApplication::widgetAt(event->globalPosition().toPoint());
  const auto* button = qobject_cast<const QToolButton*>(target);
  return button != nullptr && button->defaultAction() == frame->commands().action(command_id::cancel);
}

}  // namespace

void CancelPump::pump() {
  struct Filter {
    CancelPump& pump;
    explicit Filter(CancelPump& pump) : pump(pump) { qApp->installEventFilter(&pump); }
    ~Filter() { qApp->removeEventFilter(&pump); }
  } filter(*this);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

bool CancelPump::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) m_cancel();
      return true;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && on_cancel_button(watched, mouse)) m_cancel();
      return true;
    }
    case QEvent::Close:
      return !is_frame(watched);  // the frame cancels and closes once the command has stopped
    default:
      return is_user_input(event);
  }
}

}  // namespace corvasta::ui
