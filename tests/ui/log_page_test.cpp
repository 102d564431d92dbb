// The Log page: colours and line breaks of LogSink, following the end, the bytes Save Log
// writes (and keeps when the disk is full), Clear Log, and the "Load Test File" item with its candidate-path rules.

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "config/app_settings.h"
#include "files/command_sinks.h"
#include "files/encodings.h"
#include "full_disk.h"
#include "ui/command_ids.h"
#include "ui/file_dialog.h"
#include "ui/log_page.h"
#include "ui/places.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"

using namespace corvasta;
using corvasta::ui::LogPage;

namespace {

QColor colour_at(const LogPage& page, int position) {
  QTextCursor cursor(page.text_field().document());
  // Reading the format at position + 1 gives the colour of the character at position itself. A
  // character with no foreground brush of its own counts as the page's colour 0.
  cursor.setPosition(position + 1);  // the format of the character before the cursor
  const QTextCharFormat format = cursor.charFormat();
  return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : LogPage::colour(0);
}

// Writes separators as "-" so that a menu's layout can be compared with a single string list.
QStringList menu_texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

// Puts a bare caret one character into the given block, with no selection. The context menu and
// the candidate path are then worked out from that line.
void put_caret_on_line(LogPage& page, int line) {
  QTextCursor cursor(page.text_field().document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::NextCharacter);
  page.text_field().setTextCursor(cursor);
}

// Stands in for the Test page. LoadFile and Activate record themselves in calls, in the order they
// happen. load_succeeds decides what LoadFile returns. Every other method does nothing or returns
// an empty value.
struct FakeTestPane : TestPaneAccess {
  bool load_succeeds = true;
  QStringList calls;
  void Reload() override {}
  bool LoadFile(const std::wstring& path, const std::wstring& encoding) override {
    calls << QStringLiteral("load %1 %2").arg(QString::fromStdWString(path), QString::fromStdWString(encoding));
    return load_succeeds;
  }
  void Activate() override { calls << QStringLiteral("activate"); }
  std::wstring GetText() override { return {}; }
  std::int64_t GetTextLength() override { return 0; }
  void ToControlPositions(std::int64_t&, std::int64_t&, const std::wstring&) override {}
  void SetSelection(std::int64_t, std::int64_t) override {}
  void GetSelection(std::int64_t& start, std::int64_t& end) override { start = end = 0; }
  void ReplaceSelection(const std::wstring&) override {}
};

}  // namespace

// The three members capture what the page asks of the user. questions_ holds message boxes,
// chosen_path_ is the answer the save dialog gives, and requests_ holds the save dialogs that were
// asked for.
class LogPageTest : public QObject {
  Q_OBJECT

  QList<ui::Question> questions_;
  // The path the fake save dialog returns. Each saving test sets it before calling save_log.
  QString chosen_path_;
  QList<ui::SaveFileRequest> requests_;

 private slots:
  // Runs before every test. It clears what the last test captured and installs fresh hooks: every
  // question is recorded and answered with Ok, and every save request is recorded and answered
  // with chosen_path_.
  void init() {
    questions_.clear();
    requests_.clear();
    ui::set_answerer([this](const ui::Question& question) {
      questions_ << question;
      return QMessageBox::Ok;
    });
    ui::set_save_file_chooser([this](const ui::SaveFileRequest& request) {
      requests_ << request;
      return chosen_path_;
    });
  }
  // Unhooks both fakes, so that no lambda capturing this test object stays installed once the test
  // is over.
  void cleanup() {
    ui::set_answerer(nullptr);
    ui::set_save_file_chooser(nullptr);
  }

  // Constructing a page publishes it as log_sink(), and destroying it withdraws it. The inner
  // scope ends the page's life before the second check.
  void is_the_published_log_while_it_lives() {
    {
      LogPage page;
      QCOMPARE(log_sink(), &page);
    }
    QCOMPARE(log_sink(), nullptr);
  }

  // Traced through "error\nplain warning tail\n": positions 0–4 hold "error" in the error colour.
  // Position 5 is the line break, and it stays in colour 0 even though it was written with
  // log_error. "plain " takes 6–11, "warning" starts at 12, and position 19 is the blank before
  // "tail".
  void writes_in_colours_with_breaks_in_the_normal_colour() {
    LogPage page;
    the_log().Write(L"error", log_error, true);
    the_log().Write(L"plain ", log_normal, false);
    the_log().Write(L"warning", log_warning, false);
    the_log().Write(L" tail", log_normal, true);
    QCOMPARE(page.text_field().toPlainText(), QStringLiteral("error\nplain warning tail\n"));
    // Red and orange, in shades readable on the text's background (see the dark scheme test).
    QCOMPARE(colour_at(page, 0), LogPage::colour(log_error));
    QCOMPARE(colour_at(page, 4), LogPage::colour(log_error));
    QCOMPARE(colour_at(page, 5), LogPage::colour(0));  // the line break
    QCOMPARE(colour_at(page, 6), LogPage::colour(0));
    QCOMPARE(colour_at(page, 12), LogPage::colour(log_warning));
    QCOMPARE(colour_at(page, 19), LogPage::colour(0));
    // What the user types after a coloured piece would not inherit its colour either.
    QVERIFY(!page.text_field().currentCharFormat().hasProperty(QTextFormat::ForegroundBrush));
  }

  // For each caret the user might have left behind, a new write must end with a bare caret at the
  // very end that carries no foreground colour.
  void new_lines_leave_a_bare_uncoloured_caret_at_the_end() {
    // Where the user left the caret before more lines came: at the end, at the start, or
    // at the end of a selection.
    enum class Caret { at_end, at_start, selection_to_end };
    for (const Caret before : {Caret::at_end, Caret::at_start, Caret::selection_to_end}) {
      LogPage page;
      the_log().Write(L"first", log_normal, true);
      the_log().Write(L"second", log_error, false);
      if (before != Caret::at_end) {
        QTextCursor moved(page.text_field().document());
        if (before == Caret::selection_to_end) moved.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        page.text_field().setTextCursor(moved);
      }
      the_log().Write(L" third", log_warning, false);
      const QTextCursor caret = page.text_field().textCursor();
      QVERIFY(!caret.hasSelection());
      // characterCount() includes the document's closing paragraph separator, so characterCount()
      // - 1 is the position just after the last character.
      QCOMPARE(caret.position(), page.text_field().document()->characterCount() - 1);
      QVERIFY(!page.text_field().currentCharFormat().hasProperty(QTextFormat::ForegroundBrush));
    }
  }

  // String resource 412 is written as its text. Because line_break is true, a "\n" follows it.
  void write_resource_writes_the_string() {
    LogPage page;
    the_log().WriteResource(412, log_warning, true);
    QCOMPARE(page.text_field().toPlainText(), QStringLiteral("No match for search expression\n"));
  }

  // With 400 lines in a view 200 pixels high, the scroll range is large. While the view sits at
  // the end, every append keeps it there.
  void appends_follow_the_end_but_do_not_pull_from_far_above() {
    LogPage page;
    page.resize(300, 200);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar& scroll = *page.text_field().verticalScrollBar();
    for (int i = 0; i < 400; ++i) the_log().Write(L"line " + std::to_wstring(i), log_normal, true);
    QVERIFY(scroll.maximum() > 300);
    QCOMPARE(scroll.value(), scroll.maximum());
    scroll.setValue(0);
    the_log().Write(L"one more", log_normal, true);
    // Scrolled to the top, one more line does not snap the view to the end. It lands on value 100,
    // and block 100 is the line at the top of the view.
    QCOMPARE(scroll.value(), 100);
    // The view itself moved, not only its scroll bar.
    QCOMPARE(page.text_field().cursorForPosition(QPoint(2, 2)).blockNumber(), 100);
    // Three steps above the bottom, the write alone is not checked. The explicit ScrollToEnd
    // brings the view to the maximum.
    scroll.setValue(scroll.maximum() - 3);
    the_log().Write(L"and another", log_normal, true);
    the_log().ScrollToEnd();
    QCOMPARE(scroll.value(), scroll.maximum());
  }

  // ShowLog makes the page's own tab current, here moving from index 1 back to 0.
  void show_log_brings_its_tab_to_the_front() {
    QTabWidget tabs;
    auto* page = new LogPage;
    tabs.addTab(page, QStringLiteral("Log"));
    tabs.addTab(new QWidget, QStringLiteral("Test"));
    tabs.setCurrentIndex(1);
    the_log().ShowLog();
    QCOMPARE(tabs.currentIndex(), 0);
  }

  // The window's factory for the log place builds a LogPage. Building it is enough to make it the
  // published sink. The unique_ptr deletes it at the end of the test.
  void the_window_places_this_page_as_its_log() {
    const std::unique_ptr<QWidget> page(ui::place_factories().log_page(nullptr));
    QVERIFY(qobject_cast<LogPage*>(page.get()) != nullptr);
    QCOMPARE(log_sink(), static_cast<LogSink*>(qobject_cast<LogPage*>(page.get())));
  }

  // The Log tab is current after the first addTab. Save As has a handler only while that stays so.
  // Clear Log keeps its handler and its rule after the Test tab comes to the front.
  void save_as_is_taken_only_while_the_page_is_in_front() {
    QTabWidget tabs;
    auto* page = new LogPage;
    tabs.addTab(page, QStringLiteral("Log"));
    tabs.addTab(new QWidget, QStringLiteral("Test"));
    the_log().Write(L"text", log_normal, true);
    QVERIFY(page->handler_for(ui::command_id::save_as) != nullptr && page->has_text_to_save());
    QVERIFY(page->handler_for(ui::command_id::clear_log) != nullptr && ui::rules::can_clear_log({}));
    tabs.setCurrentIndex(1);
    QCOMPARE(page->handler_for(ui::command_id::save_as), nullptr);
    QVERIFY(page->handler_for(ui::command_id::clear_log) != nullptr && ui::rules::can_clear_log({}));
  }

  // An empty page returns false from save_log without asking for a file name. After two lines are
  // written, a single save request is made, and the file holds exactly the bytes expected below.
  void save_writes_utf8_with_signature_and_crlf() {
    QTemporaryDir folder;
    chosen_path_ = folder.filePath(QStringLiteral("saved.txt"));
    LogPage page;
    QVERIFY(!page.save_log());  // nothing to save: no dialog
    QVERIFY(requests_.isEmpty());
    the_log().Write(L"BEGIN caf\u00E9", log_normal, true);
    the_log().Write(L"failed: \U0001F600", log_error, true);
    QVERIFY(page.save_log());
    QFile saved(chosen_path_);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 signature. Non-ASCII characters appear as their UTF-8
    // sequences, and each stored "\n" is written as CR LF.
    QCOMPARE(saved.readAll(), QByteArray("\xEF\xBB\xBF" "BEGIN caf\xC3\xA9\r\nfailed: \xF0\x9F\x98\x80\r\n"));
    QCOMPARE(requests_.size(), 1);
    const ui::SaveFileRequest& request = requests_.first();
    QCOMPARE(request.file_name, QStringLiteral("log.txt"));
    QCOMPARE(request.default_suffix, QStringLiteral("txt"));
    // Each filter is a display text followed by its patterns in parentheses, the form Qt's file
    // dialog reads. In the display texts, the extensions are separated by commas.
    QCOMPARE(request.name_filters,
             (QStringList{"All Files (*.*) (*)", "Text Files (*.txt,*.ini) (*.txt *.ini)",
                          "C/C++ (*.cpp,*.c,*.h,*.hpp,*.cxx,*.hxx,*.inl) (*.cpp *.c *.h *.hpp *.cxx *.hxx *.inl)",
                          "HTML (*.htm*,*.stm*) (*.html *.htm *.stml *.stm)", "Java (*.java) (*.java)"}));
  }

  // offered builds a fresh context menu each time and joins the texts of the enabled Clear Log and
  // Save Log items. Empty offers neither. Text offers both. A successful save leaves only Clear
  // Log, since nothing is unsaved. More text brings Save back, and clear_log empties the page and
  // offers nothing.
  void save_and_clear_set_what_the_menu_offers() {
    QTemporaryDir folder;
    chosen_path_ = folder.filePath(QStringLiteral("saved.txt"));
    LogPage page;
    auto offered = [&page] {
      QStringList enabled;
      const auto menu = page.text_field().make_context_menu();
      for (const QAction* action : menu->actions())
        if (action->isEnabled() && (action->data().toInt() == LogPage::cmd_clear_log ||
                                    action->data().toInt() == LogPage::cmd_save_log))
          enabled << action->text();
      return enabled.join(u',');
    };
    QCOMPARE(offered(), QString());
    the_log().Write(L"text", log_normal, true);
    QCOMPARE(offered(), QStringLiteral("Clear &Log,&Save Log ...\tF12"));
    QVERIFY(page.save_log());
    QCOMPARE(offered(), QStringLiteral("Clear &Log"));
    the_log().Write(L"more", log_normal, false);
    QCOMPARE(offered(), QStringLiteral("Clear &Log,&Save Log ...\tF12"));
    page.clear_log();
    QCOMPARE(page.text_field().toPlainText(), QString());
    QCOMPARE(offered(), QString());
  }

  // The chosen path lies in a folder that does not exist, so the save fails. One message box names
  // the path as its caption and the system's reason as its text, and the page stays modified.
  void save_to_an_unwritable_place_says_why_and_stays_unsaved() {
    QTemporaryDir folder;
    chosen_path_ = folder.filePath(QStringLiteral("missing/saved.txt"));
    LogPage page;
    the_log().Write(L"text", log_normal, true);
    QVERIFY(!page.save_log());
    QCOMPARE(questions_.size(), 1);
    QCOMPARE(questions_.first().caption, chosen_path_);
    QCOMPARE(questions_.first().text, QStringLiteral("No such file or directory"));
    QVERIFY(page.is_modified());
  }

  // A full disk while the log is written: the chosen file keeps its old bytes, the user
  // is told, and the log stays unsaved until a later save succeeds.
  void save_onto_a_full_disk_keeps_the_chosen_file() {
    // The chosen file is first given old contents, so the test can show that a failed save leaves
    // them in place.
    QTemporaryDir folder;
    chosen_path_ = folder.filePath(QStringLiteral("saved.txt"));
    {
      QFile old(chosen_path_);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("an earlier log");
    }
    LogPage page;
    the_log().Write(L"text", log_normal, true);
    {
      // While full is alive, writes fail for lack of space. The failed save must happen inside
      // this scope.
      corvasta::test::FullDisk full;
      QVERIFY(!page.save_log());
    }
    QCOMPARE(questions_.size(), 1);
    QCOMPARE(questions_.first().caption, chosen_path_);
    QCOMPARE(questions_.first().text, QStringLiteral("No space left on device"));
    QVERIFY(page.is_modified());
    const auto contents = [this] {
      QFile saved(chosen_path_);
      return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    QCOMPARE(contents(), QByteArray("an earlier log"));
    // Only saved.txt remains in the folder, so a failed save leaves no other file behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"saved.txt"});

    // Once full is gone, the same path saves. The page stops counting as modified, and the old
    // bytes are replaced.
    QVERIFY(page.save_log());
    QVERIFY(!page.is_modified());
    QCOMPARE(contents(), QByteArray("\xEF\xBB\xBF" "text\r\n"));
  }

  // Only a line that starts at its first column with an existing plain file, followed by ": ",
  // puts "L&oad Test File" first in the menu. The "&" in the name is doubled there so it shows as
  // itself. An indented line, a missing colon or blank, a folder, a missing file and an empty line
  // all leave Clear &Log first.
  void candidate_path_rules() {
    QTemporaryDir folder;
    const QString dir = folder.path();
    // Opening for writing creates an empty file. The temporary QFile closes it when the statement
    // ends.
    QFile(dir + "/a&b.txt").open(QIODevice::WriteOnly);
    QDir(dir).mkdir(QStringLiteral("sub"));
    LogPage page;
    struct Case {
      QString line;
      QString menu_first;  // what the menu starts with
    };
    const Case cases[] = {
        {dir + "/a&b.txt: 2 replacements", QStringLiteral("L&oad Test File a&&b.txt")},
        {" " + dir + "/a&b.txt: indented", QStringLiteral("Clear &Log")},
        {dir + "/a&b.txt without colon and blank", QStringLiteral("Clear &Log")},
        {dir + "/a&b.txt:no blank", QStringLiteral("Clear &Log")},
        {dir + "/sub: a folder", QStringLiteral("Clear &Log")},
        {dir + "/missing.txt: gone", QStringLiteral("Clear &Log")},
        {QString(), QStringLiteral("Clear &Log")},
    };
    for (const Case& c : cases) the_log().Write(c.line.toStdWString(), log_normal, true);
    for (int line = 0; line < int(std::size(cases)); ++line) {
      put_caret_on_line(page, line);
      const auto menu = page.text_field().make_context_menu();
      QCOMPARE(menu_texts(*menu).first(), cases[line].menu_first);
      // On the path line, the load item is followed by a separator and then Clear &Log.
      if (line == 0) QCOMPARE(menu_texts(*menu).mid(1, 2), (QStringList{"-", "Clear &Log"}));
    }
    // A selection over two lines offers nothing, even starting on a path.
    QTextCursor across(page.text_field().document());
    across.setPosition(1);
    across.setPosition(page.text_field().document()->findBlockByNumber(1).position() + 1, QTextCursor::KeepAnchor);
    page.text_field().setTextCursor(across);
    page.prepare_candidate_path();
    QCOMPARE(page.candidate_path(), std::wstring());
  }

  // Triggering the load item passes the whole path, with the encoding name that settings resolve
  // to, and then activates the Test page. Afterwards the candidate path is cleared.
  void load_test_file_loads_the_whole_path_and_activates() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.txt"));
    QFile(path).open(QIODevice::WriteOnly);
    FakeTestPane pane;
    publish_test_pane(&pane);
    settings().encoding = L"DOS (OEM)";
    LogPage page;
    the_log().Write((path + ": 1 replacement").toStdWString(), log_normal, true);
    put_caret_on_line(page, 0);
    auto menu = page.text_field().make_context_menu();
    menu->actions().first()->trigger();
    const QString oem = QString::fromStdWString(resolve_encoding_name(L"DOS (OEM)"));
    QCOMPARE(pane.calls, (QStringList{"load " + path + " " + oem, "activate"}));
    QCOMPARE(page.candidate_path(), std::wstring());
    // A failed load leaves the Test page where it is.
    pane.calls.clear();
    // With load_succeeds false, only the load call is recorded and Activate is not called. A new
    // menu is built because the first trigger cleared the candidate.
    pane.load_succeeds = false;
    menu = page.text_field().make_context_menu();
    menu->actions().first()->trigger();
    QCOMPARE(pane.calls, (QStringList{"load " + path + " " + oem}));
    // The pane and the encoding live in shared state, so both are reset before other tests run.
    publish_test_pane(nullptr);
    settings().encoding.clear();
  }

  // apply_fonts rereads settings. A scale of 200 doubles the base point size, and 100 restores it.
  void fonts_follow_scale_and_fixed_pitch() {
    LogPage page;
    const qreal base = page.text_field().font().pointSizeF();
    settings().font_scale = 200;
    settings().monospaced = true;
    page.apply_fonts();
    QCOMPARE(page.text_field().font().pointSizeF(), base * 2);
    QVERIFY(page.text_field().font().fixedPitch());
    settings().font_scale = 100;
    settings().monospaced = false;
    page.apply_fonts();
    QCOMPARE(page.text_field().font().pointSizeF(), base);
  }
};

QTEST_MAIN(LogPageTest)
#include "log_page_test.moc"
