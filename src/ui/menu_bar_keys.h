#pragma once
// F10 opens the first menu of the menu bar wherever the focus is, as on Linux desktops, so
// every menu stays in reach of the keyboard even where a page takes a menu's Alt key (Alt
// pressed and released alone, then a letter, is Qt's own way there). Owned by the menu
// bar; user-interface thread only.

#include <QObject>

class QAction;
class QMenuBar;

namespace corvasta::ui {

class MenuBarKeys : public QObject {
  Q_OBJECT

 public:
  explicit MenuBarKeys(QMenuBar* bar);

  // Opens the menu under the title as its access key does, its first usable item lit.
  static void open(QMenuBar* bar, QAction* title);
};

}  // namespace corvasta::ui
