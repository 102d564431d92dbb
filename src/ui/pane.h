#pragma once
// The panes the main window is built from. A navigable pane joins the process-wide
// PaneRing (in creation order) while it lives; F6 and Shift+F6 walk that ring. A pane that
// gets the focus passes it on to the control it stands for. User-interface thread only.

#include <QString>
#include <QWidget>

#include <vector>

namespace corvasta::ui {

class Pane : public QWidget {
  Q_OBJECT

 public:
  explicit Pane(QWidget* parent, bool navigable = true);
  ~Pane() override;

  bool navigable() const { return navigable_; }
  // Puts the focus into the control the pane stands for.
  void take_focus();
  // Opens the pane's help topic (the "helpTopic" property of the pane or of the page in
  // front); false when it has none.
  bool open_pane_help();

 protected:
  // Where the focus goes when the pane gets it; the pane itself when null.
  virtual QWidget* focus_target() const { return nullptr; }
  virtual QString help_topic() const;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool navigable_;
};

// The navigable panes in creation order.
const std::vector<Pane*>& pane_ring();

// The pane that holds the focus: the first navigable pane among the focus widget and its
// parents; the first pane of the ring when the focus is outside every pane; null when the
// ring is empty.
Pane* current_pane();

// The ring member after (step 1) or before (step -1) the current pane, wrapping around.
Pane* neighbour_pane(int step);

}  // namespace corvasta::ui
