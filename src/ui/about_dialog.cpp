/*
 * Builds the About box and shows it modally. The constructor makes the two text labels from the
 * VersionInfo it is given, then sizes the OK button, the spacing and the margins in dialog units
 * taken from the dialog's own font, so the box grows and shrinks with that font; the fixed-size
 * constraint then keeps the window exactly as large as its contents. show_about_box makes the
 * dialog on the stack and runs it with exec, so it is destroyed as soon as OK or Esc closes it.
 */
#include "ui/about_dialog.h"

#include "ui/command_icons.h"
#include "ui/dialog_units.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvasta::ui {

QString about_version_text(const VersionInfo& version) {
  // The word size is read from the pointer size of the build: 8 bytes appends " (64-bit)", and any
  // other size appends nothing.
  const QString word_size = sizeof(void*) == 8 ? QStringLiteral(" (64-bit)") : QString();
  return QStringLiteral("Corvasta Version %1").arg(QString::fromStdWString(version.product_version)) + word_size;
}

AboutDialog::AboutDialog(QWidget* parent, const VersionInfo& version)
    : QDialog(parent),
      version_label_(new QLabel(about_version_text(version), this)),
      notice_label_(new QLabel(QString::fromStdWString(version.legal_notice), this)) {
  setWindowTitle(QStringLiteral("About Corvasta"));
  // The units are measured once, from the font the dialog has at this point.
  const DialogUnits units(fontMetrics());

  auto* icon = new QLabel(this);
  icon->setPixmap(application_icon().pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  icon->setAccessibleName(QStringLiteral("Corvasta"));
  version_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  // As the default button, OK is pressed by Enter as well as by a click.
  ok->setDefault(true);
  ok->setMinimumSize(units.x(50), units.y(16));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(units.y(5));
  texts->addWidget(version_label_);
  texts->addWidget(notice_label_);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->setSpacing(units.x(8));
  top->addWidget(icon);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(units.x(11), units.y(10), units.x(11), units.y(7));
  layout->setSpacing(units.y(10));
  layout->addLayout(top);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The box is always exactly as tall as its contents, measured in the font it is shown in,
  // so no empty strip is left under the OK button whatever the style or font.
  notice_label_->setMinimumWidth(units.x(273));
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Both return what the labels show, so they reflect the text actually built above.
QString AboutDialog::version_text() const { return version_label_->text(); }
QString AboutDialog::legal_notice() const { return notice_label_->text(); }

void show_about_box(QWidget* parent) {
  AboutDialog dialog(parent);
  dialog.exec();
}

}  // namespace corvasta::ui
