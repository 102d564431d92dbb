/*
 * Places a window on its screen's available area. The window is shrunk and centred when it does
 * not fit, or moved just inside when it fits but lies partly off. Tests can replace the screen
 * area through a function-local static rectangle.
 */
#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvasta::ui {
namespace {

// Room kept for a window manager's frame: a title bar above, thin borders around.
constexpr int frame_width = 16;
// Each margin is added to the wanted size only in the check; the shrunk size never has it
// subtracted.
constexpr int frame_height = 40;

QRect& area_for_tests() {
  static QRect area;
  return area;
}

}  // namespace

QRect fitted_on_screen(const QRect& wanted, const QRect& available) {
  if (available.isEmpty()) return wanted;
  QRect placed = wanted;
  // Example: available 1000x800 and wanted 1200x700. Since 1216 > 1000, the window becomes
  // min(1200, 900) by min(700, 720), which is 900x700, centred.
  if (wanted.width() + frame_width > available.width() || wanted.height() + frame_height > available.height()) {
    placed.setSize(QSize(std::min(wanted.width(), available.width() * 9 / 10),
                         std::min(wanted.height(), available.height() * 9 / 10)));
    placed.moveCenter(available.center());
    return placed;
  }
  // Partly off the area: moved just enough to lie on it.
  if (placed.right() > available.right()) placed.moveRight(available.right());
  if (placed.bottom() > available.bottom()) placed.moveBottom(available.bottom());
  if (placed.left() < available.left()) placed.moveLeft(available.left());
  if (placed.top() < available.top()) placed.moveTop(available.top());
  return placed;
}

QRect available_area_at(const QPoint& point) {
  // A non-empty test area overrides every screen.
  if (!area_for_tests().isEmpty()) return area_for_tests();
  QScreen* screen = QGuiApplication::screenAt(point);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // With no screen at all the result is empty, which makes fitted_on_screen keep the wanted
  // rectangle.
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void set_screen_area_for_tests(const QRect& area) { area_for_tests() = area; }

void fit_on_screen(QWidget& window) {
  const QRect wanted = window.geometry();
  const QRect placed = fitted_on_screen(wanted, available_area_at(wanted.center()));
  // The geometry is set only on a change, so a window that already fits gets no move or resize.
  if (placed != wanted) window.setGeometry(placed);
}

}  // namespace corvasta::ui
