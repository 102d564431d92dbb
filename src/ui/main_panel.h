#pragma once
// The right column of the main window: the upper tabbed pane above the lower one, with a
// splitter between them whose position is kept in the settings.

#include <QFrame>

namespace corvasta::ui {

class SplitterPane;
class TabbedPaneTop;
class TabbedPaneBtm;

class MainPanel : public QFrame {
  Q_OBJECT

 public:
  explicit MainPanel(QWidget* parent);

  TabbedPaneTop* upper() const { return upper_; }
  TabbedPaneBtm* lower() const { return lower_; }
  SplitterPane* splitter() const { return splitter_; }
  // Places the bar at the stored height of the upper pane / stores its current height.
  void restore_height();
  void store_height() const;

 private:
  SplitterPane* splitter_;
  TabbedPaneTop* upper_;
  TabbedPaneBtm* lower_;
};

}  // namespace corvasta::ui
