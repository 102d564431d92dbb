#pragma once
// The upper tabbed pane: the Replace page and the Options page (Ctrl+1, Ctrl+2).

#include "ui/tabbed_pane.h"

namespace corvasta::ui {

class TabbedPaneTop : public TabbedPane {
  Q_OBJECT

 public:
  explicit TabbedPaneTop(QWidget* parent);
};

}  // namespace corvasta::ui
