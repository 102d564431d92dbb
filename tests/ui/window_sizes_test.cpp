// The real main window at small sizes, restored from placements stored in larger windows:
// the log keeps five lines in view, the Replace page scrolls instead of squeezing its
// controls over one another, and the stored pane sizes are kept within the window.
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include "config/app_settings.h"
#include "ui/editable_combo.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/main_panel.h"
#include "ui/rich_text_field.h"
#include "ui/screen_fit.h"
#include "ui/splitter_pane.h"
#include "ui/tabbed_pane_btm.h"
#include "ui/test_pane.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;

class WindowSizesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainFrame> frame;

  void open_window(QSize size, int folder_width, int upper_height) {
    settings().main_placement = {10, 10, size.width(), size.height(), 0, folder_width, upper_height};
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    QCoreApplication::processEvents();
  }
  static int shown_lines(const QPlainTextEdit& text) {
    return text.viewport()->height() / text.fontMetrics().lineSpacing();
  }
  // The page's controls have at least the room they ask for; what does not fit scrolls.
  static void verify_controls_not_squeezed(FormReplace* form) {
    auto* area = form->findChild<QScrollArea*>(QStringLiteral("replaceScroll"));
    QVERIFY(area);
    const QWidget* controls = area->widget();
    QVERIFY(controls->height() >= controls->minimumSizeHint().height());
    QVERIFY(controls->width() >= controls->minimumSizeHint().width());
    if (area->viewport()->height() < controls->height()) QVERIFY(area->verticalScrollBar()->maximum() > 0);
    // Top to bottom, nothing over anything: the search field, the replacement field, the
    // encoding list last and whole.
    const auto top_of = [&](const QWidget* widget) { return widget->mapTo(controls, QPoint(0, 0)).y(); };
    const auto bottom_of = [&](const QWidget* widget) { return top_of(widget) + widget->height(); };
    QVERIFY(form->search_field()->height() > 0 && form->replace_field()->height() > 0);
    QVERIFY(bottom_of(form->search_field()) <= top_of(form->replace_field()));
    QVERIFY(bottom_of(form->replace_field()) <= top_of(form->include_combo()));
    QVERIFY(bottom_of(form->encoding_combo()) <= controls->height());
  }

 private slots:
  void init() {
    corvasta::test::forget_text_history();
    settings().font_scale = 100;
    settings().monospaced = false;
    settings().control_bars = 3;
    // The window's own size is what is tested here, whatever the test screen's size.
    set_screen_area_for_tests(QRect(0, 0, 4000, 3000));
  }
  void cleanup() {
    frame.reset();
    set_screen_area_for_tests({});
  }

  void small_windows_keep_the_log_and_the_form_usable_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("folder_width");
    QTest::addColumn<int>("upper_height");
    QTest::newRow("1024x600, defaults") << QSize(1024, 600) << 200 << 370;
    QTest::newRow("1024x600, stored in a large window") << QSize(1024, 600) << 900 << 1100;
    QTest::newRow("800x600") << QSize(800, 600) << 200 << 370;
    QTest::newRow("480x360, defaults") << QSize(480, 360) << 200 << 370;
    QTest::newRow("480x360, stored in a large window") << QSize(480, 360) << 1500 << 1100;
  }
  void small_windows_keep_the_log_and_the_form_usable() {
    QFETCH(QSize, size);
    QFETCH(int, folder_width);
    QFETCH(int, upper_height);
    open_window(size, folder_width, upper_height);
    QCOMPARE(frame->size(), size);
    LogPage* log = frame->findChild<LogPage*>();
    QVERIFY(shown_lines(log->text_field()) >= BorderPane::least_lines);
    frame->main_panel()->lower()->activate_page(1);
    QCoreApplication::processEvents();
    QVERIFY(shown_lines(frame->findChild<TestPane*>()->text_field()) >= BorderPane::least_lines);
    verify_controls_not_squeezed(frame->findChild<FormReplace*>());
    // The stored folder column is kept within the window, beside a usable main panel.
    QVERIFY(frame->client_splitter()->first_size() < size.width());
    QVERIFY(frame->main_panel()->width() >= frame->main_panel()->minimumSizeHint().width());
  }

  // Dragging the bar down as far as it goes still leaves the log its five lines.
  void the_bar_never_hides_the_log() {
    open_window(QSize(1024, 600), 200, 370);
    SplitterPane* bar = frame->main_panel()->splitter();
    bar->setSizes({5000, 0});
    QCoreApplication::processEvents();
    QVERIFY(shown_lines(frame->findChild<LogPage*>()->text_field()) >= BorderPane::least_lines);
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<WindowSizesTest>(argc, argv); }

#include "window_sizes_test.moc"
