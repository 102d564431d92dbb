#pragma once
// Opens a web address in the desktop's browser; where no browser can be started, says so
// in a message box that shows the address, so the user can open it by hand.

class QUrl;
class QWidget;

namespace corvasta::ui {

// True when the desktop took the address.
bool open_web_page(QWidget* parent, const QUrl& address);

}  // namespace corvasta::ui
