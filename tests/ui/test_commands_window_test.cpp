// The test commands in the main window, driven by their keys: Load Test File, Test Find
// with the wrap-around and with ^ and \< at the search start, the CR LF case, Test Replace
// and the pane's undo, Test Sub-expressions and its window, characters outside the Basic
// Multilingual Plane before a match, and the check of the search text.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/file_dialog.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/rich_text_field.h"
#include "ui/service_hooks.h"
#include "ui/status_bar.h"
#include "ui/sub_expressions_dialog.h"
#include "ui/tabbed_ctrl.h"
#include "ui/test_pane.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;

class TestCommandsWindowTest : public QObject {
  Q_OBJECT

  TempTree disk;
  std::unique_ptr<MainFrame> frame;
  QList<OpenFileRequest> open_requests;
  QString open_answer;

  FormReplace* form() const { return frame->findChild<FormReplace*>(); }
  TestPane* pane() const { return frame->findChild<TestPane*>(); }
  QAction* action(unsigned id) const { return frame->commands().action(id); }
  // A key as the user presses it, after the update pass that idle time would run.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    frame->update_commands();
    if (!frame->isActiveWindow()) {  // back from a modal window
      frame->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    }
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  void search_for(const QString& text, bool regex) {
    form()->search_field()->setPlainText(text);
    form()->option_box(FormReplace::regex)->setChecked(regex);
  }
  // The test text, with the caret at a position of the widget.
  void test_text(const QString& text, int caret = 0) {
    pane()->text_field().setPlainText(text);
    QTextCursor cursor = pane()->text_field().textCursor();
    cursor.setPosition(caret);
    pane()->text_field().setTextCursor(cursor);
  }
  // Runs act on the Sub-expressions window once it is open (a modal window blocks the test
  // until act closes it).
  void when_subexpressions_open(std::function<void(SubExpressionsDialog&)> act, int tries = 200) {
    QTimer::singleShot(10, this, [this, act, tries] {
      if (auto* dialog = qobject_cast<SubExpressionsDialog*>(QApplication::activeModalWidget()))
        act(*dialog);
      else if (tries > 0)
        when_subexpressions_open(act, tries - 1);
    });
  }
  static QList<QStringList> rows_of(const SubExpressionsDialog& dialog) {
    QList<QStringList> rows;
    for (int i = 0; i < dialog.list()->topLevelItemCount(); ++i)
      rows << QStringList{dialog.list()->topLevelItem(i)->text(0), dialog.list()->topLevelItem(i)->text(1)};
    return rows;
  }
  QString selected() const { return pane()->text_field().textCursor().selectedText(); }
  std::pair<int, int> selection() const {
    const QTextCursor cursor = pane()->text_field().textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
  }

 private slots:
  void init() {
    corvasta::test::forget_text_history();
    AppSettings& record = settings();
    record.flags = default_option_flags;
    record.modes = 0;
    record.encoding = L"UTF-8";
    record.folder = disk.wide();
    record.registers_rect = {};
    undo_store().backups_exist = false;
    open_requests.clear();
    set_open_file_chooser([this](const OpenFileRequest& request) {
      open_requests << request;
      return open_answer;
    });
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    form()->search_field()->setFocus();
  }

  void cleanup() {
    set_open_file_chooser(nullptr);
    undo_store().backups_exist = false;
    frame.reset();
    while (undo_store().undo_count() || undo_store().redo_count()) {
      test::FakeLog sink;
      test::FakeContext context;
      undo_store().DeleteUndoFiles();
    }
    disk.clear();
    settings().flags = default_option_flags;
  }

  void load_test_file_through_the_form() {
    disk.file(QStringLiteral("sample.txt"), "line one\nline two\n");
    open_answer = disk.path(QStringLiteral("sample.txt"));
    frame->update_commands();
    QVERIFY(action(command_id::load_test_file)->isEnabled());
    QVERIFY(!action(command_id::reload_test_file)->isEnabled());
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(open_requests.size(), 1);
    QCOMPARE(open_requests[0].name_filters, QStringList{QStringLiteral("All files (*.*) (*)")});
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("line one\nline two\n"));
    // The Test tab names the file and its encoding.
    QTabWidget* tabs = enclosing_tab_widget(pane());
    QCOMPARE(tabs->tabToolTip(tabs->indexOf(pane())), disk.path(QStringLiteral("sample.txt")) + " (UTF-8)");
    QVERIFY(pane()->isVisible());  // the Test page is in front
    frame->update_commands();
    QVERIFY(action(command_id::reload_test_file)->isEnabled());
    // Cancelled: nothing changes.
    open_answer.clear();
    press(Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("line one\nline two\n"));
  }

  // A test file named on the command line: loaded, and the Test page in front.
  void command_line_test_file_reaches_the_pane() {
    disk.file(QStringLiteral("named.txt"), "caf\xc3\xa9\n");
    service_hooks().load_test_file(disk.wide(QStringLiteral("named.txt")), L"UTF-8");
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("café\n"));
    QVERIFY(pane()->isVisible());
  }

  void enabled_with_a_search_text_and_a_test_text() {
    frame->update_commands();
    QVERIFY(!action(command_id::test_find)->isEnabled());
    search_for(QStringLiteral("x"), false);
    frame->update_commands();
    QVERIFY(!action(command_id::test_find)->isEnabled());  // the pane is empty
    test_text(QStringLiteral("x"));
    frame->update_commands();
    for (unsigned id : {command_id::test_find, command_id::test_subexpressions, command_id::test_replace})
      QVERIFY(action(id)->isEnabled());
    search_for(QString(), false);
    frame->update_commands();
    QVERIFY(!action(command_id::test_replace)->isEnabled());
  }

  void find_wraps_around_once() {
    test_text(QStringLiteral("cat hat cat"));
    search_for(QStringLiteral("cat"), false);
    press(Qt::Key_5, Qt::ControlModifier);  // the Log page in front: Test Find brings the Test page
    QVERIFY(!pane()->isVisible());
    press(Qt::Key_F3);
    QVERIFY(pane()->isVisible());
    QCOMPARE(selection(), std::make_pair(0, 3));
    press(Qt::Key_F3);
    QCOMPARE(selection(), std::make_pair(8, 11));
    const QString idle = frame->status()->text();
    QVERIFY(!idle.contains(QStringLiteral("Test Find")));
    press(Qt::Key_F3);
    QCOMPARE(selection(), std::make_pair(0, 3));
    QCOMPARE(frame->status()->text(),
             QStringLiteral("Test Find passed the end of the text and went on from the start."));
    press(Qt::Key_F3);  // on from there: the status bar shows the folder again
    QCOMPARE(selection(), std::make_pair(8, 11));
    QCOMPARE(frame->status()->text(), idle);
    search_for(QStringLiteral("dog"), false);
    Answers answers;
    press(Qt::Key_F3);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("No match for search expression"));
    QCOMPARE(selection(), std::make_pair(8, 11));
  }

  void line_and_word_starts_at_the_search_start_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("start");
    QTest::newRow("^ at a line start: the next line") << "ab\ncd\nef" << 3 << "^\\w" << 6;
    QTest::newRow("^ after the last line: the start of the text") << "ab\ncd\nef" << 7 << "^a" << 0;
    QTest::newRow("\\< at a word start: the next word") << "one two three" << 4 << "\\<t\\w*" << 8;
    QTest::newRow("\\< from the start of the text") << "two one" << 0 << "\\<t\\w*" << 0;
  }
  void line_and_word_starts_at_the_search_start() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, pattern);
    QFETCH(int, start);
    test_text(text, caret);
    search_for(pattern, true);
    press(Qt::Key_F3);
    QCOMPARE(selection().first, start);
  }

  // With CR LF as the literal line break, a\r\nb finds both lines: three positions of the
  // control.
  void crlf_match_selects_three_positions() {
    settings().flags = (settings().flags & ~option_bit::line_breaks_mask) | option_bit::line_breaks_crlf;
    test_text(QStringLiteral("x\na\nb"));
    search_for(QStringLiteral("a\\r\\nb"), true);
    press(Qt::Key_F3);
    QCOMPARE(selection(), std::make_pair(2, 5));
  }

  void characters_outside_the_bmp_before_a_match() {
    test_text(QStringLiteral("é😀 ünï\n😀😀 target 😀"));
    search_for(QStringLiteral("target"), false);
    press(Qt::Key_F3);
    QCOMPARE(selected(), QStringLiteral("target"));
    search_for(QStringLiteral("😀"), false);
    press(Qt::Key_F3);
    QCOMPARE(selected(), QStringLiteral("😀"));
    QCOMPARE(selection().first, QStringLiteral("é😀 ünï\n😀😀 target ").size());
  }

  void test_replace_then_undo_in_the_pane() {
    test_text(QStringLiteral("red apple\nred door"));
    search_for(QStringLiteral("r(e)d"), true);
    form()->replace_field()->setPlainText(QStringLiteral("gr$1en"));
    press(Qt::Key_F4);
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("green apple\ngreen door"));
    QCOMPARE(selection(), std::make_pair(0, 0));
    pane()->text_field().setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("red apple\nred door"));

    // No match: the text and its undo history stay as they were.
    pane()->text_field().clear_undo_history();
    search_for(QStringLiteral("blue"), true);
    Answers answers;
    press(Qt::Key_F4);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("No match for search expression"));
    QVERIFY(!pane()->text_field().can_undo());
  }

  // (a)|(b) on b: $0, the whole match, first; $1 took no part, $2 holds b. The window's rectangle is kept.
  void subexpressions_window() {
    test_text(QStringLiteral("x\nb"));
    search_for(QStringLiteral("(a)|(b)|(\\n)"), true);
    QList<QStringList> rows;
    QStringList headers;
    when_subexpressions_open([&](SubExpressionsDialog& dialog) {
      headers << dialog.list()->headerItem()->text(0) << dialog.list()->headerItem()->text(1);
      rows = rows_of(dialog);
      dialog.setGeometry(40, 50, 300, 200);
      dialog.accept();
    });
    press(Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(headers, (QStringList{QStringLiteral("Number"), QStringLiteral("Contents")}));
    QCOMPARE(rows, (QList<QStringList>{{"$0", "\\n"}, {"$1", ""}, {"$2", ""}, {"$3", "\\n"}}));
    QCOMPARE(selection(), std::make_pair(1, 2));  // the line break
    const ScreenRect kept = settings().registers_rect;
    QCOMPARE(kept.left, 40);
    QCOMPARE(kept.bottom, 250);

    search_for(QStringLiteral("(a)|(b)"), true);
    test_text(QStringLiteral("b"));
    QRect reopened;
    when_subexpressions_open([&](SubExpressionsDialog& dialog) {
      reopened = dialog.geometry();
      rows = rows_of(dialog);
      dialog.accept();
    });
    press(Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(rows, (QList<QStringList>{{"$0", "b"}, {"$1", ""}, {"$2", "b"}}));
    QCOMPARE(reopened, QRect(40, 50, 300, 200));
  }

  void crlf_shown_as_four_characters() {
    QCOMPARE(SubExpressionsDialog::shown_text(L"a\r\nb"), QStringLiteral("a\\r\\nb"));
  }

  // Replace All on the test file, then Undo: with "Reload the test file after each Replace
  // All" the pane shows the replaced text, then the restored one; without it the pane never
  // shows the replaced text, and Undo finds the file as it was loaded.
  void reload_after_replace_all_and_undo_data() {
    QTest::addColumn<bool>("reload_option");
    QTest::newRow("option on") << true;
    QTest::newRow("option off") << false;
  }
  void reload_after_replace_all_and_undo() {
    QFETCH(bool, reload_option);
    if (reload_option) settings().flags |= option_bit::reload_test_file;
    disk.folder(QStringLiteral("texts"));
    disk.file(QStringLiteral("texts/a.txt"), "colour\n");
    frame->findChild<FolderPane*>()->start();
    FilesysExplorer* tree = frame->findChild<FolderPane*>()->tree();
    QVERIFY(tree->select_path(disk.wide(QStringLiteral("texts")), false));
    tree->currentItem()->setCheckState(0, Qt::Checked);
    service_hooks().load_test_file(disk.wide(QStringLiteral("texts/a.txt")), L"UTF-8");
    search_for(QStringLiteral("colour"), false);
    form()->replace_field()->setPlainText(QStringLiteral("hue"));
    form()->search_field()->setFocus();
    press(Qt::Key_F9);
    QCOMPARE(disk.read(QStringLiteral("texts/a.txt")), QByteArray("hue\n"));
    QCOMPARE(pane()->text_field().toPlainText(), reload_option ? QStringLiteral("hue\n") : QStringLiteral("colour\n"));
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(disk.read(QStringLiteral("texts/a.txt")), QByteArray("colour\n"));
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("colour\n"));
  }

  // F12 saves the page in front of the lower pane; Ctrl+R reloads the test file and brings
  // the Test page to the front.
  void save_as_and_reload_reach_the_test_page() {
    disk.file(QStringLiteral("page.txt"), "text\n");
    service_hooks().load_test_file(disk.wide(QStringLiteral("page.txt")), L"UTF-8");
    QStringList proposed;
    set_save_file_chooser([&proposed](const SaveFileRequest& request) {
      proposed << request.file_name;
      return QString();
    });
    press(Qt::Key_F12);
    press(Qt::Key_5, Qt::ControlModifier);  // the Log page in front
    frame->findChild<LogPage*>()->Write(L"a line", 0, true);
    press(Qt::Key_F12);
    set_save_file_chooser(nullptr);
    QCOMPARE(proposed, (QStringList{disk.path(QStringLiteral("page.txt")), QStringLiteral("log.txt")}));
    QVERIFY(!pane()->isVisible());
    disk.file(QStringLiteral("page.txt"), "changed\n");
    press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("changed\n"));
    QVERIFY(pane()->isVisible());
  }

  // The Log's "Load Test File" on a report line loads that file into the Test page.
  void load_test_file_from_a_log_line() {
    disk.file(QStringLiteral("reported.txt"), "from the log\n");
    LogPage* log = frame->findChild<LogPage*>();
    log->Write(disk.wide(QStringLiteral("reported.txt")) + L": 1 replacements made", 0, true);
    QTextCursor caret(log->text_field().document()->firstBlock());
    log->text_field().setTextCursor(caret);
    log->prepare_candidate_path();
    log->load_test_file();
    QCOMPARE(pane()->text_field().toPlainText(), QStringLiteral("from the log\n"));
    QVERIFY(pane()->isVisible());
  }

  // A search text the expression library refuses: the caption of the regular expression's
  // check, the caret at the place of the error, nothing searched.
  void a_bad_expression_is_checked_first() {
    test_text(QStringLiteral("abc"), 1);
    search_for(QStringLiteral("ab(c"), true);
    Answers answers;
    press(Qt::Key_F3);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].caption, QStringLiteral("Please correct the regular expression"));
    QCOMPARE(QApplication::focusWidget(), form()->search_field());
    QVERIFY(form()->search_field()->textCursor().position() > 0);
    QCOMPARE(selection(), std::make_pair(1, 1));
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<TestCommandsWindowTest>(argc, argv); }

#include "test_commands_window_test.moc"
