#include "ui/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace corvasta::ui {
namespace {

double channel(double value) {
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QColor blend(const QColor& base, const QColor& over, double share) {
  const auto mix = [share](double a, double b) { return a + (b - a) * share; };
  return QColor::fromRgbF(static_cast<float>(mix(base.redF(), over.redF())),
                          static_cast<float>(mix(base.greenF(), over.greenF())),
                          static_cast<float>(mix(base.blueF(), over.blueF())));
}

}  // namespace

double contrast_ratio(const QColor& one, const QColor& other) {
  const double a = luminance(one), b = luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool is_dark_colour(const QColor& colour) { return luminance(colour) < 0.18; }

QColor readable_on(const QColor& colour, const QColor& background, double ratio) {
  if (contrast_ratio(colour, background) >= ratio) return colour;
  // Towards black or white in small steps, keeping the hue: the first shade that reaches
  // the ratio is the nearest to the colour asked for.
  const QColor end = is_dark_colour(background) ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 1; step <= 20; ++step) {
    const QColor shade = blend(colour, end, step / 20.0);
    if (contrast_ratio(shade, background) >= ratio) return shade;
  }
  return end;
}

QColor mark_on(const QColor& mark, const QColor& base) {
  if (!is_dark_colour(base)) return mark;
  // The mark's hue at full strength, a third of the way into the dark base.
  QColor hue = mark.toHsv();
  hue.setHsv(hue.hue(), 160, 200);
  return blend(base, hue, 0.35);
}

}  // namespace corvasta::ui
