// The main window with the real folder selector, Replace page and log, driven by keys as a
// user drives it: tick folders, type the search and the replacement, F9, Undo, Redo, Esc
// during a long run and inside one slow file, and the folder-change prompt after a Replace
// All.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/recent_folder_list.h"
#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/editable_combo.h"
#include "ui/run_context.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/rich_text_field.h"
#include "main_window_driver.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;

// Qt Test runs each private slot as a test function, calling init before and cleanup after each
// one, and feeds the rows of a slot ending in _data to the slot of the same name without it; the
// driver base supplies disk, frame and key helpers such as tick, press and enter_texts.
class ReplaceWindowTest : public QObject, corvasta::test::MainWindowDriver {
  Q_OBJECT

 private slots:
  // Every test relies on this layout: docs holds a.txt and c.log, docs/notes holds b.txt, and
  // other stays empty as somewhere to move to without backups.
  void init() {
    reset_settings();
    for (const char* folder : {"docs/notes", "other"}) disk.folder(QString::fromLatin1(folder));
    disk.file(QStringLiteral("docs/a.txt"), "colour one\n");
    disk.file(QStringLiteral("docs/notes/b.txt"), "a colour and a colour\n");
    disk.file(QStringLiteral("docs/c.log"), "colour\n");
    open_window();
    // The tree has to start at the temporary root so that the folders the tests tick are the ones
    // written above.
    QCOMPARE(qt(tree()->current_path()), disk.path());
  }

  void cleanup() { close_window(); }

  // Keyboard alone: Ctrl+0 and Space tick, Alt+S and Alt+R reach the fields, F9 runs,
  // Shift+F9 undoes and Ctrl+F9 redoes.
  void replace_undo_redo_by_keyboard() {
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    // Called before each check of an action's enabled state, so the state reflects the ticks and
    // texts just entered.
    frame->update_commands();
    QVERIFY(action(command_id::replace_all)->isEnabled());
    press(Qt::Key_F9);
    QCOMPARE(disk.read(QStringLiteral("docs/a.txt")), QByteArray("hue one\n"));
    QCOMPARE(disk.read(QStringLiteral("docs/notes/b.txt")), QByteArray("a colour and a colour\n"));  // not ticked
    QCOMPARE(disk.read(QStringLiteral("docs/c.log")), QByteArray("colour\n"));                      // not included
    // The "-00" copy is the undo backup; the undo below must remove it again.
    QVERIFY(disk.exists(QStringLiteral("docs/a.txt-00")));
    const QString report = log()->text_field().toPlainText();
    QVERIFY(report.contains(QStringLiteral("=== BEGIN REPLACE COMMAND ===")));
    QVERIFY(report.contains(disk.path(QStringLiteral("docs/a.txt"))));
    // The ticked folder becomes the first entry of the recent folder list.
    QCOMPARE(qt(recent_folder_list().entries().front()), disk.path(QStringLiteral("docs")));

    frame->update_commands();
    // Straight after a run only Undo is on; Redo is on only after an undo.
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
    // With automatic subfolders on, ticking docs also reaches docs/notes, and both matches on
    // b.txt's one line are replaced.
    form()->option_box(FormReplace::auto_subfolders)->click();
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F9);
    QCOMPARE(disk.read(QStringLiteral("docs/notes/b.txt")), QByteArray("a hue and a hue\n"));
  }

  // "Automatic" and its fallback chosen from the keyboard: each file is read and written in
  // its own encoding, the log names the encodings, and a binary file is left alone.
  void automatic_encoding_from_the_keyboard() {
    // The explicit length of 14 keeps the zero bytes of the seven UTF-16 code units, which a
    // constructor from a plain C string would stop at.
    const std::string utf16 = std::string("\xff\xfe", 2) + std::string("c\0o\0l\0o\0u\0r\0\n\0", 14);
    disk.file(QStringLiteral("docs/u16.txt"), QByteArray::fromStdString(utf16));
    disk.file(QStringLiteral("docs/euro.txt"), "5 \xa4 colour\n");  // iso-8859-15, not UTF-8
    // The length of 10 keeps the zero bytes; this file is expected to be reported as binary and
    // left byte for byte as it was.
    disk.file(QStringLiteral("docs/bin.txt"), QByteArray("colour\0\0\0\x01", 10));
    press(Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->encoding_combo());
    // Home picks the first entry, which must be Automatic, and only that choice enables the
    // fallback combo.
    press(Qt::Key_Home);
    QCOMPARE(form()->encoding_combo()->currentText(), QStringLiteral("Automatic"));
    QVERIFY(form()->fallback_combo()->isEnabled());
    press(Qt::Key_K, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->fallback_combo());
    type(QStringLiteral("iso-8859-15"));
    QCOMPARE(form()->fallback_combo()->currentText(), QStringLiteral("iso-8859-15"));
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F9);

    QCOMPARE(disk.read(QStringLiteral("docs/a.txt")), QByteArray("hue one\n"));
    // The two leading bytes are kept and "hue\n" is written back as four two-byte units, 2 + 8 =
    // 10 bytes.
    QCOMPARE(disk.read(QStringLiteral("docs/u16.txt")), QByteArray("\xff\xfeh\0u\0e\0\n\0", 10));
    QCOMPARE(disk.read(QStringLiteral("docs/euro.txt")), QByteArray("5 \xa4 hue\n"));
    QCOMPARE(disk.read(QStringLiteral("docs/bin.txt")), QByteArray("colour\0\0\0\x01", 10));
    const QString report = log()->text_field().toPlainText();
    QVERIFY(report.contains(QStringLiteral("Character Encoding:  Automatic (else iso-8859-15)\n")));
    for (const QString& line : {QStringLiteral("docs/a.txt: 1 replacements made"),
                               QStringLiteral("docs/u16.txt (UTF-16LE): 1 replacements made"),
                               QStringLiteral("docs/euro.txt (iso-8859-15): 1 replacements made"),
                               QStringLiteral("docs/bin.txt: binary, left as it is")})
      QVERIFY2(report.contains(disk.path(line)), qPrintable(line));
    // Four .txt files sit directly in docs while c.log is filtered out, and the expected count of
    // 3 leaves out bin.txt, the one reported as binary.
    QVERIFY(report.contains(QStringLiteral("Number of files searched: 3\n")));
    // The chosen encoding and fallback are kept in the settings after the run.
    QCOMPARE(qt(settings().encoding), QStringLiteral("Automatic"));
    QCOMPARE(qt(settings().fallback_encoding), QStringLiteral("iso-8859-15"));
  }

  // Esc while many files are worked through stops the run after the current file; meanwhile
  // the menus show Cancel on and Replace All off.
  void escape_cancels_a_long_run() {
    disk.folder(QStringLiteral("many"));
    // Four hundred files make the run long enough for the timer below to catch it partway through.
    for (int index = 0; index < 400; ++index) disk.file(QStringLiteral("many/f%1.txt").arg(index), "colour\n");
    press(Qt::Key_F5);  // the new folder appears once the tree is refreshed
    tick(QStringLiteral("many"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    bool cancel_was_on = false;
    bool replace_was_off = false;
    bool pressed = false;
    QTimer escape;
    // The timer fires each time the event loop turns, which happens inside the run because
    // press(F9) returns only once the command has ended.
    connect(&escape, &QTimer::timeout, [&] {
      // Esc goes out once, only while the run is busy and once the log names a file starting with
      // f1, so that at least one file has already been done.
      if (pressed || !frame->run_context().IsBusy() || !log()->text_field().toPlainText().contains(QStringLiteral("f1"))) return;
      frame->update_commands();
      cancel_was_on = action(command_id::cancel)->isEnabled();
      replace_was_off = !action(command_id::replace_all)->isEnabled();
      pressed = true;
      press(Qt::Key_Escape);
    });
    // An interval of zero makes the timer fire on every pass of the loop rather than after a
    // delay.
    escape.start(0);
    press(Qt::Key_F9);
    escape.stop();
    QVERIFY(pressed && cancel_was_on && replace_was_off);
    int changed = 0;
    // Each comparison adds 1 when a file was rewritten.
    for (int index = 0; index < 400; ++index) changed += disk.read(QStringLiteral("many/f%1.txt").arg(index)) == "hue\n";
    // A count strictly between 0 and 400 shows the run stopped partway and kept the files it had
    // already finished.
    QVERIFY2(changed > 0 && changed < 400, qPrintable(QString::number(changed)));
    frame->update_commands();
    // Once the run is over, Cancel is off and Replace All is on again.
    QVERIFY(!action(command_id::cancel)->isEnabled() && action(command_id::replace_all)->isEnabled());
  }

  // Inside one slow file (an alternative that scans to the end of the text between two line
  // ends: about ten seconds here) the window still draws, drops a click and typing, and
  // stops the file at Esc, at a click on Cancel, or at a close, which then closes the window
  // once the command has stopped. What the user does comes from another thread, as posted
  // events, when the command has its temporary file open and the window has drawn itself.
  void stops_inside_a_slow_file_data() {
    // Each row names one way of stopping the slow file: Esc, the toolbar Cancel button, or closing
    // the window.
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("close") << "close";
  }
  void stops_inside_a_slow_file() {
    using namespace std::chrono;
    QFETCH(QString, how);
    disk.folder(QStringLiteral("slow"));
    // Short lines: a slow (sanitizer) build still meets the cancel often.
    const QByteArray slow = QByteArray(QByteArray(7, 'a') + '\n').repeated(8192);
    disk.file(QStringLiteral("slow/a.txt"), slow);
    disk.file(QStringLiteral("slow/b.txt"), "y\n");
    press(Qt::Key_F5);
    tick(QStringLiteral("slow"));
    form()->option_box(FormReplace::regex)->click();
    enter_texts(QStringLiteral("\\n|[^x]*y"), QStringLiteral("R"));
    // Kept so the check at the end can show that the typed z never reached the field.
    const QString search = form()->search_field()->toPlainText();

    QWidget* field = form()->search_field();
    QCheckBox* box = form()->option_box(FormReplace::whole_words);
    // The button and its positions are found before the run, because posted mouse events need both
    // a local and a global point.
    auto* cancel_button = qobject_cast<QToolButton*>(frame->standard_bar()->widgetForAction(action(command_id::cancel)));
    QVERIFY(cancel_button != nullptr);
    QWindow* window = frame->windowHandle();
    const QPoint button_centre = cancel_button->rect().center();
    const QPoint button_global = cancel_button->mapToGlobal(button_centre);
    const QPoint box_centre = box->rect().center();
    const QPoint box_global = box->mapToGlobal(box_centre);
    // The trailing slash makes the prefix test below match only files inside slow.
    const std::string folder = disk.path(QStringLiteral("slow")).toStdString() + "/";

    // Paint events met while the file is in progress.
    std::atomic<bool> in_file{false};
    std::atomic<int> paints{0};
    // Installed on the whole application, the filter counts paints only while in_file is set and
    // returns false so every event is still delivered; both values are atomic because the user
    // thread writes in_file and reads paints.
    struct PaintCounter : QObject {
      std::atomic<bool>* in_file;
      std::atomic<int>* paints;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && *in_file) ++*paints;
        return false;
      }
    } counter;
    counter.in_file = &in_file;
    counter.paints = &paints;
    qApp->installEventFilter(&counter);

    // Looks through the process's open descriptors for one whose link target lies in slow and is
    // marked "(deleted)", meaning an open file that has already been unlinked; the error_code
    // overloads keep descriptors that vanish during the scan from throwing.
    const auto temporary_file_open = [&folder] {
      std::error_code error;
      for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.rfind(folder, 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
      }
      return false;
    };
    // Polls every 5 ms for up to 30 seconds and gives false on timeout, which makes the user
    // thread give up and the check of acted fail.
    const auto wait_for = [](const auto& condition) {
      const auto deadline = steady_clock::now() + seconds(30);
      while (!condition()) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
      }
      return true;
    };
    std::atomic<bool> acted{false};
    steady_clock::time_point acted_at;
    // The thread never touches widgets itself; it only posts events and queued calls, which the
    // GUI thread handles inside its own loop while the command runs.
    std::thread user([&] {
      if (!wait_for(temporary_file_open)) return;
      in_file = true;
      // The queued update asks for a repaint so that a paint can be counted while the file is in
      // progress.
      QMetaObject::invokeMethod(frame.get(), [this] { frame->update(); }, Qt::QueuedConnection);
      // The typed z and the click on whole words are posted first, and the checks at the end
      // expect both to have been dropped.
      QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z"));
      QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z"));
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(box, new QMouseEvent(type, box_centre, box_global, Qt::LeftButton,
                                                         type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                         Qt::NoModifier));
      // The stopping action waits for a paint so that it comes only after the window has drawn
      // itself.
      if (!wait_for([&] { return paints > 0; })) return;
      acted_at = steady_clock::now();
      // acted_at is written before acted, and the main thread reads acted_at only after join,
      // which orders the two.
      acted = true;
      if (how == QLatin1String("esc")) {
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
      } else if (how == QLatin1String("button")) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
          QCoreApplication::postEvent(
              cancel_button, new QMouseEvent(type, button_centre, button_global, Qt::LeftButton,
                                             type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                             Qt::NoModifier));
      } else {
        QCoreApplication::postEvent(window, new QCloseEvent);
      }
    });
    // Returns only once the command has stopped, which fixes ended_at.
    press(Qt::Key_F9);
    const auto ended_at = steady_clock::now();
    // Paints after the run are no longer counted.
    in_file = false;
    user.join();
    qApp->removeEventFilter(&counter);

    QVERIFY(acted);
    // Measured from the posted action to the end of the command; under 1000 ms shows the stop was
    // seen inside the roughly ten-second file and not at its end.
    const auto answer = duration_cast<milliseconds>(ended_at - acted_at);
    qInfo("%s stopped the file after %lld ms", qPrintable(how), static_cast<long long>(answer.count()));
    QVERIFY2(answer < milliseconds(1000), qPrintable(QString::number(answer.count())));
    QVERIFY(paints > 0);
    QCOMPARE(disk.read(QStringLiteral("slow/a.txt")), slow);
    QCOMPARE(disk.read(QStringLiteral("slow/b.txt")), QByteArray("y\n"));
    // With hidden entries listed too, only the two original files remain, so no temporary file is
    // left behind.
    QCOMPARE(QDir(disk.path(QStringLiteral("slow"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"a.txt", "b.txt"}));
    QVERIFY(!temporary_file_open());
    QCOMPARE(form()->search_field()->toPlainText(), search);  // the typing was dropped
    QVERIFY(!box->isChecked());                               // and so was the click
    // The log must end by naming a.txt as interrupted and unchanged, then 2 files searched, 0
    // modified and 0 changes.
    const QString ending = disk.path(QStringLiteral("slow/a.txt")) +
                           ": interrupted, left unchanged\n\nCommand interrupted!\nNumber of files searched: 2\n"
                           "Number of files modified: 0\nTotal changes made: 0\n=== END REPLACE COMMAND ===";
    const QString report = log()->text_field().toPlainText();
    QVERIFY2(report.trimmed().endsWith(ending), qPrintable(report.right(400)));
    if (how == QLatin1String("close")) {
      // QTRY_VERIFY polls, because the window closes only after the command has stopped.
      QTRY_VERIFY(!frame->isVisible());
    } else {
      QVERIFY(frame->isVisible());
      frame->update_commands();
      QVERIFY(action(command_id::replace_all)->isEnabled() && !action(command_id::cancel)->isEnabled());
    }
  }

  // After a Replace All, moving to another folder asks about the backups.
  void folder_change_prompt_after_replace_all_data() {
    // Each row gives the reply to the prompt, the folder expected to be current afterwards and
    // whether a.txt's backup is still there: Yes deletes and moves, No keeps and moves, Cancel
    // keeps and stays in docs.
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
    // answers is given the button to reply with, and its asked list records every prompt that
    // appears while it lives.
    Answers answers({static_cast<QMessageBox::StandardButton>(answer)});
    tree()->select_path(disk.wide(QStringLiteral("other")), false);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("Would you like to delete all backup files used for undo?"));
    QCOMPARE(qt(tree()->current_path()), disk.path(current));
    QCOMPARE(disk.exists(QStringLiteral("docs/a.txt-00")), backup_kept);
    // No is not asked again until a later command makes backups.
    if (answer == QMessageBox::No) {
      // Moving back to docs after a No must not raise the prompt a second time.
      tree()->select_path(disk.wide(QStringLiteral("docs")), false);
      QCOMPARE(answers.asked.size(), std::size_t{1});
    }
  }

  void validation_and_no_files_from_the_window() {
    tick(QStringLiteral("docs"));
    form()->option_box(FormReplace::regex)->click();
    // With the regex option on, the unbalanced parenthesis makes the search invalid, so F9 has to
    // stop at a prompt.
    enter_texts(QStringLiteral("col(our"), QString());
    {
      // The inner scope ends this answers object before the second one is made, so the two never
      // exist at once.
      Answers answers;
      press(Qt::Key_F9);
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QCOMPARE(answers.asked[0].caption, QStringLiteral("Please correct the regular expression"));
      // After the regex prompt, focus goes back to the search field.
      QCOMPARE(QApplication::focusWidget(), form()->search_field());
    }
    form()->search_field()->setPlainText(QStringLiteral("colour"));
    // None of the files in docs match *.md, so the run has no files to work on.
    form()->include_combo()->setEditText(QStringLiteral("*.md"));
    Answers answers;
    press(Qt::Key_F9);
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("No files matched *.md"));
    // Focus may sit on the combo itself or on a child widget inside it.
    QVERIFY(form()->include_combo()->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == form()->include_combo());
  }
};

// Hands the fixture and the command-line arguments to run_in_own_home, whose result becomes the
// exit status.
int main(int argc, char** argv) { return corvasta::test::run_in_own_home<ReplaceWindowTest>(argc, argv); }

#include "replace_window_test.moc"
