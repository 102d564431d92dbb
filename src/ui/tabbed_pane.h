#pragma once
// A navigable pane holding a tab control whose tabs hold the pages. It handles the next and
// previous tab commands only while the focus is inside it, so Ctrl+PageDown and Ctrl+PageUp
// act on the pane the user is in.

#include "ui/command_target.h"
#include "ui/pane.h"
#include "ui/tabbed_ctrl.h"

namespace corvasta::ui {

class TabbedPane : public Pane, public CommandTarget {
  Q_OBJECT

 public:
  explicit TabbedPane(QWidget* parent);

  TabbedCtrl* tabs() const { return tabs_; }
  QWidget* page(int index) const { return tabs_->widget(index); }
  int current_index() const { return tabs_->currentIndex(); }
  // Adds a page (a missing page, null, is skipped) and returns its index or -1.
  int add_page(QWidget* page, const QString& text);
  // Takes the focus, then brings page index to the front (the View commands Ctrl+1 to 6).
  void activate_page(int index);
  // Whether the focus is in the pane or one of its descendants.
  bool holds_focus() const;
  // As small as the tab control may be: its tabs above the least its pages need.
  QSize minimumSizeHint() const override { return tabs_->minimumSizeHint(); }

 protected:
  QWidget* focus_target() const override { return tabs_->currentWidget(); }
  QString help_topic() const override;
  void resizeEvent(QResizeEvent* event) override;
  // Registers a View command that activates page index.
  void add_activate_command(unsigned id, int index);

 private:
  void step_tab(int step);

  TabbedCtrl* tabs_;
};

}  // namespace corvasta::ui
