/*
 * Gives every form a filled background and local access keys, and scales sizes given at 96 dpi to
 * the screen.
 */
#include "ui/form_base.h"


#include "ui/local_access_keys.h"

namespace corvasta::ui {

FormBase::FormBase(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);  // the scheme's window colour
  new LocalAccessKeys(this);
}

// Adding 48 before dividing rounds to the nearest pixel: 5 pixels at 144 dpi gives (720 + 48) / 96
// = 8.
int FormBase::scaled(int pixels) const { return (pixels * logicalDpiX() + 48) / 96; }

}  // namespace corvasta::ui
