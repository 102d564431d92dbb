#pragma once
// The base of the pages built as forms (Replace, Options): the colour scheme's window colour
// behind labels, check boxes and group boxes, which draw on it transparently. A form is a
// command target from creation to destruction, so its commands reach it wherever the
// focus is. While the focus is inside a form, its access keys win over the menu bar's.

#include <QWidget>

#include "ui/command_target.h"

namespace corvasta::ui {

class FormBase : public QWidget, public CommandTarget {
  Q_OBJECT

 public:
  explicit FormBase(QWidget* parent = nullptr);

  // A size given in pixels at 96 dots per inch, at the screen's resolution.
  int scaled(int pixels) const;
};

}  // namespace corvasta::ui
