#pragma once
// Windows that fit the screen they open on. A window larger than the screen's available
// area (with room for a window manager's frame) is shrunk to at most 90 % of it and
// centred; one that fits but lies partly off the area is moved onto it; any other keeps
// its place.

#include <QRect>

class QWidget;

namespace corvasta::ui {

// Where a window wanted at wanted (its client area) goes on a screen whose available area
// is available. An empty available area changes nothing.
QRect fitted_on_screen(const QRect& wanted, const QRect& available);

// The available area of the screen that holds the point (the primary screen when none
// does); tests set another with set_screen_area_for_tests.
QRect available_area_at(const QPoint& point);
// Tests: every window fits this area instead of the screen's (an empty one: the screen's).
void set_screen_area_for_tests(const QRect& area);

// Moves and sizes the window so that it fits its screen, from the geometry it has.
void fit_on_screen(QWidget& window);

}  // namespace corvasta::ui
