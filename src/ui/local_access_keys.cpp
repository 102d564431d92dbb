/*
 * Watches every key event of the application and takes an Alt+letter from Qt when a visible,
 * enabled menu title and a visible, enabled control of the page both mark it as their access key.
 * The ShortcutOverride event is claimed first, so Qt's shortcut map never sees the clash. The
 * KeyPress that follows then presses the control when the focus is within the page, or opens the
 * menu through MenuBarKeys otherwise. A control is matched by a button's text, a buddied label's
 * text or a group box's title.
 */
#include "ui/local_access_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>

#include "ui/menu_bar_keys.h"

namespace corvasta::ui {
namespace {

// Built the way QKeySequence::mnemonic builds its result, so the two compare equal; keys with any
// other modifier never reach here.
QKeySequence access_key(const QKeyEvent& key) {
  return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.key())));
}

QString text_of(const QWidget* control) {
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  // A label without a buddy has no control to hand the key to, so its text does not count.
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->buddy() ? label->text() : QString();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  return {};
}

bool takes_focus(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

// What Qt does when the control's own access key is pressed.
void press(QWidget* control) {
  // Marks the focus change as coming from the keyboard, as for a key Qt handles itself.
  control->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  if (auto* label = qobject_cast<QLabel*>(control)) control = label->buddy();
  // A group box passes the focus to the first descendant in its focus chain that Tab could reach;
  // with none, nothing happens.
  if (auto* group = qobject_cast<QGroupBox*>(control)) {
    for (QWidget* next = group->nextInFocusChain(); next != group; next = next->nextInFocusChain()) {
      if (group->isAncestorOf(next) && takes_focus(next)) return next->setFocus(Qt::ShortcutFocusReason);
    }
    return;
  }
  if (control->focusPolicy() != Qt::NoFocus) control->setFocus(Qt::ShortcutFocusReason);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) button->animateClick();
}

QMenuBar* menu_bar_of(const QWidget* page) {
  return page->window()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

LocalAccessKeys::LocalAccessKeys(QWidget* page) : QObject(page), m_page(page) {
  // Installed on the application, the filter sees keys sent to any widget, including a focus
  // outside the page.
  QCoreApplication::instance()->installEventFilter(this);
}

bool LocalAccessKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Alt alone with a letter; Alt+Shift or Ctrl+Alt combinations are left to Qt.
  if (key->modifiers() != Qt::AltModifier || !watched->isWidgetType()) return false;
  // The key goes to the widget that has the keyboard focus.
  auto* focus = static_cast<QWidget*>(watched);
  if (focus->window() != m_page->window() || !m_page->isVisible()) return false;
  // The override keeps the key away from Qt's ambiguous shortcut; the key press then acts.
  if (!settle(*key, focus, type == QEvent::KeyPress)) return false;
  key->accept();
  return true;
}

bool LocalAccessKeys::settle(const QKeyEvent& key, QWidget* focus, bool act) {
  QAction* menu = menu_with_key(key);
  // The page's controls are searched only when a menu already claims the key.
  QWidget* control = menu ? control_with_key(key) : nullptr;
  if (!control) return false;
  if (!act) return true;
  // Inside the page the control wins, as in a dialog; elsewhere in the window the menu opens.
  if (focus == m_page || m_page->isAncestorOf(focus))
    press(control);
  else
    MenuBarKeys::open(menu_bar_of(m_page), menu);
  return true;
}

QAction* LocalAccessKeys::menu_with_key(const QKeyEvent& key) const {
  const QMenuBar* bar = menu_bar_of(m_page);
  if (!bar) return nullptr;
  const QKeySequence wanted = access_key(key);
  for (QAction* title : bar->actions())
    if (title->isVisible() && title->isEnabled() && QKeySequence::mnemonic(title->text()) == wanted) return title;
  return nullptr;
}

QWidget* LocalAccessKeys::control_with_key(const QKeyEvent& key) const {
  const QKeySequence wanted = access_key(key);
  for (QWidget* control : m_page->findChildren<QWidget*>()) {
    if (!control->isVisible() || !control->isEnabled()) continue;
    const QString text = text_of(control);
    if (!text.isEmpty() && QKeySequence::mnemonic(text) == wanted) return control;
  }
  return nullptr;
}

}  // namespace corvasta::ui
