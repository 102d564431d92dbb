#pragma once
// Dialog units: the layout measure of the program's small fixed dialogs, a quarter of the
// font's average character width across and an eighth of its height down, so that a
// dialog keeps its proportions with any font and screen resolution.

#include <QFontMetrics>
#include <QRect>

namespace corvasta::ui {

class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics);

  int x(int units) const { return (units * base_x_ + 2) / 4; }
  int y(int units) const { return (units * base_y_ + 4) / 8; }
  QRect rect(int left, int top, int width, int height) const {
    return QRect(x(left), y(top), x(width), y(height));
  }

 private:
  int base_x_;
  int base_y_;
};

}  // namespace corvasta::ui
