/*
 * Wraps a TabbedCtrl that is kept the size of the whole pane, adds pages to it and registers the
 * pane's tab commands through CommandTarget. Next and previous tab are accepted only while
 * holds_focus finds the application's focus widget inside the pane.
 */
#include "ui/tabbed_pane.h"

#include <QApplication>
#include <QVariant>

#include "ui/command_ids.h"

namespace corvasta::ui {

TabbedPane::TabbedPane(QWidget* parent) : Pane(parent), tabs_(new TabbedCtrl(this)) {
  tabs_->setObjectName(QStringLiteral("tabs"));
  const auto focus_inside = [this] { return holds_focus(); };
  add_command(command_id::next_tab, {.run = [this] { step_tab(1); }, .accepts = focus_inside});
  add_command(command_id::previous_tab, {.run = [this] { step_tab(-1); }, .accepts = focus_inside});
}

int TabbedPane::add_page(QWidget* page, const QString& text) {
  if (!page) return -1;
  return tabs_->addTab(page, text);
}

void TabbedPane::activate_page(int index) {
  take_focus();
  // An index with no page makes widget return null, so only the focus is taken.
  if (QWidget* target = page(index)) {
    tabs_->select_page(target);
    target->setFocus(Qt::OtherFocusReason);
  }
}

bool TabbedPane::holds_focus() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

QString TabbedPane::help_topic() const {
  const QWidget* front = tabs_->currentWidget();
  // Empty when no page is in front or the front page has no helpTopic property.
  return front ? front->property("helpTopic").toString() : QString();
}

void TabbedPane::resizeEvent(QResizeEvent* event) {
  Pane::resizeEvent(event);
  tabs_->setGeometry(rect());
}

void TabbedPane::add_activate_command(unsigned id, int index) {
  add_command(id, {.run = [this, index] { activate_page(index); }});
}

void TabbedPane::step_tab(int step) {
  const int count = tabs_->count();
  if (count == 0) return;
  // Wraps both ways: with 3 tabs, index 0 and step -1 give (-1 % 3 + 3) % 3 = 2, the last tab.
  const int next = ((tabs_->currentIndex() + step) % count + count) % count;
  tabs_->setCurrentIndex(next);
  tabs_->widget(next)->setFocus(Qt::TabFocusReason);
}

}  // namespace corvasta::ui
