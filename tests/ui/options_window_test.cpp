// The Options tab in the main window, driven by keys as a user drives it: a syntax chosen
// and applied there is what the next Replace All from the Replace tab uses, and what the
// Replace tab shows.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/main_frame.h"
#include "ui/main_panel.h"
#include "ui/service_hooks.h"
#include "ui/tabbed_pane_top.h"
#include "ui/option_tree.h"
#include "ui/options_page.h"
#include "ui/rich_text_field.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::qt;
using corvasta::test::TempTree;

class OptionsWindowTest : public QObject {
  Q_OBJECT

 private:
  TempTree disk;
  std::unique_ptr<MainFrame> frame;

  FilesysExplorer* tree() const { return frame->findChild<FolderPane*>()->tree(); }
  FormReplace* form() const { return frame->findChild<FormReplace*>(); }
  OptionsPage* options() const { return frame->findChild<OptionsPage*>(); }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
    for (int count = 0; count < times; ++count) {
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
      QTest::keyClick(target, Qt::Key(key), modifiers);
    }
  }

 private slots:
  void init() {
    corvasta::test::forget_text_history();
    AppSettings& record = settings();
    record.flags = default_option_flags;
    record.modes = 0;
    record.folder = disk.wide();
    disk.file(QStringLiteral("a.txt"), "foo o{2}\n");
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    frame->findChild<FolderPane*>()->start();
  }

  void cleanup() {
    undo_store().backups_exist = false;
    frame.reset();
    test::empty_undo_store();
    disk.clear();
  }

  // Under Perl o{2} is a bounded repeat. POSIX basic chosen and applied turns "Disable Perl
  // extensions" on, which for basic expressions is no_intervals: o\{2\} is then the text
  // "o{2}". With that item cleared before Apply, o\{2\} is a bounded repeat again.
  void replace_all_uses_the_applied_options_data() {
    QTest::addColumn<bool>("posix_basic");
    QTest::addColumn<bool>("clear_perl_extensions");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Perl") << false << false << "o{2}" << QByteArray("fX o{2}\n");
    QTest::newRow("POSIX basic without intervals") << true << false << "o\\{2\\}" << QByteArray("foo X\n");
    QTest::newRow("POSIX basic with intervals") << true << true << "o\\{2\\}" << QByteArray("fX o{2}\n");
  }
  void replace_all_uses_the_applied_options() {
    QFETCH(bool, posix_basic);
    QFETCH(bool, clear_perl_extensions);
    QFETCH(QString, search);
    QFETCH(QByteArray, expected);
    press(Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), options()->tree());
    if (posix_basic) {
      press(Qt::Key_Home);
      press(Qt::Key_Down, Qt::NoModifier, 3);
      QCOMPARE(options()->tree()->currentItem()->text(0), QStringLiteral("POSIX basic"));
      press(Qt::Key_Space);
      if (clear_perl_extensions) {
        press(Qt::Key_Down, Qt::NoModifier, 5);
        QCOMPARE(options()->tree()->currentItem()->text(0), QStringLiteral("Disable Perl extensions"));
        press(Qt::Key_Space);
      }
      QVERIFY(options()->apply_button()->isEnabled());
      press(Qt::Key_Return);
      QVERIFY(!options()->apply_button()->isEnabled());
      QVERIFY(settings().flags & option_bit::syntax_basic);
    }

    press(Qt::Key_1, Qt::ControlModifier);
    // The Replace page names a syntax other than Perl's next to its check box.
    QCOMPARE(form()->option_box(FormReplace::regex)->text(),
             posix_basic ? QStringLiteral("Regular e&xpression (POSIX basic)") : QStringLiteral("Regular e&xpression"));
    press(Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(form()->option_box(FormReplace::regex)->isChecked());  // an access key clicks after a moment
    press(Qt::Key_S, Qt::AltModifier);
    QTest::keyClicks(QApplication::focusWidget(), search);
    press(Qt::Key_R, Qt::AltModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
    QVERIFY(tree()->select_path(disk.wide(), false));
    press(Qt::Key_0, Qt::ControlModifier);
    press(Qt::Key_Space);
    frame->update_commands();  // the pass that idle time would run
    press(Qt::Key_F9);
    QCOMPARE(disk.read(QStringLiteral("a.txt")), expected);
  }

  // The window's keys still work with the focus in the option tree: F6 leaves the pane and
  // comes back to the tree, Ctrl+PageDown changes the tab, F1 asks for the page's help.
  void window_keys_from_the_tree() {
    QStringList topics;
    service_hooks().open_help = [&](const QString& topic) { topics << topic; };
    press(Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), options()->tree());
    press(Qt::Key_F1);
    QCOMPARE(topics, QStringList{"UIOptions.htm"});
    press(Qt::Key_F6);
    QVERIFY(!options()->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), options()->tree());
    press(Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(frame->main_panel()->upper()->current_index(), 0);
    service_hooks().open_help = nullptr;
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<OptionsWindowTest>(argc, argv); }

#include "options_window_test.moc"
