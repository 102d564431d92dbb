#pragma once
// What the window takes in while a command is in the middle of a file. Everything is pumped
// only between files; inside a file a slow expression may run for minutes, so the Replace
// form pumps now and then through this object instead: paint, expose, resize and layout
// events (and the program's own queued calls) go through, so the window keeps drawing; an
// Esc key press and a click on the Cancel button become the cancel; a close of the main
// window goes to the frame, which turns it into the cancel and closes once the command has
// stopped; every other input event (keys, mouse, wheel, shortcuts, context menus, drag and
// drop) is dropped, and no timer or socket is served. So no command, no setting and no
// folder change can start in the middle of a file. UI thread only.

#include <QObject>

#include <functional>

namespace corvasta::ui {

class CancelPump : public QObject {
 public:
  // cancel is called for each Esc or click on Cancel met while pumping.
  explicit CancelPump(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}

  // Delivers the events waiting now, under the rules above.
  void pump();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_cancel;
};

}  // namespace corvasta::ui
