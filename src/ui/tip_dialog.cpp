/*
 * Builds the Tip of the Day dialog with a fixed layout in dialog units and paints its panel
 * itself: a shaded band, a light bulb, a rule, a heading and the tip text. The constructor moves
 * the shared TipSource on to a non-empty tip. Next tip moves it once more and may show the empty
 * end marker, which also clears the start-up box. done writes the box back into the shared
 * TipState, whichever way the dialog closes.
 */
#include "ui/tip_dialog.h"

#include "app/resource_strings.h"
#include "ui/dialog_units.h"
#include "ui/question.h"

#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace corvasta::ui {
namespace {

constexpr QSize bulb_size(26, 32);

// The light bulb beside the heading, drawn on a transparent ground so that it sits on the
// shaded band.
QPixmap light_bulb() {
  QPixmap picture(bulb_size);
  // A transparent fill leaves the pixels around the bulb clear, so the shaded band shows through
  // them.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(64, 64, 0), 1));
  painter.setBrush(QColor(255, 255, 128));
  QPainterPath glass;
  glass.addEllipse(QRectF(3.5, 1.5, 19, 19));
  glass.addRect(QRectF(8.5, 15.5, 9, 7));
  // simplified merges the circle and the neck into one outline, so no line is drawn where they
  // overlap.
  painter.drawPath(glass.simplified());
  painter.setPen(QPen(QColor(255, 255, 230), 2));
  // Angles are in sixteenths of a degree: the arc starts at the top and runs 90 degrees
  // counter-clockwise, giving the upper-left quarter.
  painter.drawArc(QRectF(7, 5, 8, 8), 90 * 16, 90 * 16);  // the shine
  painter.setPen(QPen(QColor(64, 64, 64), 1));
  painter.setBrush(QColor(160, 160, 160));
  // Three bands 2.5 pixels high run from y 22.5 to 30, where the small contact below them begins.
  for (int i = 0; i < 3; ++i) painter.drawRect(QRectF(8.5, 22.5 + 2.5 * i, 9, 2.5));
  painter.setBrush(QColor(64, 64, 64));
  painter.drawRect(QRectF(11.5, 30, 3, 1.5));
  return picture;
}

}  // namespace

TipDialog::TipDialog(TipSource& source, TipState& state, QWidget* parent)
    : QDialog(parent),
      source_(source),
      state_(state),
      startup_(new QCheckBox(QStringLiteral("&Show tips on startup"), this)),
      next_(new QPushButton(QStringLiteral("&Next tip"), this)) {
  setWindowTitle(QStringLiteral("Tip of the Day"));
  const DialogUnits units(fontMetrics());
  setFixedSize(units.x(280), units.y(158));
  panel_ = units.rect(7, 7, 266, 122);
  // The position comes from dialog units, but the size stays the picture's pixel size so that the
  // pixmap fits exactly.
  bulb_ = QRect(units.rect(15, 16, 20, 20).topLeft(), bulb_size);
  text_area_ = units.rect(39, 40, 227, 82);

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setGeometry(units.rect(222, 135, 50, 14));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  next_->setGeometry(units.rect(162, 135, 50, 14));
  next_->setAutoDefault(false);
  connect(next_, &QPushButton::clicked, this, &TipDialog::next_tip);
  startup_->setGeometry(units.rect(7, 137, 146, 12));
  // A hide_at_startup of 0 means tips are shown, so the box starts ticked.
  startup_->setChecked(state_.hide_at_startup == 0);
  close->setFocus();

  // The end marker is skipped here, so a showing after the last tip starts again at the first.
  for (int step = 0; step < 2 && source_.has_tips(); ++step) {
    source_.advance();
    if (!source_.current_text().empty()) break;
  }
  tip_ = QString::fromStdU16String(std::u16string(source_.current_text()));
  setAccessibleDescription(tip_);
}

bool TipDialog::show_on_startup() const { return startup_->isChecked(); }

void TipDialog::done(int result) {
  // done runs for Close, Escape and the window's close button alike, so the state always follows
  // the box.
  state_.hide_at_startup = startup_->isChecked() ? 0 : 1;
  QDialog::done(result);
}

void TipDialog::next_tip() {
  source_.advance();
  tip_ = QString::fromStdU16String(std::u16string(source_.current_text()));
  // Past the last tip: the empty end marker shows, and tips stop showing at start-up.
  if (tip_.isEmpty() && startup_->isChecked()) startup_->setChecked(false);
  setAccessibleDescription(tip_);
  // Only the panel is repainted, because the buttons and the box are child widgets that paint
  // themselves.
  update(panel_);
}

void TipDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor window = palette().color(QPalette::Base);
  const QColor shadow = palette().color(QPalette::Dark);
  painter.fillRect(panel_, window);
  // The shaded band covers the panel's full height, from its left edge to 10 pixels short of the
  // text area.
  painter.fillRect(QRect(panel_.topLeft(), QPoint(text_area_.left() - 10, panel_.bottom())), shadow);
  painter.drawPixmap(bulb_.topLeft(), light_bulb());
  // bottom() + 1 is the first row below the bulb, so the rule lies 6 pixels beneath it.
  const int line_y = bulb_.bottom() + 1 + 6;
  painter.fillRect(QRect(panel_.left(), line_y, panel_.width(), 1), shadow);

  QFont heading_font(QStringLiteral("Times New Roman"), 14, QFont::Bold);
  heading_font.setStyleHint(QFont::Serif);
  painter.setFont(heading_font);
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetrics heading(heading_font);
  // The heading's top sits one and a half line heights above the rule, and its baseline is placed
  // from there.
  const int heading_top = line_y - heading.height() * 3 / 2;
  painter.drawText(QPoint(text_area_.left(), heading_top + heading.ascent()), string_text(string_id::did_you_know));

  painter.fillRect(text_area_, window);
  QFont tip_font(QStringLiteral("Arial"), 10);
  tip_font.setStyleHint(QFont::SansSerif);
  painter.setFont(tip_font);
  // The tip wraps inside the text area, starting 4 pixels below its top.
  painter.drawText(text_area_.adjusted(0, 4, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, tip_);
}

void show_tip_of_the_day(QWidget* parent) {
  TipDialog dialog(tip_source(), settings().tip, parent);
  dialog.exec();
}

}  // namespace corvasta::ui
