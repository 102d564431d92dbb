#pragma once
// Settles an access key that a control of a page shares with a menu of the menu bar (Alt+C
// for "Match &case" and "&Configure"): while the focus is inside the page, the page's
// control takes the key, as in a dialog; anywhere else in the window the menu opens. Qt
// alone would treat such a key as ambiguous and neither open the menu nor press the control.
// Keys used by only one side, and Alt or F10 alone, are left to Qt. Owned by its page;
// user-interface thread only.

#include <QObject>

class QAction;
class QKeyEvent;
class QWidget;

namespace corvasta::ui {

class LocalAccessKeys : public QObject {
  Q_OBJECT

 public:
  explicit LocalAccessKeys(QWidget* page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether the key is shared; if so, and `act` is set, does what it does where the focus is.
  bool settle(const QKeyEvent& key, QWidget* focus, bool act);
  QAction* menu_with_key(const QKeyEvent& key) const;
  QWidget* control_with_key(const QKeyEvent& key) const;

  QWidget* m_page;
};

}  // namespace corvasta::ui
