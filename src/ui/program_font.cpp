/*
 * Builds the font of a control from the font settings. program_font either picks the monospaced
 * face or goes back to the given family, then scales a base height given in twips. PageFont
 * records a control's starting face and height once, so that apply always rebuilds from that base
 * rather than from a font that was already scaled.
 */
#include "ui/program_font.h"

#include "config/app_settings.h"

namespace corvasta::ui {

QFont program_font(QFont font, int base_twips, const QString& initial_family, std::size_t face_limit) {
  const AppSettings& record = settings();
  if (record.monospaced) {
    font.setFamily(QString::fromStdWString(record.monospaced_font.substr(0, face_limit)));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  } else {
    font.setFamily(initial_family);
    font.setStyleHint(QFont::AnyStyle);
    font.setFixedPitch(false);
  }
  // Adding 99 before dividing by 100 rounds the scaled twips up, so every step of the scale makes
  // the text larger; a base of zero or below leaves the size unchanged.
  if (base_twips > 0) font.setPointSizeF(((base_twips * record.font_scale + 99) / 100) / 20.0);
  return font;
}

PageFont::PageFont(QWidget& control) {
  QFont font = control.font();
  font.setBold(false);
  initial_family_ = font.family();
  base_height_twips_ = qRound(font.pointSizeF() * 20);
  control.setFont(font);
  if (settings().font_scale != 100 || settings().monospaced) apply(control);
}

void PageFont::apply(QWidget& control) const {
  control.setFont(program_font(control.font(), base_height_twips_, initial_family_));
}

}  // namespace corvasta::ui
