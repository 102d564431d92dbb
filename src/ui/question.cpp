/*
 * Sends every question and warning through ask. ask fills in the application name when the caption
 * is empty, then hands the question to the installed answerer if one is set; otherwise it runs a
 * modal QMessageBox and returns the button pressed.
 */
#include "ui/question.h"

#include "app/resource_strings.h"

namespace corvasta::ui {
namespace {
Answerer& installed_answerer() {
  static Answerer answerer;
  return answerer;
}
}  // namespace

QString string_text(unsigned id) {
  const std::wstring_view text = resource_string(id);
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::StandardButton ask(QWidget* parent, const Question& question) {
  Question shown = question;
  if (shown.caption.isEmpty()) shown.caption = string_text(string_id::application_name);
  // An empty std::function tests false, so after set_answerer(nullptr) the question falls through
  // to the real box.
  if (const Answerer& answerer = installed_answerer()) return answerer(shown);
  QMessageBox box(shown.icon, shown.caption, shown.text, shown.buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void warn(QWidget* parent, const QString& text) { ask(parent, Question{text, {}, QMessageBox::Ok, QMessageBox::Warning}); }

void set_answerer(Answerer answerer) { installed_answerer() = std::move(answerer); }

}  // namespace corvasta::ui
