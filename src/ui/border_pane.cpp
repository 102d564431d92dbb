/*
 * Keeps one body widget inside the pane, inset by the same margin on every side, and refits it on
 * each resize. set_body deletes any earlier body before taking the new one, so a widget set before
 * must not be used afterwards; set_body_with_status builds such a body from a status line, buttons
 * and content and then hands it to set_body. minimumSizeHint asks for enough height to keep
 * least_lines lines of the body's font in view.
 */
#include "ui/border_pane.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvasta::ui {

BorderPane::BorderPane(QWidget* parent) : Pane(parent, false) {
  setAutoFillBackground(true);  // the scheme's window colour
}

void BorderPane::set_body(QWidget* body) {
  // Deleting a null pointer does nothing, so the first call needs no check.
  delete body_;
  body_ = body;
  body_->setParent(this);
  // Fitted here too, since a body set after the last resize would otherwise keep its own size
  // until the next one.
  body_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
  body_->show();
}

void BorderPane::set_body_with_status(QWidget* status, std::initializer_list<QWidget*> buttons, QWidget* content) {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  auto* top = new QHBoxLayout;
  top->addWidget(status, 1);
  for (QWidget* button : buttons) top->addWidget(button, 0, Qt::AlignTop);
  layout->addLayout(top);
  layout->addWidget(content, 1);
  set_body(body);
}

void BorderPane::resizeEvent(QResizeEvent* event) {
  Pane::resizeEvent(event);
  if (body_) body_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

// Room for least_lines lines of the text control's font, with its frame, its document
// margins and a horizontal scroll bar that is always there.
QSize BorderPane::minimumSizeHint() const {
  if (body_ == nullptr) return Pane::minimumSizeHint();
  int height = least_lines * body_->fontMetrics().lineSpacing();
  // Only a body that is itself a QPlainTextEdit adds frame, margins and scroll bar; the plain
  // QWidget from set_body_with_status gets just the lines, e.g. 5 × 16 = 80, plus 8 for the inset.
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(body_)) {
    height += 2 * (text->frameWidth() + static_cast<int>(text->document()->documentMargin()));
    if (text->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      height += text->horizontalScrollBar()->sizeHint().height();
  }
  return {body_->minimumSizeHint().width() + 2 * inset, height + 2 * inset};
}

}  // namespace corvasta::ui
