#pragma once
// A pane in the scheme's window colour with one text control inset by 4 pixels on every side
// (the Log and Test pages). Not navigable itself: its tabbed pane is. The focus it gets
// goes to the text control.

#include <initializer_list>

#include "ui/pane.h"

namespace corvasta::ui {

class BorderPane : public Pane {
  Q_OBJECT

 public:
  explicit BorderPane(QWidget* parent);

  static constexpr int inset = 4;
  // Lines of text the page keeps in view however small the window is made.
  static constexpr int least_lines = 5;
  // The text control; the pane takes ownership.
  void set_body(QWidget* body);
  // A body of a status line with buttons beside it (so that a low pane still shows them)
  // above the content, as the Preview and History pages have.
  void set_body_with_status(QWidget* status, std::initializer_list<QWidget*> buttons, QWidget* content);
  QWidget* body() const { return body_; }
  QSize minimumSizeHint() const override;

 protected:
  QWidget* focus_target() const override { return body_; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* body_ = nullptr;
};

}  // namespace corvasta::ui
