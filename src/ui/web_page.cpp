/*
 * Asks QDesktopServices to open the address; when that fails, it warns the parent with the address
 * in display form and returns false.
 */
#include "ui/web_page.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/question.h"

namespace corvasta::ui {

bool open_web_page(QWidget* parent, const QUrl& address) {
  if (QDesktopServices::openUrl(address)) return true;
  warn(parent, QStringLiteral("No web browser could be started to open this address:\n%1")
                   .arg(address.toDisplayString()));
  return false;
}

}  // namespace corvasta::ui
