/*
 * Binds F10 on the menu bar's window to open the bar's first menu with its first visible, enabled
 * item that is not a separator lit; a bar without menus ignores the key.
 */
#include "ui/menu_bar_keys.h"

#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace corvasta::ui {

MenuBarKeys::MenuBarKeys(QMenuBar* bar) : QObject(bar) {
  auto* open_first = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
  connect(open_first, &QShortcut::activated, this, [bar] {
    if (!bar->actions().isEmpty()) open(bar, bar->actions().front());
  });
}

void MenuBarKeys::open(QMenuBar* bar, QAction* title) {
  bar->setActiveAction(title);
  if (QMenu* popup = title->menu()) {
    for (QAction* item : popup->actions())
      if (!item->isSeparator() && item->isVisible() && item->isEnabled()) return popup->setActiveAction(item);
  }
}

}  // namespace corvasta::ui
