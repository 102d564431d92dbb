/*
 * A Pane that paints its title in a button-coloured strip across its top and keeps one body widget
 * filling the space below, resizing the body with the pane. A left click on the pane hands the
 * focus to the body through take_focus and focus_target.
 */
#include "ui/titled_pane.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace corvasta::ui {

TitledPane::TitledPane(QWidget* parent, const QString& title) : Pane(parent), title_(title) {
  setAccessibleName(title);
}

void TitledPane::set_body(QWidget* body) {
  // Any earlier body is deleted when a new one is set; on the first call body_ is null and the
  // delete does nothing.
  delete body_;
  body_ = body;
  body_->setParent(this);
  body_->setGeometry(0, strip_height(), width(), height() - strip_height());
  body_->show();
}

int TitledPane::strip_height() const {
  // A caption's height less two pixels, never shorter than the title text needs.
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) - 2;
  // For example, a 24-pixel title bar gives 22, and a 13-pixel font needs 21, so the strip is 22
  // pixels high.
  return std::max(caption, fontMetrics().height() + 8);
}

void TitledPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(0, 0, width(), strip_height(), palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(QRect(4, 0, width() - 8, strip_height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

void TitledPane::resizeEvent(QResizeEvent* event) {
  Pane::resizeEvent(event);
  // std::max keeps the body's height from going negative when the pane is shorter than the strip.
  if (body_) body_->setGeometry(0, strip_height(), width(), std::max(0, height() - strip_height()));
}

void TitledPane::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) take_focus();
  Pane::mousePressEvent(event);
}

}  // namespace corvasta::ui
