#include "ui/form_base.h"

#include <QPalette>

#include "ui/local_access_keys.h"

namespace corvasta::ui {

FormBase::FormBase(QWidget* parent) : QWidget(parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(background));
  setPalette(colours);
  setAutoFillBackground(true);
  new LocalAccessKeys(this);
}

int FormBase::scaled(int pixels) const { return (pixels * logicalDpiX() + 48) / 96; }

}  // namespace corvasta::ui
