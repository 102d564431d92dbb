#pragma once
// Colours that stay readable on any colour scheme: the contrast of two colours as the
// accessibility guidelines measure it, and the shade of a colour that reaches a contrast
// on a given background.

#include <QColor>

namespace corvasta::ui {

// The guidelines' minimum for text.
inline constexpr double readable_contrast = 4.5;

// From 1 (the same luminance) to 21 (black on white).
double contrast_ratio(const QColor& one, const QColor& other);
// Whether the colour is a dark one (a dark scheme's background).
bool is_dark_colour(const QColor& colour);
// The colour itself when it has the contrast on background; else the nearest shade of its
// hue that has: darker on a light background, lighter on a dark one.
QColor readable_on(const QColor& colour, const QColor& background, double ratio = readable_contrast);
// A marking background (a highlight) for a surface of colour base: the mark itself on a
// light base, its hue blended into a dark one, so that the scheme's text stays readable.
QColor mark_on(const QColor& mark, const QColor& base);

}  // namespace corvasta::ui
