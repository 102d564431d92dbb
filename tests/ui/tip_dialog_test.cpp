/*
 * Checks the tip-of-the-day dialog against the bundled tips resource. Each test builds a TipState,
 * a TipSource reading the tips with that state, and a TipDialog on both, then drives the dialog
 * with clicks, keys or direct calls. It reads back the shown text, the startup check box and the
 * state's hide_at_startup flag. One test also saves the state through the settings file and loads
 * it again, to show the position survives a restart.
 */
#include "ui/tip_dialog.h"

#include "app/resource_strings.h"
#include "config/settings_file.h"
#include "ui/question.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvasta;
using namespace corvasta::ui;

namespace {
const QString first_tip = QStringLiteral("You can press F1 to get context-sensitive help.");
// The third tip is compared whole; the fourth and last are matched with startsWith because only
// their opening words are given here.
const QString third_tip = QStringLiteral("Many useful commands are available on the \"right click\" context menus.");
const QString fourth_tip = QStringLiteral("The text to search for, and its replacement, can span multiple lines.");
const QString last_tip = QStringLiteral("You can do lookahead searching");
}  // namespace

class TipDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void first_run_shows_the_first_tip() {
    TipState state;
    TipSource source(tips_resource(), state);
    TipDialog dialog(source, state);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tip of the Day"));
    QCOMPARE(dialog.tip_text(), first_tip);
    QVERIFY(dialog.show_on_startup());
    QCOMPARE(dialog.next_button()->text(), QStringLiteral("&Next tip"));
    QCOMPARE(dialog.startup_check()->text(), QStringLiteral("&Show tips on startup"));
  }

  // Closing at tip 3 and starting again (the state saved to and read from the settings
  // file) shows tip 4.
  void the_next_start_continues_after_the_last_tip_shown() {
    // The directory and the settings file inside it are removed when the test returns.
    QTemporaryDir dir;
    const std::wstring file = dir.filePath("config2.xml").toStdWString();
    AppSettings first_run;
    QVERIFY(load_settings(first_run, file));
    {
      TipSource source(tips_resource(), first_run.tip);
      TipDialog dialog(source, first_run.tip);
      QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
      QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
      QCOMPARE(dialog.tip_text(), third_tip);
      dialog.reject();
    }
    QVERIFY(save_settings(first_run, file));

    AppSettings second_run;
    QVERIFY(load_settings(second_run, file));
    TipSource source(tips_resource(), second_run.tip);
    TipDialog dialog(source, second_run.tip);
    // Two clicks moved from tip 1 to tip 3, so the next start is expected to open at tip 4.
    QVERIFY(dialog.tip_text().startsWith(fourth_tip));
  }

  void next_after_the_last_tip_shows_nothing_clears_the_check_then_wraps() {
    TipState state;
    TipSource source(tips_resource(), state);
    TipDialog dialog(source, state);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Nine clicks from tip 1 reach tip 10, which the test expects to be the last.
    for (int i = 1; i < 10; ++i) QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
    QVERIFY(dialog.tip_text().startsWith(last_tip));
    QVERIFY(dialog.show_on_startup());
    // One step past the last tip shows an empty text and untick the box; the following step wraps
    // to tip 1 and leaves the box unticked.
    QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
    QCOMPARE(dialog.tip_text(), QString());
    QVERIFY(!dialog.show_on_startup());
    QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
    QCOMPARE(dialog.tip_text(), first_tip);
    QVERIFY(!dialog.show_on_startup());  // cleared once, not set again
  }

  void showing_again_after_the_last_tip_skips_the_end_marker() {
    TipState state;
    TipSource source(tips_resource(), state);
    {
      TipDialog dialog(source, state);
      // Closing on the last tip leaves the state there; the next dialog skips the empty end marker
      // and opens on tip 1.
      for (int i = 1; i < 10; ++i) QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
      QVERIFY(dialog.tip_text().startsWith(last_tip));
      dialog.accept();
    }
    TipDialog again(source, state);
    QCOMPARE(again.tip_text(), first_tip);
  }

  void the_check_box_decides_the_start_up_showing_however_the_dialog_closes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Close") << "close";
    QTest::newRow("close box") << "window";
    QTest::newRow("Escape") << "escape";
  }

  void the_check_box_decides_the_start_up_showing_however_the_dialog_closes() {
    QFETCH(QString, how);
    TipState state;
    TipSource source(tips_resource(), state);
    {
      TipDialog dialog(source, state);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      QTest::mouseClick(dialog.startup_check(), Qt::LeftButton);  // clears "Show tips on startup"
      QVERIFY(!dialog.show_on_startup());
      // Return activates the dialog's default button, which is the "Close" row.
      if (how == "close") QTest::keyClick(&dialog, Qt::Key_Return);
      if (how == "window") dialog.close();
      if (how == "escape") QTest::keyClick(&dialog, Qt::Key_Escape);
      QVERIFY(!dialog.isVisible());
    }
    // Whichever of the three ways closed the dialog, the cleared box leaves hide_at_startup set to
    // 1.
    QCOMPARE(state.hide_at_startup, std::uint8_t{1});
    // The menu command still shows the dialog, with the box cleared; ticking it again undoes it.
    TipDialog dialog(source, state);
    QVERIFY(!dialog.show_on_startup());
    dialog.startup_check()->setChecked(true);
    dialog.accept();
    QCOMPARE(state.hide_at_startup, std::uint8_t{0});
  }

  void without_tips_the_dialog_opens_empty() {
    TipState state;
    // With an empty resource there is no tip to show, and Next clears the startup box.
    TipSource source({}, state);
    TipDialog dialog(source, state);
    QCOMPARE(dialog.tip_text(), QString());
    QTest::mouseClick(dialog.next_button(), Qt::LeftButton);
    QVERIFY(!dialog.show_on_startup());
  }

  void the_panel_shows_the_heading_and_the_tip() {
    TipState state;
    TipSource source(tips_resource(), state);
    TipDialog dialog(source, state);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.grab().toImage();
    // The band left of the text is the shadow colour, the text area the window colour.
    QCOMPARE(image.pixelColor(dialog.width() / 20 + 2, dialog.height() / 2).rgb(), dialog.palette().color(QPalette::Dark).rgb());
    // Three quarters across and ten pixels above three quarters down lands inside the tip's text
    // area.
    QCOMPARE(image.pixelColor(dialog.width() * 3 / 4, dialog.height() * 3 / 4 - 10).rgb(), dialog.palette().color(QPalette::Base).rgb());
    QCOMPARE(ui::string_text(string_id::did_you_know), QStringLiteral("Did you know ..."));
  }
};

// Creates the application object the widgets need, then runs every private slot in order.
QTEST_MAIN(TipDialogTest)
#include "tip_dialog_test.moc"
