/*
 * Measures the font once: base_x_ is the letters' average width rounded half up (a 364-pixel run
 * gives 7), base_y_ the line height.
 */
#include "ui/dialog_units.h"

namespace corvasta::ui {

DialogUnits::DialogUnits(const QFontMetrics& metrics)
    : base_x_((metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2),
      base_y_(metrics.height()) {}

}  // namespace corvasta::ui
