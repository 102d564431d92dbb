#pragma once
// The font of the program's text fields and filters under the font settings: the size
// scaled by the font scale (heights in twentieths of a point, rounded up, so every step
// makes the text larger) and, with the fixed-pitch setting, the monospaced font.

#include <QFont>
#include <QWidget>

#include <cstddef>
#include <string>

namespace corvasta::ui {

// base_twips is the height at 100 percent; initial_family the face used without the
// fixed-pitch setting; the monospaced name is cut to face_limit characters.
QFont program_font(QFont font, int base_twips, const QString& initial_family,
                   std::size_t face_limit = std::wstring::npos);

// The font of a page's text control (the Log and Test pages): its face and size when the
// page is made, not bold, are the base that the font settings scale and replace.
class PageFont {
 public:
  // Takes the control's font as the base and applies the settings to it.
  explicit PageFont(QWidget& control);
  // Applies the settings again (the fonts-changed command).
  void apply(QWidget& control) const;

 private:
  QString initial_family_;
  int base_height_twips_ = 0;
};

}  // namespace corvasta::ui
