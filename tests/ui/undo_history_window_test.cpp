// The window and corvasta-cli share one undo history, kept in the journal across starts:
// the real window driven by keys, real corvasta-cli processes and real files, each test
// with a state folder of its own.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QTemporaryDir>

#include <memory>

#include "config/app_settings.h"
#include "engine/undo/undo_journal_keeper.h"
#include "engine/undo/undo_store.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/history_page.h"
#include "ui/journal_question.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/rich_text_field.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;

class UndoHistoryWindowTest : public QObject {
  Q_OBJECT

 private:
  TempTree disk;
  std::unique_ptr<QTemporaryDir> state;
  WindowJournalReports journal_reports;
  std::unique_ptr<JournalKeeper> keeper;
  std::unique_ptr<MainFrame> frame;

  struct CliResult {
    int status;
    QString out;
  };
  CliResult cli(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), state->path() + QStringLiteral("/config"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVASTA_TEST_BINARY_DIR "/src/cli/corvasta-cli"),
                  QStringList{QStringLiteral("--color=never")} + arguments);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
  }
  CliResult cli_replace(const QString& search, const QString& replacement, const QString& folder) {
    return cli({QStringLiteral("-s"), search, QStringLiteral("-r"), replacement, disk.path(folder)});
  }

  FolderPane* folders() const { return frame->findChild<FolderPane*>(); }
  FilesysExplorer* tree() const { return folders()->tree(); }
  FormReplace* form() const { return frame->findChild<FormReplace*>(); }
  QString log_text() const { return frame->findChild<LogPage*>()->text_field().toPlainText(); }
  QAction* action(unsigned id) const { return frame->commands().action(id); }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  // A window as a new start makes it: the history it holds is the journal's.
  void start_window() {
    keeper = std::make_unique<JournalKeeper>(journal_reports);
    keeper->set_front_end(L"window");
    undo_store().set_keeper(keeper.get());
    undo_store().Refresh();
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    folders()->start();
  }
  // The window closed and its process ended: the store forgets its commands, files untouched.
  void end_window() {
    undo_store().backups_exist = false;
    frame.reset();
    undo_store().set_keeper(nullptr);
    undo_store().Adopt({}, {});
    keeper.reset();
  }
  // Makes "one" the current folder and ticks it (before any backup exists, so no question).
  void choose_folder_one() {
    QVERIFY(tree()->select_path(disk.wide(QStringLiteral("one")), false));
    press(Qt::Key_0, Qt::ControlModifier);
    if (tree()->currentItem()->checkState(0) != Qt::Checked) press(Qt::Key_Space);
    QCOMPARE(tree()->currentItem()->checkState(0), Qt::Checked);
  }
  // Types the texts and presses F9, over the ticked folder "one".
  void replace_in_window(const QString& search, const QString& replacement) {
    form()->search_field()->setPlainText(search);
    form()->replace_field()->setPlainText(replacement);
    frame->update_commands();
    QVERIFY(action(command_id::replace_all)->isEnabled());
    press(Qt::Key_F9);
  }
  HistoryPage* history() const { return frame->findChild<HistoryPage*>(); }
  // The History tab brought to the front by its key.
  void open_history() {
    press(Qt::Key_8, Qt::ControlModifier);
    QTRY_VERIFY(history()->isVisible());
  }
  // A row of a list as its columns' texts, joined by "|".
  static QString row_text(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (item == nullptr) return {};
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column) texts << item->text(column);
    return texts.join(QLatin1Char('|'));
  }
  // A row of the run's files, as its columns' texts joined by "|".
  QString file_row(int row) {
    const QAbstractItemModel* model = history()->file_list()->model();
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column) texts << model->index(row, column).data().toString();
    return texts.join(QLatin1Char('|'));
  }
  // The run's row without its time.
  QString run_row(int row) { return row_text(history()->run_list(), row).section(QLatin1Char('|'), 1); }
  void select_run(int row) {
    history()->run_list()->setCurrentItem(history()->run_list()->topLevelItem(row));
  }
  bool undo_enabled() {
    frame->update_commands();
    return action(command_id::undo)->isEnabled();
  }

 private slots:
  void init() {
    state = std::make_unique<QTemporaryDir>();
    qputenv("XDG_STATE_HOME", state->path().toUtf8());
    AppSettings& record = settings();
    record.flags = default_option_flags;
    record.modes = 0;
    record.folder = disk.wide();
    for (const char* folder : {"one", "two"}) disk.folder(QString::fromLatin1(folder));
    disk.file(QStringLiteral("one/a.txt"), "colour one\n");
    disk.file(QStringLiteral("two/b.txt"), "colour two\n");
    start_window();
    choose_folder_one();
  }

  void cleanup() {
    end_window();
    disk.clear();
  }

  void window_run_is_undone_by_the_cli() {
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("hue one\n"));
    const CliResult undo = cli({QStringLiteral("--undo")});
    QCOMPARE(undo.status, 0);
    QVERIFY2(undo.out.contains(disk.path(QStringLiteral("one/a.txt")) + QStringLiteral(": restored")), qPrintable(undo.out));
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
    QVERIFY(!disk.exists(QStringLiteral("one/a.txt-00")));
    // The window notices: nothing is left to undo, the run can be redone.
    QVERIFY(!undo_enabled());
    QVERIFY(action(command_id::redo)->isEnabled());
  }

  // A window left open never blocks corvasta-cli; its Undo then takes the newest run first.
  void cli_runs_while_the_window_is_open_are_undone_in_the_window() {
    QVERIFY(!undo_enabled());
    QCOMPARE(cli_replace(QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("one")).status, 0);
    QCOMPARE(cli_replace(QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("two")).status, 0);
    QVERIFY(undo_enabled());
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(disk.read(QStringLiteral("two/b.txt")), QByteArray("colour two\n"));
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour 1\n"));
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
    QVERIFY(!undo_enabled());
    QVERIFY(cli({QStringLiteral("--history")}).out.contains(QStringLiteral("undone")));
  }

  void run_of_a_previous_start_is_undone_after_a_restart() {
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    end_window();
    start_window();
    QVERIFY(undo_enabled());
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
    QVERIFY(!disk.exists(QStringLiteral("one/a.txt-00")));
  }

  // Runs of corvasta-cli or of an earlier start are not this window's to ask about: a window
  // that has run nothing changes folder and closes without the question, though the history
  // holds runs; once it has run, it asks.
  void only_this_windows_own_runs_are_asked_about() {
    QCOMPARE(cli_replace(QStringLiteral("colour"), QStringLiteral("hue"), QStringLiteral("two")).status, 0);
    end_window();
    start_window();
    QVERIFY(undo_enabled());  // the whole history can still be undone
    QCOMPARE(cli_replace(QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("one")).status, 0);
    Answers answers({QMessageBox::Yes});
    QVERIFY(tree()->select_path(disk.wide(QStringLiteral("two")), false));
    QCOMPARE(qt(tree()->current_path()), disk.path(QStringLiteral("two")));
    QVERIFY(tree()->select_path(disk.wide(QStringLiteral("one")), false));
    QVERIFY(frame->close());
    QCOMPARE(answers.asked.size(), std::size_t{0});
    QVERIFY(disk.exists(QStringLiteral("two/b.txt-00")));

    start_window();
    choose_folder_one();
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    QVERIFY(frame->close());
    QCOMPARE(answers.asked.size(), std::size_t{1});
    // Yes deletes the backups of the whole history, the other runs' too.
    QVERIFY(!disk.exists(QStringLiteral("two/b.txt-00")));
    QVERIFY(!disk.exists(QStringLiteral("one/a.txt-00")));
  }

  // A damaged journal stops F9 with a question: No replaces nothing; Yes keeps the journal
  // aside, byte for byte, and a new history records the run.
  void damaged_journal_is_kept_aside_only_when_asked() {
    const QString folder = state->path() + QStringLiteral("/Orlend/Corvasta");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray damaged("<UndoJournal format=\"2\" next=\"3\"><Undo><Run");
    QFile index(folder + QStringLiteral("/undo-history.xml"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(damaged);
    index.close();
    {
      Answers no({QMessageBox::No});
      replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
      QCOMPARE(no.asked.size(), std::size_t{1});
      QVERIFY2(no.asked[0].text.contains(QStringLiteral("is damaged")), qPrintable(no.asked[0].text));
    }
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
    QVERIFY2(log_text().contains(QStringLiteral("Nothing was replaced: the undo journal is damaged")), qPrintable(log_text()));
    {
      Answers yes({QMessageBox::Yes});
      replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
      QCOMPARE(yes.asked.size(), std::size_t{1});
    }
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("hue one\n"));
    const QStringList aside = QDir(folder).entryList({QStringLiteral("undo-history.xml.damaged-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(folder + QLatin1Char('/') + aside[0]);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), damaged);
    QCOMPARE(cli({QStringLiteral("--undo")}).status, 0);
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
  }

  // Ten runs deep across both: the eleventh, in the window, evicts the CLI's first.
  void eviction_across_both_front_ends() {
    disk.file(QStringLiteral("one/a.txt"), "v0");
    for (int i = 0; i < 5; ++i)
      QCOMPARE(cli_replace(QStringLiteral("v%1").arg(i), QStringLiteral("v%1").arg(i + 1), QStringLiteral("one")).status, 0);
    for (int i = 5; i < 11; ++i)
      replace_in_window(QStringLiteral("v%1").arg(i), QStringLiteral("v%1").arg(i + 1));
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("v11"));
    QVERIFY2(log_text().trimmed().endsWith(QStringLiteral("WARNING: Deleted oldest backups for undo!")), qPrintable(log_text().right(600)));
    QCOMPARE(cli({QStringLiteral("--history")}).out.count(QLatin1Char('\n')), 10);
    for (int i = 0; i < 10; ++i) QCOMPARE(cli({QStringLiteral("--undo")}).status, 0);
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("v1"));
    QCOMPARE(cli({QStringLiteral("--undo")}).status, 1);
  }

  // After Undo and then Redo the backups exist again: closing asks; No keeps the run for
  // the next start, Yes deletes the backups and forgets the runs.
  void exit_question_after_undo_then_redo_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
  }
  void exit_question_after_undo_then_redo() {
    QFETCH(int, answer);
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F9, Qt::ShiftModifier);
    press(Qt::Key_F9, Qt::ControlModifier);
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("hue one\n"));
    Answers answers({static_cast<QMessageBox::StandardButton>(answer)});
    QVERIFY(frame->close());
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("Would you like to delete all backup files used for undo?"));
    const bool kept = answer == QMessageBox::No;
    QCOMPARE(disk.exists(QStringLiteral("one/a.txt-00")), kept);
    QCOMPARE(cli({QStringLiteral("--history")}).out.contains(QStringLiteral("not undone  1 backups kept")), kept);
  }

  // The tab lists the runs of both front ends newest first, each run's files with their
  // counts and what became of them, and a file's changes; it follows corvasta-cli.
  void history_tab_shows_runs_files_and_changes() {
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    QCOMPARE(cli_replace(QStringLiteral("colour"), QStringLiteral("hue"), QStringLiteral("two")).status, 0);
    open_history();
    QCOMPARE(QApplication::focusWidget(), history()->run_list());
    QCOMPARE(history()->property("helpTopic").toString(), QStringLiteral("UIHistory.htm"));  // F1
    QCOMPARE(history()->run_list()->topLevelItemCount(), 2);
    QCOMPARE(run_row(0), QStringLiteral("colour \u2192 hue|%1|1|done|corvasta-cli").arg(disk.path(QStringLiteral("two"))));
    QCOMPARE(run_row(1), QStringLiteral("colour \u2192 hue|%1|1|done|window").arg(disk.path(QStringLiteral("one"))));
    // The newest run is shown at once, with its first file's change.
    QTRY_COMPARE(file_row(0), QStringLiteral("b.txt|1|"));
    QString shown = history()->changes_view()->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("-      1 colour two")) && shown.contains(QStringLiteral("+      1 hue two")),
             qPrintable(shown));

    // Edited by hand after the run: marked, and its view says so.
    disk.file(QStringLiteral("two/b.txt"), "hue two, edited\n");
    select_run(1);
    select_run(0);
    QTRY_COMPARE(file_row(0), QStringLiteral("b.txt|1|changed since the run"));
    shown = history()->changes_view()->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("has changed since the run")) &&
                 shown.contains(QStringLiteral("+      1 hue two, edited")),
             qPrintable(shown));
    // A backup deleted by hand.
    QVERIFY(QFile::remove(disk.path(QStringLiteral("one/a.txt-00"))));
    select_run(1);
    QTRY_COMPARE(file_row(0), QStringLiteral("a.txt|1|backup gone"));
    QVERIFY(history()->changes_view()->toPlainText().contains(QStringLiteral("is gone")));

    // A run of corvasta-cli while the tab is open comes in on top, the selection kept.
    QCOMPARE(cli_replace(QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("two")).status, 0);
    QTRY_COMPARE(history()->run_list()->topLevelItemCount(), 3);
    QCOMPARE(run_row(0), QStringLiteral("two \u2192 2|%1|1|done|corvasta-cli").arg(disk.path(QStringLiteral("two"))));
    QCOMPARE(history()->run_list()->currentItem(), history()->run_list()->topLevelItem(2));
    // The window reads the journal between commands, replacing the runs the tab shows; a
    // click before the tab looks again fills it anew instead of using runs that are gone.
    QCOMPARE(cli_replace(QStringLiteral("2"), QStringLiteral("II"), QStringLiteral("two")).status, 0);
    frame->update_commands();
    select_run(0);
    QCOMPARE(history()->run_list()->topLevelItemCount(), 4);
    QVERIFY(run_row(0).startsWith(QStringLiteral("2 \u2192 II|")));
  }

  // "Undo to here" on the oldest of three runs undoes all three, newest first, through the
  // usual Undo; "Redo to here" on the middle one redoes the two oldest.
  void undo_and_redo_to_here() {
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    QCOMPARE(cli_replace(QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("one")).status, 0);
    QCOMPARE(cli_replace(QStringLiteral("colour"), QStringLiteral("hue"), QStringLiteral("two")).status, 0);
    open_history();
    QCOMPARE(history()->run_list()->topLevelItemCount(), 3);
    select_run(2);
    QVERIFY(!history()->redo_button()->isEnabled());
    // Its access key, shared with nothing else in view; the button is pressed a moment later.
    press(Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
    QCOMPARE(disk.read(QStringLiteral("two/b.txt")), QByteArray("colour two\n"));
    for (int row = 0; row < 3; ++row) QVERIFY2(run_row(row).endsWith(QStringLiteral("|undone|") + run_row(row).section(QLatin1Char('|'), -1)), qPrintable(run_row(row)));
    QCOMPARE(history()->run_list()->currentItem(), history()->run_list()->topLevelItem(2));
    select_run(1);
    QVERIFY(!history()->undo_button()->isEnabled());
    QTest::mouseClick(history()->redo_button(), Qt::LeftButton);
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("hue 1\n"));
    QCOMPARE(disk.read(QStringLiteral("two/b.txt")), QByteArray("colour two\n"));
    QVERIFY(run_row(0).contains(QStringLiteral("|undone|")));
    QVERIFY(run_row(1).contains(QStringLiteral("|done|")) && run_row(2).contains(QStringLiteral("|done|")));
  }

  // A file edited since its run is restored only after Yes; No leaves it and its backup,
  // with a red line, and the run stays undoable.
  void changed_file_is_restored_only_after_yes() {
    replace_in_window(QStringLiteral("colour"), QStringLiteral("hue"));
    disk.file(QStringLiteral("one/a.txt"), "hue one, edited later\n");
    {
      Answers answers({QMessageBox::No});
      press(Qt::Key_F9, Qt::ShiftModifier);
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QCOMPARE(answers.asked[0].text, QStringLiteral("1 files changed since this Replace All. Restore them anyway?"));
    }
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("hue one, edited later\n"));
    QVERIFY(disk.exists(QStringLiteral("one/a.txt-00")));
    QVERIFY(log_text().contains(disk.path(QStringLiteral("one/a.txt")) +
                                QStringLiteral(": changed since the Replace All, not restored; the backup stays")));
    QVERIFY(undo_enabled());
    Answers answers({QMessageBox::Yes});
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(disk.read(QStringLiteral("one/a.txt")), QByteArray("colour one\n"));
    QVERIFY(!disk.exists(QStringLiteral("one/a.txt-00")));
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<UndoHistoryWindowTest>(argc, argv); }

#include "undo_history_window_test.moc"
