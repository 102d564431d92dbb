/*
 * Keeps a process-wide list of the live navigable panes in creation order and walks it for
 * pane-to-pane navigation. Each navigable Pane adds itself to the list when constructed and
 * removes itself when destroyed. current_pane finds a pane by climbing from the focus widget, and
 * neighbour_pane steps around the list from it. A pane that receives the focus passes it on to its
 * focus_target.
 */
#include "ui/pane.h"

#include <QApplication>
#include <QFocusEvent>
#include <QVariant>

#include <algorithm>

#include "ui/service_hooks.h"

namespace corvasta::ui {
namespace {
// A function-local static is built on first use, so panes created during static initialisation
// still find the list.
std::vector<Pane*>& ring() {
  static std::vector<Pane*> panes;
  return panes;
}
}  // namespace

Pane::Pane(QWidget* parent, bool navigable) : QWidget(parent), navigable_(navigable) {
  // Click focus only: Tab does not stop on the pane itself.
  setFocusPolicy(Qt::ClickFocus);
  if (navigable_) ring().push_back(this);
}

Pane::~Pane() {
  if (navigable_) std::erase(ring(), this);
}

void Pane::take_focus() {
  QWidget* target = focus_target();
  (target ? target : this)->setFocus(Qt::OtherFocusReason);
}

QString Pane::help_topic() const { return property("helpTopic").toString(); }

bool Pane::open_pane_help() {
  const QString topic = help_topic();
  if (topic.isEmpty()) return false;
  open_help(topic);
  return true;
}

void Pane::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Passes the focus on with the reason it arrived with; the check for this avoids refocusing the
  // pane from inside its own focusInEvent.
  if (QWidget* target = focus_target(); target && target != this) target->setFocus(event->reason());
}

const std::vector<Pane*>& pane_ring() { return ring(); }

Pane* current_pane() {
  for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
    auto* pane = qobject_cast<Pane*>(widget);
    if (pane && pane->navigable()) return pane;
  }
  // Outside every navigable pane, navigation starts from the first pane in the list.
  return ring().empty() ? nullptr : ring().front();
}

Pane* neighbour_pane(int step) {
  const std::vector<Pane*>& panes = ring();
  if (panes.empty()) return nullptr;
  const auto size = static_cast<std::ptrdiff_t>(panes.size());
  const std::ptrdiff_t at = std::find(panes.begin(), panes.end(), current_pane()) - panes.begin();
  // The second modulo folds negative steps back into range: at 0, step -1 and size 3 give (-1 % 3
  // + 3) % 3 = 2, the last pane.
  return panes[static_cast<std::size_t>(((at + step) % size + size) % size)];
}

}  // namespace corvasta::ui
