#pragma once
// The one door through which the program asks the user something or tells them of a
// failure. The real door shows a QMessageBox; a test installs an answerer, so no test ever
// blocks on a modal box and every test can see what was asked.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace corvasta::ui {

struct Question {
  QString text;
  QString caption;  // the application name unless a message names its own
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::Icon icon = QMessageBox::Warning;
};

// Shows the question (modal to parent) and returns the button pressed.
QMessageBox::StandardButton ask(QWidget* parent, const Question& question);

// Shorthand for a warning with an OK button under the application name.
void warn(QWidget* parent, const QString& text);

// Text of a string-table entry as a QString.
QString string_text(unsigned id);

// Tests: every later question goes to the answerer instead of a box. Pass nullptr to
// restore the real box.
using Answerer = std::function<QMessageBox::StandardButton(const Question&)>;
void set_answerer(Answerer answerer);

}  // namespace corvasta::ui
