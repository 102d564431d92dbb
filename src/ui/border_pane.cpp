#include "ui/border_pane.h"

#include <QPalette>

namespace corvasta::ui {

BorderPane::BorderPane(QWidget* parent) : Pane(parent, false) {
  QPalette light = palette();
  light.setColor(QPalette::Window, border_pane_background);
  setPalette(light);
  setAutoFillBackground(true);
}

void BorderPane::set_body(QWidget* body) {
  delete body_;
  body_ = body;
  body_->setParent(this);
  body_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
  body_->show();
}

void BorderPane::resizeEvent(QResizeEvent* event) {
  Pane::resizeEvent(event);
  if (body_) body_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

}  // namespace corvasta::ui
