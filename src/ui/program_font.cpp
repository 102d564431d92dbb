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
  if (base_twips > 0) font.setPointSizeF(((base_twips * record.font_scale + 99) / 100) / 20.0);
  return font;
}

}  // namespace corvasta::ui
