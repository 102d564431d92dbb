#pragma once
// The lower tabbed pane: the Log page, the Test page, the Preview page and the History page
// (Ctrl+5, Ctrl+6, Ctrl+7, Ctrl+8).

#include "ui/tabbed_pane.h"

namespace corvasta::ui {

class TabbedPaneBtm : public TabbedPane {
  Q_OBJECT

 public:
  explicit TabbedPaneBtm(QWidget* parent);
};

}  // namespace corvasta::ui
