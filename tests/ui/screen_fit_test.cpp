// Windows on small screens: the main window at its first start and from a placement stored
// on a larger screen, the help window and the tip of the day, each wholly on the screen's
// available area.
#include <QApplication>

#include "config/app_settings.h"
#include "app/tip_source.h"
#include "config/settings_file.h"
#include "ui/help_window.h"
#include "ui/main_frame.h"
#include "ui/screen_fit.h"
#include "ui/tip_dialog.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;

class ScreenFitTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { set_screen_area_for_tests({}); }

  void windows_lie_wholly_on_the_screen_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("stored");  // empty: the first start's placement
    QTest::addColumn<QRect>("expected");
    // The first start's 800x720 is too tall for the small screens: 90 % of the area at the
    // most, centred. Where it fits, it keeps its place.
    QTest::newRow("first start, 1024x600") << QRect(0, 0, 1024, 600) << QRect() << QRect(112, 30, 800, 540);
    QTest::newRow("first start, 800x600") << QRect(0, 0, 800, 600) << QRect() << QRect(40, 30, 720, 540);
    QTest::newRow("first start, 1366x768") << QRect(0, 0, 1366, 768) << QRect() << QRect(10, 10, 800, 720);
    QTest::newRow("stored 1920x1200, opened on 1024x600")
        << QRect(0, 0, 1024, 600) << QRect(0, 0, 1920, 1200) << QRect(51, 30, 921, 540);
    QTest::newRow("stored off the screen") << QRect(0, 0, 1024, 600) << QRect(1500, 700, 600, 400)
                                           << QRect(424, 200, 600, 400);
    QTest::newRow("a panel above the area") << QRect(0, 32, 1024, 568) << QRect(10, 10, 600, 400)
                                            << QRect(10, 32, 600, 400);
  }
  void windows_lie_wholly_on_the_screen() {
    QFETCH(QRect, screen);
    QFETCH(QRect, stored);
    QFETCH(QRect, expected);
    set_screen_area_for_tests(screen);
    WindowPlacement placement = default_placement(ScreenResolution{96, 96});
    if (!stored.isEmpty()) {
      placement.left = stored.left();
      placement.top = stored.top();
      placement.width = stored.width();
      placement.height = stored.height();
    }
    settings().main_placement = placement;
    MainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.geometry(), expected);
    QVERIFY(screen.contains(frame.geometry()));

    HelpWindow help(QString::fromUtf8(CORVASTA_TEST_SOURCE_DIR "/help"));
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    // Its own size where there is room, else within the area.
    if (screen.height() < 640 + 40)
      QVERIFY(screen.contains(help.geometry()));
    else
      QCOMPARE(help.size(), QSize(760, 640));

    // The tip of the day, centred on the main window by Qt.
    TipState state;
    TipSource source(tips_resource(), state);
    TipDialog tip(source, state, &frame);
    tip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tip));
    QVERIFY2(screen.contains(tip.geometry()),
             qPrintable(QStringLiteral("tip at %1,%2").arg(tip.x()).arg(tip.y())));
  }
};

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
