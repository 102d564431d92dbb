// The window under light and dark colour schemes, in the Fusion and Windows styles: every
// page is drawn in the scheme's colours, every label and box reads with a contrast of at
// least 4.5:1 on what is behind it, and so do the log's and the preview's own colours.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>

#include "config/app_settings.h"
#include "config/settings_file.h"
#include "engine/run/command.h"
#include "ui/colour_contrast.h"
#include "ui/filesys_explorer.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/options_page.h"
#include "ui/preview_colours.h"
#include "ui/preview_page.h"
#include "ui/screen_fit.h"
#include "ui/test_pane.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;

namespace {

// A dark scheme as qt6ct's "darker" gives it.
QPalette dark_palette() {
  // setColor without a colour group sets the role in every group, so these calls give the active,
  // inactive and disabled states the same colours.
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  palette.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
  palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  palette.setColor(QPalette::HighlightedText, Qt::black);
  palette.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::ToolTipText, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
  // These come after the all-group calls, so they override only the Disabled group's text colours.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
  return palette;
}

// Averages the HSL lightness (0 to 1) of every pixel of the grabbed image, giving one number per
// page to hold against the light and dark bounds.
double mean_lightness(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += QColor(image.pixel(x, y)).lightnessF();
  // The max(1, ...) keeps an empty image from dividing by zero; such an image yields 0.
  return sum / std::max(1, image.width() * image.height());
}

// The colour drawn behind a widget: its own, or that of the nearest parent that fills its
// background.
QColor background_behind(const QWidget* widget) {
  // Walks up from the widget itself. A top-level window counts as filled even without
  // autoFillBackground, so the walk stops at the window at the latest.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (w->autoFillBackground() || w->isWindow()) return w->palette().color(w->backgroundRole());
  return widget->palette().color(QPalette::Window);
}

}  // namespace

// Each slot runs under a style and palette set application-wide by use(). cleanup() restores the
// style found at start with its standard light palette and drops the test screen area, so one data
// row's scheme does not carry into the next.
class ColourSchemeTest : public QObject {
  Q_OBJECT

 private:
  // Name of the style that was active before any slot ran, read once in initTestCase.
  QString style_at_start_;

  void use(const QString& style, bool dark) {
    QApplication::setStyle(QStyleFactory::create(style));
    // Light means the style's own standard palette, so each style is tested in its native light
    // colours; dark is the same fixed palette for both styles.
    QApplication::setPalette(dark ? dark_palette() : QApplication::style()->standardPalette());
  }

 private slots:
  void initTestCase() { style_at_start_ = QApplication::style()->name(); }
  void cleanup() {
    use(style_at_start_, false);
    set_screen_area_for_tests({});
  }

  // Four rows: each of the two styles in light and in dark.
  void pages_follow_the_scheme_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark");
    for (const char* style : {"Fusion", "Windows"}) {
      QTest::addRow("%s, light", style) << QString::fromLatin1(style) << false;
      QTest::addRow("%s, dark", style) << QString::fromLatin1(style) << true;
    }
  }
  void pages_follow_the_scheme() {
    QFETCH(QString, style);
    QFETCH(bool, dark);
    // Style names are compared case-insensitively; a style the platform lacks skips the row rather
    // than failing it.
    if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) QSKIP("style not available");
    use(style, dark);
    // A fixed 1920×1080 screen and the default placement at 96 dpi give the window the same size
    // on every machine.
    set_screen_area_for_tests(QRect(0, 0, 1920, 1080));
    settings().main_placement = default_placement(ScreenResolution{96, 96});
    MainFrame frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QList<QWidget*> pages{frame.findChild<FormReplace*>(), frame.findChild<OptionsPage*>(),
                                frame.findChild<LogPage*>(),     frame.findChild<TestPane*>(),
                                frame.findChild<PreviewPage*>(), frame.findChild<FilesysExplorer*>()};
    for (QWidget* page : pages) {
      QVERIFY(page != nullptr);
      // Climbs from the page to the top and, wherever a widget's grandparent is a QTabWidget,
      // makes that widget the current tab. The grandparent is checked because a tab page's direct
      // parent is the tab widget's internal stack, and nested tabs are switched at every level.
      for (QWidget* w = page; w != nullptr; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
          tabs->setCurrentWidget(w);
      // Lets the tab switches and layouts take effect before the page is grabbed.
      QCoreApplication::processEvents();
      const QImage image = page->grab().toImage();
      // A page that stayed hidden or shrank to a sliver would make its mean lightness meaningless,
      // so visibility and size are checked first, with the class name in the failure message.
      QVERIFY2(page->isVisible() && image.width() > 50 && image.height() > 50, page->metaObject()->className());
      const double lightness = mean_lightness(image);
      const QString what = QStringLiteral("%1: mean lightness %2").arg(page->metaObject()->className()).arg(lightness);
      // On the 0 to 1 scale, a dark page must average below 0.35 and a light one above 0.6; a page
      // in between fails with its class name and measured value.
      if (dark)
        QVERIFY2(lightness < 0.35, qPrintable(what));
      else
        QVERIFY2(lightness > 0.6, qPrintable(what));
      // Each label and box on the page reads on what is behind it.
      QList<QWidget*> texts;
      for (QWidget* w : page->findChildren<QLabel*>()) texts << w;
      for (QWidget* w : page->findChildren<QCheckBox*>()) texts << w;
      for (QWidget* w : page->findChildren<QRadioButton*>()) texts << w;
      for (QWidget* w : page->findChildren<QGroupBox*>()) texts << w;
      for (QWidget* w : texts) {
        // Disabled widgets are left out of the contrast check.
        if (!w->isEnabled()) continue;
        const QColor text = w->palette().color(w->foregroundRole());
        // A label without its own filled background shows its ancestor's, so the contrast is
        // measured against the nearest filled widget.
        const double contrast = contrast_ratio(text, background_behind(w));
        QVERIFY2(contrast >= readable_contrast,
                 qPrintable(QStringLiteral("%1 %2: contrast %3").arg(w->metaObject()->className(), w->objectName()).arg(contrast)));
      }
    }
  }

  void log_and_preview_colours_are_readable_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void log_and_preview_colours_are_readable() {
    QFETCH(bool, dark);
    // Nothing is drawn in this slot, only colours are read from the palette, so one style is
    // enough for both schemes.
    use(QStringLiteral("Fusion"), dark);
    const QPalette palette = QApplication::palette();
    const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
    const auto readable = [](const QColor& foreground, const QColor& background, const char* what) {
      const double contrast = contrast_ratio(foreground, background);
      QVERIFY2(contrast >= readable_contrast, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what)).arg(contrast)));
    };
    readable(LogPage::colour(log_warning), base, "log warning");
    readable(LogPage::colour(log_error), base, "log error");
    readable(LogPage::colour(log_normal), base, "log text");
    // The log keeps its hues: orange stays orange, red stays red.
    QVERIFY(std::abs(LogPage::colour(log_warning).hue() - 36) <= 4);
    QCOMPARE(LogPage::colour(log_error).hue(), 0);
    const PreviewColours colours = PreviewColours::of(palette);
    readable(colours.failure, base, "preview failure");
    readable(colours.context, base, "preview context");
    readable(colours.greyed, base, "preview greyed");
    // Both body text and greyed text must read on each of the four removed and added line and mark
    // backgrounds; greyed_on gives the greyed colour for that particular background.
    for (const QColor& mark : {colours.removed_line, colours.removed_mark, colours.added_line, colours.added_mark}) {
      readable(text, mark, "preview text on a mark");
      readable(colours.greyed_on(mark), mark, "preview greyed text on a mark");
    }
    // Here the status colour is the background and the window text the foreground.
    readable(palette.color(QPalette::WindowText), colours.stale_status, "preview status");
  }
};

QTEST_MAIN(ColourSchemeTest)
#include "colour_scheme_test.moc"
