#pragma once
// The lower tabbed pane: the Log page and the Test page (Ctrl+5, Ctrl+6).

#include "ui/tabbed_pane.h"

namespace corvasta::ui {

class TabbedPaneBtm : public TabbedPane {
  Q_OBJECT

 public:
  explicit TabbedPaneBtm(QWidget* parent);
};

}  // namespace corvasta::ui
