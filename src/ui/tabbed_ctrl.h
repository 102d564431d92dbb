#pragma once
// The tab control of a tabbed pane: each tab holds one page. Selecting a tab shows its page
// below the tabs and gives it the focus.

#include <QTabWidget>

namespace corvasta::ui {

class TabbedCtrl : public QTabWidget {
  Q_OBJECT

 public:
  static constexpr int control_id = 1010;

  explicit TabbedCtrl(QWidget* parent);

  // Brings the tab of page to the front; nothing happens when it is in front already.
  void select_page(QWidget* page);
  bool is_current_page(const QWidget* page) const { return page && currentWidget() == page; }
};

// The tab control that holds page as one of its pages; null when the page stands alone.
QTabWidget* enclosing_tab_widget(const QWidget* page);

}  // namespace corvasta::ui
