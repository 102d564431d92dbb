// The Preview page in the main window, driven as a user drives it: F8 lists every file
// that Replace All would change with its count (and a red row for a file that fails) and
// writes nothing; ticks choose what Replace ticked replaces in one undoable run; a file
// edited after the preview is refused; a change of the run greys the page; Esc stops a
// preview; and all of it works from the keyboard alone. Under the Automatic encoding, over
// files in many encodings (tests/support/mixed_encodings.py), the rows name each file's
// encoding and Replace ticked writes each file back in its own.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <map>
#include <thread>
#include <utility>

#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/editable_combo.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/preview_page.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"
#include "main_window_driver.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;

class PreviewWindowTest : public QObject, corvasta::test::MainWindowDriver {
  Q_OBJECT

 private:
  PreviewPage* page() const { return frame->findChild<PreviewPage*>(); }
  QTreeWidget* list() const { return page()->file_list(); }
  // The rows as "path: count" (a red row as its text).
  QStringList rows() const {
    QStringList shown;
    for (int row = 0; row < list()->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = list()->topLevelItem(row);
      shown << (item->text(1).isEmpty() ? item->text(0) : item->text(0) + QStringLiteral(": ") + item->text(1));
    }
    return shown;
  }
  // The row of a file that would change; encoding: the one its row names, if any.
  QTreeWidgetItem* row_of(const QString& relative, const QString& encoding = {}) const {
    const QString shown =
        encoding.isEmpty() ? disk.path(relative) : disk.path(relative) + QStringLiteral(" (%1)").arg(encoding);
    for (int row = 0; row < list()->topLevelItemCount(); ++row)
      if (list()->topLevelItem(row)->text(0) == shown) return list()->topLevelItem(row);
    return nullptr;
  }
  // Every file under the tree with its bytes, hidden backups left out.
  std::map<QString, QByteArray> contents() const {
    std::map<QString, QByteArray> files;
    for (const char* name : {"docs/a.txt", "docs/b.txt", "docs/c.txt", "docs/d.txt", "docs/bad.txt"})
      files[QString::fromLatin1(name)] = disk.read(QString::fromLatin1(name));
    return files;
  }
  QStringList backups() const {
    return QDir(disk.path(QStringLiteral("docs"))).entryList({QStringLiteral("*-0*")}, QDir::Files | QDir::Hidden);
  }

  // The mixed encodings fixture, made once: runs.tsv, tree/RUN, expected/RUN, expected.tsv.
  QTemporaryDir fixture;
  struct Run {
    QString name, fallback, search, replacement;
  };
  struct Expected {
    QString file, encoding;
    int count;
    QString outcome;  // changed, unchanged, binary or failed
  };
  QList<QStringList> fixture_table(const QString& name) const {
    QFile tsv(fixture.filePath(name));
    QList<QStringList> lines;
    if (tsv.open(QIODevice::ReadOnly))
      for (const QString& line : QString::fromUtf8(tsv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.split(QLatin1Char('\t'));
    return lines;
  }
  QList<Run> fixture_runs() const {
    QList<Run> runs;
    for (const QStringList& fields : fixture_table(QStringLiteral("runs.tsv")))
      if (fields.size() == 4) runs << Run{fields[0], fields[1], fields[2], fields[3]};
    return runs;
  }
  Run fixture_run(const QString& name) const {
    for (const Run& run : fixture_runs())
      if (run.name == name) return run;
    return {};
  }
  QList<Expected> expected_files(const QString& run) const {
    QList<Expected> files;
    for (const QStringList& fields : fixture_table(QStringLiteral("expected.tsv")))
      if (fields.size() == 5 && fields[0] == run) files << Expected{fields[1], fields[2], fields[3].toInt(), fields[4]};
    return files;
  }
  QByteArray fixture_bytes(const QString& relative) const {
    QFile file(fixture.filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The run's files copied into the tree as RUN/, Automatic with the run's fallback chosen in
  // the Replace page's lists, the folder ticked, every file included, match case on and the
  // texts typed.
  void set_up_run(const Run& run) {
    disk.folder(run.name);
    const QDir from(fixture.filePath(QStringLiteral("tree/") + run.name));
    for (const QString& name : from.entryList(QDir::Files | QDir::Hidden))
      QVERIFY(QFile::copy(from.filePath(name), disk.path(run.name + QLatin1Char('/') + name)));
    press(Qt::Key_F5);
    for (auto [combo, text] : {std::pair{form()->encoding_combo(), QStringLiteral("Automatic")},
                               std::pair{form()->fallback_combo(), run.fallback}}) {
      const int index = combo->findText(text);
      QVERIFY2(index >= 0, qPrintable(text));
      combo->setCurrentIndex(index);
      emit combo->activated(index);
    }
    QVERIFY(form()->fallback_combo()->isEnabled());
    QCOMPARE(qt(settings().encoding), QStringLiteral("Automatic"));
    QCOMPARE(qt(settings().fallback_encoding), run.fallback);
    tick(run.name);
    form()->include_combo()->setEditText(QStringLiteral("*"));
    form()->option_box(FormReplace::match_case)->setChecked(true);
    press(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->search_field());
    type_any(run.search);
    press(Qt::Key_R, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->replace_field());
    type_any(run.replacement);
  }
  // Types text beyond ASCII too: each other character comes as a key that carries it, as a
  // keyboard layout or an input method sends it.
  void type_any(const QString& text) {
    for (const QChar character : text) {
      if (character.unicode() < 0x80)
        QTest::keyClick(QApplication::focusWidget(), character.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
    }
  }
  // The rows as "path (ENCODING)<TAB>count", a red row as "failed<TAB>path" when its text is
  // the path of a file the fixture expects to fail, then its message.
  QStringList automatic_rows(const QString& run, const QList<Expected>& files) const {
    QStringList shown;
    for (int row = 0; row < list()->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = list()->topLevelItem(row);
      QString line = QStringLiteral("unexpected row: ") + item->text(0) + QLatin1Char('\t') + item->text(1);
      if (item->flags() & Qt::ItemIsUserCheckable) {
        line = item->text(0) + QLatin1Char('\t') + item->text(1);
      } else {
        for (const Expected& file : files)
          if (file.outcome == QLatin1String("failed") && item->text(1).isEmpty() &&
              item->text(0).startsWith(disk.path(run + QLatin1Char('/') + file.file) + QStringLiteral(": ")) &&
              item->text(0).size() > disk.path(run + QLatin1Char('/') + file.file).size() + 2)
            line = QStringLiteral("failed\t") + disk.path(run + QLatin1Char('/') + file.file);
      }
      shown << line;
    }
    shown.sort();
    return shown;
  }
  QStringList expected_rows(const QString& run, const QList<Expected>& files) const {
    QStringList rows;
    for (const Expected& file : files) {
      const QString path = disk.path(run + QLatin1Char('/') + file.file);
      if (file.outcome == QLatin1String("changed"))
        rows << (file.encoding == QLatin1String("UTF-8") ? path : path + QStringLiteral(" (%1)").arg(file.encoding)) +
                    QLatin1Char('\t') + QString::number(file.count);
      else if (file.outcome == QLatin1String("failed"))
        rows << QStringLiteral("failed\t") + path;
    }
    rows.sort();
    return rows;
  }

 private slots:
  void initTestCase() {
    QVERIFY(fixture.isValid());
    QProcess script;
    script.start(QStringLiteral("python3"),
                 {QStringLiteral(CORVASTA_TEST_SOURCE_DIR "/tests/support/mixed_encodings.py"), fixture.path()});
    QVERIFY2(script.waitForFinished(-1) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
             qPrintable(script.errorString() + QString::fromUtf8(script.readAllStandardError())));
    QVERIFY(!fixture_runs().isEmpty());
  }

  void init() {
    reset_settings();
    disk.folder(QStringLiteral("docs"));
    disk.folder(QStringLiteral("other"));
    disk.file(QStringLiteral("docs/a.txt"), "colour one\ncolour two\nno\ncolour three\n");
    disk.file(QStringLiteral("docs/b.txt"), "a colour and a colour\n");
    disk.file(QStringLiteral("docs/c.txt"), "nothing here\n");
    disk.file(QStringLiteral("docs/d.txt"), "colour\n");
    disk.file(QStringLiteral("docs/bad.txt"), "colour \xff\n");
    open_window();
    frame->resize(1000, 700);  // room for the whole Preview page
  }

  void cleanup() { close_window(); }

  // The rows are exactly the files and counts that Replace All then reports, in its order,
  // with a red row for the file it cannot decode; the preview itself writes nothing.
  void preview_lists_what_replace_all_reports() {
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    const auto before = contents();
    frame->update_commands();
    QVERIFY(action(command_id::preview)->isEnabled());
    QVERIFY(!action(command_id::replace_ticked)->isEnabled());
    press(Qt::Key_F8);
    QCOMPARE(page()->state(), PreviewPage::State::ready);
    QCOMPARE(contents(), before);
    QVERIFY(backups().isEmpty());
    QVERIFY(log()->text_field().toPlainText().isEmpty());
    QStringList good = rows().filter(QRegularExpression(QStringLiteral(": \\d+$")));
    QCOMPARE(good.size(), 3);
    const QStringList failed = rows().filter(QStringLiteral("bad.txt"));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(row_of(QStringLiteral("docs/bad.txt")), nullptr);  // its row names the failure too
    QVERIFY(failed[0].startsWith(disk.path(QStringLiteral("docs/bad.txt")) + QStringLiteral(": ")));
    QCOMPARE(list()->topLevelItem(int(rows().indexOf(failed[0])))->foreground(0).color(), QColor(0xc6, 0x28, 0x28));
    QVERIFY(page()->status_label()->text().startsWith(QStringLiteral("3 files would change, 6 replacements")));
    frame->update_commands();
    QVERIFY(action(command_id::replace_ticked)->isEnabled() && page()->replace_button()->isEnabled());

    press(Qt::Key_F9);
    QStringList reported;
    const QRegularExpression made(QStringLiteral("^(.*): (\\d+) replacements made$"));
    for (const QString& line : log()->text_field().toPlainText().split(QLatin1Char('\n')))
      if (const auto match = made.match(line); match.hasMatch() && match.captured(2) != QLatin1String("0"))
        reported << match.captured(1) + QStringLiteral(": ") + match.captured(2);
    QCOMPARE(good, reported);
  }

  // Unticking one file and two changes of another: Replace ticked leaves exactly those
  // bytes, makes every other file what a full run makes of it, and Undo restores all.
  void replace_ticked_leaves_the_unticked_changes() {
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    const auto original = contents();
    press(Qt::Key_F9);
    const auto full_run = contents();
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(contents(), original);

    press(Qt::Key_F8);
    row_of(QStringLiteral("docs/b.txt"))->setCheckState(0, Qt::Unchecked);
    QTreeWidgetItem* a = row_of(QStringLiteral("docs/a.txt"));
    list()->setCurrentItem(a);
    QCOMPARE(a->childCount(), 3);
    QVERIFY(page()->changes_view()->toPlainText().contains(QStringLiteral("colour two")));
    a->child(0)->setCheckState(0, Qt::Unchecked);
    a->child(2)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(a->checkState(0), Qt::PartiallyChecked);
    QVERIFY(page()->changes_view()->toPlainText().contains(QStringLiteral("Line 4: left as it is")));
    frame->update_commands();
    QVERIFY(page()->replace_button()->isEnabled());
    QCoreApplication::processEvents();  // the page laid out, as the user sees it
    QTest::mouseClick(page()->replace_button(), Qt::LeftButton);

    QVERIFY2(disk.read(QStringLiteral("docs/a.txt")) == QByteArray("colour one\nhue two\nno\ncolour three\n"),
             qPrintable(log()->text_field().toPlainText().right(700) + page()->status_label()->text()));
    QCOMPARE(disk.read(QStringLiteral("docs/b.txt")), original.at(QStringLiteral("docs/b.txt")));
    for (const char* same : {"docs/c.txt", "docs/d.txt", "docs/bad.txt"})
      QCOMPARE(disk.read(QString::fromLatin1(same)), full_run.at(QString::fromLatin1(same)));
    const QString report = log()->text_field().toPlainText();
    QVERIFY(report.contains(disk.path(QStringLiteral("docs/a.txt")) + QStringLiteral(": 1 replacements made")));
    QVERIFY(!report.section(QStringLiteral("=== BEGIN REPLACE COMMAND ==="), -1).contains(QStringLiteral("b.txt")));
    QCOMPARE(page()->state(), PreviewPage::State::replaced);
    frame->update_commands();
    QVERIFY(!action(command_id::replace_ticked)->isEnabled());

    QCOMPARE(undo_store().undo_count(), std::size_t{1});
    press(Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(contents(), original);
    QVERIFY(backups().isEmpty());
  }

  // A file edited after the preview keeps the edit, with its red line; the rest go ahead.
  void file_edited_after_the_preview_is_refused() {
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F8);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    disk.file(QStringLiteral("docs/d.txt"), "colour, edited\n");
    list()->setCurrentItem(row_of(QStringLiteral("docs/d.txt")));
    QVERIFY(page()->changes_view()->toPlainText().contains(QStringLiteral("changed on disk since the preview")));
    frame->execute(command_id::replace_ticked);
    QCOMPARE(disk.read(QStringLiteral("docs/d.txt")), QByteArray("colour, edited\n"));
    QCOMPARE(disk.read(QStringLiteral("docs/b.txt")), QByteArray("a hue and a hue\n"));
    const QString line = disk.path(QStringLiteral("docs/d.txt")) + QStringLiteral(": changed on disk since the preview; left as it is");
    QVERIFY(log()->text_field().toPlainText().contains(line));
    QTextCursor found = log()->text_field().document()->find(QStringLiteral("changed on disk since the preview"));
    QCOMPARE(found.charFormat().foreground().color(), LogPage::colour(log_error));
  }

  // Each change of the run greys the page, says that it is out of date and which key
  // refreshes it, and turns Replace ticked off; F8 brings it back.
  void a_changed_run_makes_the_preview_out_of_date_data() {
    QTest::addColumn<QString>("change");
    for (const char* change : {"search", "replacement", "include", "exclude", "encoding", "option box", "options", "folders"})
      QTest::newRow(change) << QString::fromLatin1(change);
  }
  void a_changed_run_makes_the_preview_out_of_date() {
    QFETCH(QString, change);
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F8);
    QCOMPARE(page()->state(), PreviewPage::State::ready);
    page()->check_out_of_date();
    QCOMPARE(page()->state(), PreviewPage::State::ready);
    if (change == QLatin1String("search")) {
      form()->search_field()->setPlainText(QStringLiteral("color"));
    } else if (change == QLatin1String("replacement")) {
      form()->replace_field()->setPlainText(QStringLiteral("tint"));
    } else if (change == QLatin1String("include")) {
      form()->include_combo()->setEditText(QStringLiteral("*.md"));
    } else if (change == QLatin1String("exclude")) {
      form()->exclude_combo()->setEditText(QStringLiteral("b*"));
    } else if (change == QLatin1String("encoding")) {
      QComboBox* encodings = form()->encoding_combo();
      encodings->setCurrentIndex(encodings->findText(QStringLiteral("ISO-8859-1")));
    } else if (change == QLatin1String("option box")) {
      form()->option_box(FormReplace::whole_words)->click();
    } else if (change == QLatin1String("options")) {
      settings().flags ^= option_bit::quiet_unchanged;
    } else {
      tick(QStringLiteral("other"));
    }
    QTRY_COMPARE(page()->state(), PreviewPage::State::out_of_date);
    QVERIFY(page()->status_label()->text().contains(QStringLiteral("out of date")));
    QVERIFY(page()->status_label()->text().contains(QStringLiteral("F8")));
    QVERIFY(list()->palette().color(QPalette::Text) != QApplication::palette(list()).color(QPalette::Text));
    frame->update_commands();
    QVERIFY(!action(command_id::replace_ticked)->isEnabled());
    QVERIFY(!page()->replace_button()->isEnabled());
    const auto before = contents();
    frame->execute(command_id::replace_ticked);
    QCOMPARE(contents(), before);
    if (change != QLatin1String("include")) {
      press(Qt::Key_F8);
      QCOMPARE(page()->state(), PreviewPage::State::ready);
    }
  }

  // Esc stops a preview between files: rows came in while it ran, the page says it was
  // interrupted, nothing was written and Replace ticked stays off.
  void escape_stops_a_preview() {
    constexpr int files = 2000;
    const auto name = [](int index) { return QStringLiteral("many/f%1.txt").arg(index, 4, 10, QLatin1Char('0')); };
    // Enough text that the preview takes a good part of a second.
    disk.folder(QStringLiteral("many"));
    const QByteArray text = QByteArray("colour\n") + QByteArray(16384, '.');
    for (int index = 0; index < files; ++index) disk.file(name(index), text);
    press(Qt::Key_F5);
    tick(QStringLiteral("many"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    int rows_while_running = 0;
    bool pressed = false;
    QTimer escape;
    connect(&escape, &QTimer::timeout, [&] {
      if (pressed || !frame->run_context().IsBusy() || list()->topLevelItemCount() < 5) return;
      rows_while_running = list()->topLevelItemCount();
      frame->update_commands();
      QVERIFY(action(command_id::cancel)->isEnabled() && !action(command_id::preview)->isEnabled());
      pressed = true;
      press(Qt::Key_Escape);
    });
    escape.start(0);
    press(Qt::Key_F8);
    escape.stop();
    QVERIFY(pressed && rows_while_running >= 5);
    QCOMPARE(page()->state(), PreviewPage::State::interrupted);
    QVERIFY(list()->topLevelItemCount() < files);
    QVERIFY(page()->status_label()->text().startsWith(QStringLiteral("Preview interrupted")));
    for (int index = 0; index < files; ++index) QCOMPARE(disk.read(name(index)), text);
    frame->update_commands();
    QVERIFY(!action(command_id::replace_ticked)->isEnabled() && action(command_id::preview)->isEnabled());
  }

  // Keyboard alone: F8, Ctrl+7 and F6 reach the list, Space ticks, Enter opens a file's
  // changes, the arrows walk them, Tab and Space press Replace ticked.
  void keyboard_only() {
    tick(QStringLiteral("docs"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F8);
    press(Qt::Key_1, Qt::ControlModifier);
    QVERIFY(form()->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_F6);  // the upper pane, then the lower one with the Preview page in front
    QCOMPARE(QApplication::focusWidget(), list());
    press(Qt::Key_0, Qt::ControlModifier);
    press(Qt::Key_7, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), list());

    QTreeWidgetItem* a = row_of(QStringLiteral("docs/a.txt"));
    QTreeWidgetItem* b = row_of(QStringLiteral("docs/b.txt"));
    QTreeWidgetItem* d = row_of(QStringLiteral("docs/d.txt"));
    QVERIFY2(a && b && d, qPrintable(rows().join(QLatin1Char('\n')) + page()->status_label()->text()));
    QCOMPARE(list()->currentItem(), list()->topLevelItem(0));
    while (list()->currentItem() != d) press(Qt::Key_Down);
    press(Qt::Key_Space);
    QCOMPARE(d->checkState(0), Qt::Unchecked);
    while (list()->currentItem() != a) press(Qt::Key_Up);
    press(Qt::Key_Return);
    QVERIFY(a->isExpanded());
    QCOMPARE(list()->currentItem(), a->child(0));
    press(Qt::Key_Down);
    QCOMPARE(list()->currentItem(), a->child(1));
    QVERIFY(page()->changes_view()->textCursor().block().text().startsWith(QStringLiteral("Line 2")));
    press(Qt::Key_Space);
    QCOMPARE(a->child(1)->checkState(0), Qt::Unchecked);
    press(Qt::Key_Down);
    QCOMPARE(list()->currentItem(), a->child(2));
    QVERIFY(page()->changes_view()->textCursor().block().text().startsWith(QStringLiteral("Line 4")));

    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page()->replace_button());
    press(Qt::Key_Space);
    QCOMPARE(disk.read(QStringLiteral("docs/a.txt")), QByteArray("hue one\ncolour two\nno\nhue three\n"));
    QCOMPARE(disk.read(QStringLiteral("docs/d.txt")), QByteArray("colour\n"));
    QCOMPARE(disk.read(QStringLiteral("docs/b.txt")), QByteArray("a hue and a hue\n"));
  }

  // A file far larger than the Test page takes shows its changed stretches only, read
  // again from disk.
  void a_large_file_shows_its_changed_stretches() {
    disk.folder(QStringLiteral("large"));
    QByteArray text;
    for (int line = 1; line <= 40000; ++line) text += QByteArray("line ") + QByteArray::number(line) + " of filler\n";
    text.replace("line 7 of", "line 7 colour of");
    text.replace("line 39999 of", "line 39999 colour of");
    QVERIFY(text.size() > 3 * 256 * 1024);
    disk.file(QStringLiteral("large/big.txt"), text);
    press(Qt::Key_F5);
    tick(QStringLiteral("large"));
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F8);
    QCOMPARE(rows(), QStringList{disk.path(QStringLiteral("large/big.txt")) + QStringLiteral(": 2")});
    list()->setCurrentItem(list()->topLevelItem(0));
    const QString shown = page()->changes_view()->toPlainText();
    for (const char* part : {"Line 7", "- ", "line 7 colour of filler", "line 7 hue of filler", "line 9 of filler",
                             "Line 39999", "line 39999 hue of filler", "line 40000 of filler"})
      QVERIFY2(shown.contains(QString::fromLatin1(part)), part);
    QVERIFY(!shown.contains(QStringLiteral("line 20000 ")));
    QVERIFY(shown.size() < 2000);
  }

  // Automatic, for each run of the fixture: the preview lists exactly the files that change,
  // with their counts and, after the path, each encoding that is not UTF-8, and a red row for
  // a file whose encoding cannot hold the replacement; binary and unchanged files have no
  // row. Replace ticked with everything ticked makes each file the bytes Python's codecs
  // expect, and leaves the failed, binary and unchanged files as they were; Undo restores all.
  void automatic_encoding_preview_and_replace_ticked_data() {
    QTest::addColumn<QString>("name");
    for (const Run& run : fixture_runs()) QTest::newRow(qPrintable(run.name)) << run.name;
  }
  void automatic_encoding_preview_and_replace_ticked() {
    QFETCH(QString, name);
    const Run run = fixture_run(name);
    const QList<Expected> files = expected_files(name);
    QVERIFY(!files.isEmpty());
    set_up_run(run);
    if (QTest::currentTestFailed()) return;
    const auto file_path = [&](const Expected& file) { return name + QLatin1Char('/') + file.file; };
    const auto tree_bytes = [&](const Expected& file) {
      return fixture_bytes(QStringLiteral("tree/") + file_path(file));
    };
    Answers answers;

    press(Qt::Key_F8);
    QTRY_COMPARE(page()->state(), PreviewPage::State::ready);
    QCOMPARE(automatic_rows(name, files), expected_rows(name, files));
    for (const Expected& file : files) QVERIFY2(disk.read(file_path(file)) == tree_bytes(file), qPrintable(file.file));
    qsizetype changed = 0, changes = 0, failed = 0;
    for (const Expected& file : files) {
      if (file.outcome == QLatin1String("changed")) ++changed, changes += file.count;
      if (file.outcome == QLatin1String("failed")) ++failed;
    }
    const QString status = page()->status_label()->text();
    QVERIFY2(status.startsWith(QStringLiteral("%1 %2 would change, %3 %4 in all")
                                   .arg(changed)
                                   .arg(changed == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                                   .arg(changes)
                                   .arg(changes == 1 ? QStringLiteral("replacement") : QStringLiteral("replacements"))),
             qPrintable(status));
    QCOMPARE(status.contains(QStringLiteral("could not be searched")), failed != 0);

    frame->update_commands();
    QVERIFY(page()->replace_button()->isEnabled());
    page()->replace_button()->click();
    QTRY_COMPARE(page()->state(), PreviewPage::State::replaced);
    for (const Expected& file : files)
      QVERIFY2(disk.read(file_path(file)) == fixture_bytes(QStringLiteral("expected/") + file_path(file)),
               qPrintable(QStringLiteral("%1 (%2, %3)\n").arg(file.file, file.encoding, file.outcome) +
                          log()->text_field().toPlainText().right(2000)));
    for (const Expected& file : files)
      if (file.outcome != QLatin1String("changed"))
        QVERIFY2(disk.read(file_path(file)) == tree_bytes(file), qPrintable(file.file));

    press(Qt::Key_F9, Qt::ShiftModifier);
    QTRY_COMPARE(undo_store().undo_count(), std::size_t{0});
    for (const Expected& file : files) QVERIFY2(disk.read(file_path(file)) == tree_bytes(file), qPrintable(file.file));
    QVERIFY2(answers.asked.empty(), qPrintable(answers.asked.empty() ? QString() : answers.asked.front().text));
  }

  // Automatic over the mixed run with a file unticked, the middle change of a UTF-16 file and
  // the last change of a large one (past the first view of its text) unticked: those stay as
  // they were, the rest become what a full run makes of them.
  void automatic_encoding_replace_ticked_leaves_unticked_changes() {
    const Run run = fixture_run(QStringLiteral("mixed"));
    QVERIFY(!run.name.isEmpty());
    set_up_run(run);
    if (QTest::currentTestFailed()) return;
    const auto tree_bytes = [&](const QString& file) { return fixture_bytes(QStringLiteral("tree/mixed/") + file); };
    // The UTF-16LE bytes with every search replaced but the one at index kept (from 0).
    const auto all_but = [&](const QString& file, qsizetype kept) {
      const QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(tree_bytes(file));
      QString made;
      qsizetype from = 0, index = 0;
      for (qsizetype at; (at = text.indexOf(run.search, from)) >= 0; from = at + run.search.size(), ++index)
        made += text.mid(from, at - from) + (index == kept ? run.search : run.replacement);
      made += text.mid(from);
      return QByteArray(QStringEncoder(QStringEncoder::Utf16LE).encode(made));
    };
    press(Qt::Key_F8);
    QTRY_COMPARE(page()->state(), PreviewPage::State::ready);

    QTreeWidgetItem* small = row_of(QStringLiteral("mixed/utf16le.txt"), QStringLiteral("UTF-16LE"));
    QTreeWidgetItem* large = row_of(QStringLiteral("mixed/large_utf16le.txt"), QStringLiteral("UTF-16LE"));
    QTreeWidgetItem* cp1252 = row_of(QStringLiteral("mixed/cp1252.txt"), QStringLiteral("windows-1252"));
    QVERIFY2(small && large && cp1252, qPrintable(rows().join(QLatin1Char('\n'))));
    list()->setCurrentItem(small);
    QCOMPARE(small->childCount(), 3);
    QVERIFY2(small->child(1)->text(0).endsWith(run.search + QStringLiteral(" \u2192 ") + run.replacement),
             qPrintable(small->child(1)->text(0)));
    small->child(1)->setCheckState(0, Qt::Unchecked);
    list()->setCurrentItem(large);
    const int large_changes = large->text(1).toInt();
    QCOMPARE(large->childCount(), large_changes);
    large->child(large_changes - 1)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(large->checkState(0), Qt::PartiallyChecked);
    cp1252->setCheckState(0, Qt::Unchecked);
    frame->update_commands();
    QVERIFY(page()->replace_button()->isEnabled());
    page()->replace_button()->click();
    QTRY_COMPARE(page()->state(), PreviewPage::State::replaced);

    QVERIFY(disk.read(QStringLiteral("mixed/utf16le.txt")) == all_but(QStringLiteral("utf16le.txt"), 1));
    QVERIFY(disk.read(QStringLiteral("mixed/large_utf16le.txt")) ==
            all_but(QStringLiteral("large_utf16le.txt"), large_changes - 1));
    QVERIFY(disk.read(QStringLiteral("mixed/cp1252.txt")) == tree_bytes(QStringLiteral("cp1252.txt")));
    for (const Expected& file : expected_files(run.name))
      if (file.file != QLatin1String("utf16le.txt") && file.file != QLatin1String("large_utf16le.txt") &&
          file.file != QLatin1String("cp1252.txt"))
        QVERIFY2(disk.read(QStringLiteral("mixed/") + file.file) ==
                     fixture_bytes(QStringLiteral("expected/mixed/") + file.file),
                 qPrintable(file.file));
  }

  // Ctrl++ enlarges the list and the changes as it does the log.
  void fonts_follow_the_settings() {
    const qreal list_size = list()->font().pointSizeF(), view_size = page()->changes_view()->font().pointSizeF();
    press(Qt::Key_Equal, Qt::ControlModifier);
    QTRY_VERIFY(list()->font().pointSizeF() > list_size);
    QVERIFY(page()->changes_view()->font().pointSizeF() > view_size);
    settings().font_scale = 100;
  }

  // F1 on the page opens its own help topic.
  void help_topic() { QCOMPARE(page()->property("helpTopic").toString(), QStringLiteral("UIPreview.htm")); }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<PreviewWindowTest>(argc, argv); }

#include "preview_window_test.moc"
