#include "ui/tabbed_ctrl.h"

namespace corvasta::ui {

TabbedCtrl::TabbedCtrl(QWidget* parent) : QTabWidget(parent) {
  setDocumentMode(false);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    // The page in front gets the focus, except while the first page is added at creation.
    if (count() > 1 && index >= 0) widget(index)->setFocus(Qt::TabFocusReason);
  });
}

void TabbedCtrl::select_page(QWidget* page) {
  const int index = indexOf(page);
  if (index >= 0 && index != currentIndex()) setCurrentIndex(index);
}

QTabWidget* enclosing_tab_widget(const QWidget* page) {
  for (QWidget* ancestor = page->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(ancestor); tabs != nullptr && tabs->indexOf(page) >= 0) return tabs;
  return nullptr;
}

}  // namespace corvasta::ui
