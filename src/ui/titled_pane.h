#pragma once
// A navigable pane with a title strip across its top and one body control below it (the
// folder selector's frame). Clicking the pane puts the focus into the body.

#include "ui/pane.h"

namespace corvasta::ui {

class TitledPane : public Pane {
  Q_OBJECT

 public:
  TitledPane(QWidget* parent, const QString& title);

  QString title() const { return title_; }
  // The control laid out below the strip; the pane takes ownership.
  void set_body(QWidget* body);
  QWidget* body() const { return body_; }
  int strip_height() const;

 protected:
  QWidget* focus_target() const override { return body_; }
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString title_;
  QWidget* body_ = nullptr;
};

}  // namespace corvasta::ui
