/*
 * Qt Test checks of the about dialog. Its title, version line and legal notice must match
 * version_info(), and empty version data leaves gaps in the version line's template. No strip may
 * open under the OK button, and labels must not be clipped, both at the dialog's own font and at a
 * larger one. Return and a click on OK must each close it.
 */
#include "ui/about_dialog.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

using namespace corvasta;
using namespace corvasta::ui;

class AboutDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void shows_the_version_and_the_legal_notice() {
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Corvasta"));
    QCOMPARE(dialog.version_text(),
             QStringLiteral("Corvasta Version %1 (64-bit)").arg(QString::fromStdWString(version_info().product_version)));
    QCOMPARE(dialog.legal_notice(), QString::fromStdWString(version_info().legal_notice));
    QVERIFY(dialog.legal_notice().contains(QStringLiteral("Orlend")));
  }

  void missing_version_texts_leave_the_blanks() {
    const VersionInfo empty = make_version_info(L"", L"", L"", "");
    AboutDialog dialog(nullptr, empty);
    QCOMPARE(dialog.version_text(), QStringLiteral("Corvasta Version  (64-bit)"));
    QCOMPARE(dialog.legal_notice(), QString());
  }

  // Below the OK button only the dialog's margin, in the font it is made with and in a much
  // larger one set later (as a desktop's style may do).
  void no_empty_strip_under_ok() {
    // A value of 0 skips the font change, so the first pass checks the dialog as it was built.
    for (const int points : {0, 24}) {
      AboutDialog dialog;
      if (points > 0) {
        QFont larger = dialog.font();
        larger.setPointSize(points);
        dialog.setFont(larger);
      }
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      auto* ok = dialog.findChild<QPushButton*>();
      // bottom() is the last pixel row inside the button, hence the -1: a dialog 200 high with a
      // button ending at row 187 leaves 12, which must equal the layout's bottom margin.
      const int below = dialog.height() - ok->geometry().bottom() - 1;
      QCOMPARE(below, dialog.layout()->contentsMargins().bottom());
      for (const QLabel* label : dialog.findChildren<QLabel*>()) QVERIFY(label->width() >= label->sizeHint().width());
    }
  }

  void ok_and_enter_close_it() {
    AboutDialog dialog;
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Return has already hidden the dialog, so it is shown again before the OK button is checked
    // on its own.
    dialog.show();
    auto* ok = dialog.findChild<QPushButton*>();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  }
};

QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
