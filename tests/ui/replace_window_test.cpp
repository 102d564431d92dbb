// The main window with the real folder selector, Replace page and log, driven by keys as a
// user drives it: tick folders, type the search and the replacement, F9, Undo, Redo, Esc
// during a long run, and the folder-change prompt after a Replace All.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include "app/recent_folder_list.h"
#include "config/app_settings.h"
#include "engine/undo_store.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/editable_combo.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/rich_text_field.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;

class ReplaceWindowTest : public QObject {
  Q_OBJECT

 private:
  TempTree disk;
  std::unique_ptr<MainFrame> frame;

  FolderPane* folders() const { return frame->findChild<FolderPane*>(); }
  FilesysExplorer* tree() const { return folders()->tree(); }
  FormReplace* form() const { return frame->findChild<FormReplace*>(); }
  LogPage* log() const { return frame->findChild<LogPage*>(); }
  QAction* action(unsigned id) const { return frame->commands().action(id); }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // Selects the folder in the tree, then ticks it from the keyboard alone.
  void tick(const QString& relative) {
    QVERIFY(tree()->select_path(disk.wide(relative), false));
    press(Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), tree());
    press(Qt::Key_Space);
    QCOMPARE(tree()->currentItem()->checkState(0), Qt::Checked);
  }
  // Types the search and the replacement through the group boxes' access keys.
  void enter_texts(const QString& search, const QString& replacement) {
    press(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->search_field());
    type(search);
    press(Qt::Key_R, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->replace_field());
    type(replacement);
  }

 private slots:
  void init() {
    AppSettings& record = settings();
    record.flags = default_option_flags;
    record.modes = 0;
    record.include_filter.clear();
    record.include_history.clear();
    record.folder = disk.wide();
    undo_store().backups_exist = false;
    for (const char* folder : {"docs/notes", "other"}) disk.folder(QString::fromLatin1(folder));
    disk.file(QStringLiteral("docs/a.txt"), "colour one\n");
    disk.file(QStringLiteral("docs/notes/b.txt"), "a colour and a colour\n");
    disk.file(QStringLiteral("docs/c.log"), "colour\n");
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    folders()->start();
    QCOMPARE(qt(tree()->current_path()), disk.path());
  }

  void cleanup() {
    undo_store().backups_exist = false;
    frame.reset();
    test::empty_undo_store();
    disk.clear();
  }

  // Keyboard alone: Ctrl+0 and Space tick, Alt+S and Alt+R reach the fields, F9 runs,
  // Shift+F9 undoes and Ctrl+F9 redoes.
  void replace_undo_redo_by_keyboard() {
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    frame->update_commands();
    QVERIFY(action(command_id::replace_all)->isEnabled());
    press(Qt::Key_F9);
    QCOMPARE(disk.read(QStringLiteral("docs/a.txt")), QByteArray("hue one\n"));
    QCOMPARE(disk.read(QStringLiteral("docs/notes/b.txt")), QByteArray("a colour and a colour\n"));  // not ticked
    QCOMPARE(disk.read(QStringLiteral("docs/c.log")), QByteArray("colour\n"));                      // not included
    QVERIFY(disk.exists(QStringLiteral("docs/a.txt-00")));
    const QString report = log()->text_field().toPlainText();
    QVERIFY(report.contains(QStringLiteral("=== BEGIN REPLACE COMMAND ===")));
    QVERIFY(report.contains(disk.path(QStringLiteral("docs/a.txt"))));
    QCOMPARE(qt(recent_folder_list().entries().front()), disk.path(QStringLiteral("docs")));

    frame->update_commands();
    QVERIFY(action(command_id::undo)->isEnabled() && !action(command_id::redo)->isEnabled());
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(disk.read(QStringLiteral("docs/a.txt")), QByteArray("colour one\n"));
    QVERIFY(!disk.exists(QStringLiteral("docs/a.txt-00")));
    frame->update_commands();
    QVERIFY(action(command_id::redo)->isEnabled());
    press(Qt::Key_F9, Qt::ControlModifier);
    QCOMPARE(disk.read(QStringLiteral("docs/a.txt")), QByteArray("hue one\n"));
  }

  void automatic_subfolders_reach_the_whole_tree() {
    form()->option_box(FormReplace::auto_subfolders)->click();
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F9);
    QCOMPARE(disk.read(QStringLiteral("docs/notes/b.txt")), QByteArray("a hue and a hue\n"));
  }

  // Esc while many files are worked through stops the run after the current file; meanwhile
  // the menus show Cancel on and Replace All off.
  void escape_cancels_a_long_run() {
    disk.folder(QStringLiteral("many"));
    for (int index = 0; index < 400; ++index) disk.file(QStringLiteral("many/f%1.txt").arg(index), "colour\n");
    press(Qt::Key_F5);  // the new folder appears once the tree is refreshed
    tick(QStringLiteral("many"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    bool cancel_was_on = false;
    bool replace_was_off = false;
    bool pressed = false;
    QTimer escape;
    connect(&escape, &QTimer::timeout, [&] {
      if (pressed || !form()->IsBusy() || !log()->text_field().toPlainText().contains(QStringLiteral("f1"))) return;
      frame->update_commands();
      cancel_was_on = action(command_id::cancel)->isEnabled();
      replace_was_off = !action(command_id::replace_all)->isEnabled();
      pressed = true;
      press(Qt::Key_Escape);
    });
    escape.start(0);
    press(Qt::Key_F9);
    escape.stop();
    QVERIFY(pressed && cancel_was_on && replace_was_off);
    int changed = 0;
    for (int index = 0; index < 400; ++index) changed += disk.read(QStringLiteral("many/f%1.txt").arg(index)) == "hue\n";
    QVERIFY2(changed > 0 && changed < 400, qPrintable(QString::number(changed)));
    frame->update_commands();
    QVERIFY(!action(command_id::cancel)->isEnabled() && action(command_id::replace_all)->isEnabled());
  }

  // After a Replace All, moving to another folder asks about the backups.
  void folder_change_prompt_after_replace_all_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("backup_kept");
    QTest::newRow("yes") << int(QMessageBox::Yes) << "other" << false;
    QTest::newRow("no") << int(QMessageBox::No) << "other" << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << "docs" << true;
  }
  void folder_change_prompt_after_replace_all() {
    QFETCH(int, answer);
    QFETCH(QString, current);
    QFETCH(bool, backup_kept);
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F9);
    QVERIFY(undo_store().backups_exist);
    Answers answers({static_cast<QMessageBox::StandardButton>(answer)});
    tree()->select_path(disk.wide(QStringLiteral("other")), false);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("Would you like to delete all backup files used for undo?"));
    QCOMPARE(qt(tree()->current_path()), disk.path(current));
    QCOMPARE(disk.exists(QStringLiteral("docs/a.txt-00")), backup_kept);
    // No is not asked again until a later command makes backups.
    if (answer == QMessageBox::No) {
      tree()->select_path(disk.wide(QStringLiteral("docs")), false);
      QCOMPARE(answers.asked.size(), std::size_t{1});
    }
  }

  void validation_and_no_files_from_the_window() {
    tick(QStringLiteral("docs"));
    form()->option_box(FormReplace::regex)->click();
    enter_texts(QStringLiteral("col(our"), QString());
    {
      Answers answers;
      press(Qt::Key_F9);
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QCOMPARE(answers.asked[0].caption, QStringLiteral("Please correct the regular expression"));
      QCOMPARE(QApplication::focusWidget(), form()->search_field());
    }
    form()->search_field()->setPlainText(QStringLiteral("colour"));
    form()->include_combo()->setEditText(QStringLiteral("*.md"));
    Answers answers;
    press(Qt::Key_F9);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("No files matched *.md"));
    QVERIFY(form()->include_combo()->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == form()->include_combo());
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<ReplaceWindowTest>(argc, argv); }

#include "replace_window_test.moc"
