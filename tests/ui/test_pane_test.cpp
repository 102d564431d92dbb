// The Test page on its own, in a tab control beside another page: loading through the
// program's decoder and the size limit, the text with each literal line break and the
// positions against the widget's, reloading, Save As with a character the encoding cannot
// hold or onto a full disk, and dropped files.
#include <fcntl.h>
#include <sys/stat.h>

#include <QMimeData>
#include <QTabWidget>
#include <QTextBlock>
#include <QUrl>

#include "config/app_settings.h"
#include "ui/file_dialog.h"
#include "ui/rich_text_field.h"
#include "ui/test_pane.h"
#include "full_disk.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;

namespace {

// The file's modification time, to be put back after a change of the same size.
struct timespec modification_time(const QString& path) {
  // The structure starts zeroed, so a stat call that fails leaves a zero time instead of stack
  // garbage.
  struct stat status {};
  ::stat(path.toUtf8().constData(), &status);
  // st_mtim holds seconds and nanoseconds, so putting it back with set_modification_time restores
  // exactly the time stat reported.
  return status.st_mtim;
}

void set_modification_time(const QString& path, struct timespec time) {
  // utimensat takes two timespecs, access time first and modification time second; both get the
  // same value, and flag 0 follows a symbolic link to its target.
  const struct timespec times[2] = {time, time};
  ::utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0);
}

}  // namespace

// Each private slot is one QtTest case, and init and cleanup run around every case, so every case
// starts with default settings, a fresh pane and an empty temporary tree.
class TestPaneTest : public QObject {
  Q_OBJECT

  TempTree disk;
  // The tab widget owns the pane once addTab reparents it, so resetting this pointer destroys the
  // pane and leaves the raw pane pointer dangling.
  std::unique_ptr<QTabWidget> tabs;
  TestPane* pane = nullptr;
  // The chooser installed in init takes names from the front, one per Save As, and answers with an
  // empty string once the list runs out.
  QStringList save_names;  // what Save As is answered with, in turn
  // Holds every request the chooser saw, so a case can check whether the dialog was opened at all
  // and which name and suffix it proposed.
  QList<SaveFileRequest> save_requests;

  // toPlainText gives each block break as a single \n, whatever line break setting is active.
  QString shown() const { return pane->text_field().toPlainText(); }
  // The encoding defaults to UTF-8, and the path is resolved inside the temporary tree.
  bool load(const QString& relative, const std::wstring& encoding = L"UTF-8") {
    return pane->LoadFile(disk.wide(relative), encoding);
  }
  // selectedText marks each block break with U+2029 rather than \n, so comparisons against text
  // with breaks compare sizes.
  QString selected() const { return pane->text_field().textCursor().selectedText(); }
  // Clears every line break bit before setting the one given, so exactly one line break option is
  // active afterwards.
  void set_line_breaks(std::uint32_t bit) {
    settings().flags = (settings().flags & ~option_bit::line_breaks_mask) | bit;
  }

 private slots:
  // Resets the flags and the encoding so a setting changed by an earlier case does not carry into
  // this one.
  void init() {
    settings().flags = default_option_flags;
    settings().encoding = L"UTF-8";
    tabs = std::make_unique<QTabWidget>();
    // A Log tab at index 0 puts the Test page at index 1, so switching tabs and reading the
    // tooltip at index 1 mean something.
    tabs->addTab(new QWidget, QStringLiteral("Log"));
    pane = new TestPane;
    tabs->addTab(pane, QStringLiteral("Test"));
    tabs->resize(600, 400);
    // The window is shown so key clicks reach a focused field and the drop case gets a viewport
    // with a real size.
    tabs->show();
    save_requests.clear();
    set_save_file_chooser([this](const SaveFileRequest& request) {
      save_requests << request;
      return save_names.isEmpty() ? QString() : save_names.takeFirst();
    });
  }

  // The chooser is removed before the tabs go, so the lambda that captures this is not left
  // installed after the case.
  void cleanup() {
    set_save_file_chooser(nullptr);
    tabs.reset();
    disk.clear();
    settings().flags = default_option_flags;
  }

  void publishes_itself_while_it_lives() {
    // While the pane exists, the global accessor returns it through its TestPaneAccess interface,
    // and once the tab widget deletes it the accessor returns null.
    QCOMPARE(test_pane(), static_cast<TestPaneAccess*>(pane));
    tabs.reset();
    QCOMPARE(test_pane(), nullptr);
  }

  void loads_through_the_program_decoder() {
    // There are three breaks, and the trailing LF leaves an empty last block: café, naïve, end and
    // an empty block make the 4 blocks checked below.
    disk.file(QStringLiteral("latin.txt"), QByteArray("caf\xe9\r\nna\xefve\rend\n"));
    QVERIFY(load(QStringLiteral("latin.txt"), L"ISO-8859-1"));
    // CR LF, CR and LF are each one line break of the control.
    QCOMPARE(pane->text_field().document()->blockCount(), 4);
    QCOMPARE(shown(), QStringLiteral("café\nnaïve\nend\n"));
    QCOMPARE(qt(pane->file_path()), disk.path(QStringLiteral("latin.txt")));
    QCOMPARE(pane->file_encoding(), std::wstring(L"ISO-8859-1"));
    // A fresh load leaves the document unmodified.
    QVERIFY(!pane->text_field().document()->isModified());
    // Selecting the Log tab first makes Activate's switch back to the Test tab observable.
    tabs->setCurrentIndex(0);
    pane->Activate();
    QCOMPARE(tabs->currentWidget(), pane);
  }

  // Under Automatic the file is read in its own encoding, which the tab's tooltip names; its
  // mark is no text, and Save As writes the text back in that encoding with the mark. A
  // binary file is refused as a run leaves it alone.
  void automatic_finds_the_files_encoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    // The length is passed explicitly because the bytes hold NULs, and the const char* constructor
    // would stop at the first one.
    QTest::newRow("UTF-16LE with mark") << QByteArray("\xff\xfe" "c\0a\0f\0\xe9\0", 10) << "UTF-16LE" << "café";
    QTest::newRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbf" "caf\xc3\xa9") << "UTF-8" << "café";
    // Eight explicit bytes, for the same NULs; this row has no byte order mark.
    QTest::newRow("UTF-16BE without mark") << QByteArray("\0c\0a\0f\0\xe9", 8) << "UTF-16BE" << "café";
    // With no mark and no UTF-16 pattern, decoding falls to the fallback set in the test body,
    // which maps byte A4 to the euro sign in the expected text.
    QTest::newRow("the fallback") << QByteArray("5 \xa4") << "iso-8859-15" << "5 \u20ac";
  }
  void automatic_finds_the_files_encoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    settings().fallback_encoding = L"iso-8859-15";
    disk.file(QStringLiteral("file.txt"), bytes);
    QVERIFY(load(QStringLiteral("file.txt"), L"Automatic"));
    QCOMPARE(shown(), text);
    QCOMPARE(qt(pane->file_encoding()), encoding);
    QCOMPARE(tabs->tabToolTip(1), QStringLiteral("%1 (%2)").arg(disk.path(QStringLiteral("file.txt")), encoding));
    save_names = {disk.path(QStringLiteral("copy.txt"))};
    QVERIFY(pane->save_as());
    // The copy must equal the original bytes exactly, so any mark is written back and the encoding
    // is kept.
    QCOMPARE(disk.read(QStringLiteral("copy.txt")), bytes);
    settings().fallback_encoding = L"windows-1252";

    // Six explicit bytes keep the NUL run that makes the file binary.
    disk.file(QStringLiteral("binary.dat"), QByteArray("ab\0\0\0\x01", 6));
    Answers answers;
    QVERIFY(!load(QStringLiteral("binary.dat"), L"Automatic"));
    // Answers collects message boxes instead of showing them, and exactly one was raised for the
    // refusal.
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text,
             QStringLiteral("Binary file: it holds NUL bytes and is no UTF-16 text. Runs under Automatic leave it as it is."));
  }

  void failed_loads_leave_the_pane_empty_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("message");
    // 300 × 1024 bytes is over the limit; a_file_of_256_kb_loads shows that exactly 256 × 1024
    // bytes still loads.
    QTest::newRow("300 KB") << QByteArray(300 * 1024, 'x') << "UTF-8" << "Cannot load files > 256 KB";
    QTest::newRow("unknown encoding") << QByteArray("abc") << "no-such-encoding"
                                      << "Requested operation not supported in current context. (Unsupported encoding?)";
    // Byte FF is never valid UTF-8, and the message comes from the decoder, so the case only
    // requires that it is non-empty.
    QTest::newRow("undecodable bytes") << QByteArray("ab\xff") << "UTF-8" << "";
  }
  void failed_loads_leave_the_pane_empty() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, message);
    disk.file(QStringLiteral("small.txt"), "small");
    // A good load first, so the check that a failed load clears both the text and the path sees a
    // real change.
    QVERIFY(load(QStringLiteral("small.txt")));
    disk.file(QStringLiteral("file.txt"), bytes);
    Answers answers;
    QVERIFY(!load(QStringLiteral("file.txt"), encoding.toStdWString()));
    QCOMPARE(answers.asked.size(), std::size_t{1});
    if (!message.isEmpty()) QCOMPARE(answers.asked[0].text, message);
    QVERIFY(!answers.asked[0].text.isEmpty());
    QCOMPARE(answers.asked[0].icon, QMessageBox::Warning);
    QVERIFY(shown().isEmpty());
    QVERIFY(pane->file_path().empty());
    // After the failed load the path is empty, so Reload has nothing to read and raises no second
    // message.
    pane->Reload();  // no file: nothing to load, nothing asked
    QCOMPARE(answers.asked.size(), std::size_t{1});
  }

  void a_file_of_256_kb_loads() {
    disk.file(QStringLiteral("limit.txt"), QByteArray(256 * 1024, 'x'));
    QVERIFY(load(QStringLiteral("limit.txt")));
    // With one-byte characters and no breaks, the length equals the file size, 262144.
    QCOMPARE(pane->GetTextLength(), std::int64_t{256 * 1024});
  }

  void text_with_each_literal_line_break_data() {
    QTest::addColumn<std::uint32_t>("bit");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << option_bit::line_breaks_crlf << "a\r\nb\r\n";
    QTest::newRow("LF") << option_bit::line_breaks_lf << "a\nb\n";
    QTest::newRow("CR") << option_bit::line_breaks_cr << "a\rb\r";
  }
  void text_with_each_literal_line_break() {
    QFETCH(std::uint32_t, bit);
    QFETCH(QString, text);
    set_line_breaks(bit);
    // The widget holds "a\nb\n", and GetText writes each break the way the setting says: CR LF
    // gives "a\r\nb\r\n", which is 6 characters against 4.
    pane->text_field().setPlainText(QStringLiteral("a\nb\n"));
    QCOMPARE(qt(pane->GetText()), text);
    QCOMPARE(pane->GetTextLength(), std::int64_t(text.size()));
  }

  // With CR LF, the caret at the start of the third line (control position p) is the text
  // offset p + 2; ToControlPositions takes it back.
  void positions_with_crlf() {
    set_line_breaks(option_bit::line_breaks_crlf);
    pane->text_field().setPlainText(QStringLiteral("ab\ncd\nef"));
    // Block 2 of "ab\ncd\nef" starts at control position 6, counting a, b, \n, c, d and \n.
    QTextCursor caret(pane->text_field().document()->findBlockByNumber(2));
    pane->text_field().setTextCursor(caret);
    std::int64_t start = -1, end = -1;
    pane->GetSelection(start, end);
    // The two earlier breaks each grow to CR LF and add one, so 6 becomes 8.
    QCOMPARE(start, std::int64_t{6 + 2});
    QCOMPARE(end, start);
    const std::wstring text = pane->GetText();
    // ToControlPositions needs the text offsets together with the text they index, and it maps 8
    // back to 6.
    pane->ToControlPositions(start, end, text);
    QCOMPARE(start, std::int64_t{6});
    // An end of -1 selects to the end of the text.
    pane->SetSelection(0, -1);
    QCOMPARE(selected().size(), QStringLiteral("ab\ncd\nef").size());
    pane->GetSelection(start, end);
    QCOMPARE(start, std::int64_t{0});
    // The end is the length of the CR LF text, 10, which is 8 characters plus one for each of the
    // two breaks.
    QCOMPARE(end, std::int64_t(text.size()));
  }

  // Control positions count a character outside the Basic Multilingual Plane once; the
  // widget counts it twice. The selection stays exact either way.
  void positions_across_characters_outside_the_bmp() {
    // In the QString, é and x take one unit each and each emoji takes a surrogate pair, so target
    // starts at 10; in GetText each emoji is one character, so target starts at 7.
    const QString text = QStringLiteral("é😀x\n😀😀 target");
    pane->text_field().setPlainText(text);
    const std::wstring wide = pane->GetText();
    const auto start = static_cast<std::int64_t>(wide.find(L"target"));
    pane->SetSelection(start, start + 6);
    QCOMPARE(selected(), QStringLiteral("target"));
    std::int64_t back_start = 0, back_end = 0;
    pane->GetSelection(back_start, back_end);
    QCOMPARE(back_start, start);
    QCOMPARE(back_end, start + 6);
    // Control positions 1 to 2 cover the first emoji, and the selection must take both halves of
    // its surrogate pair.
    pane->SetSelection(1, 2);
    QCOMPARE(selected(), QStringLiteral("😀"));
  }

  void fonts_follow_the_settings() {
    const qreal base = pane->text_field().font().pointSizeF();
    settings().font_scale = 200;
    pane->apply_fonts();
    // A scale of 200 should at least double the size, with 0.1 of slack for font rounding.
    QVERIFY(pane->text_field().font().pointSizeF() >= 2 * base - 0.1);
    settings().font_scale = 100;
    pane->apply_fonts();
    // Returning to 100 gives back exactly the starting size, so scaling starts from a base size
    // each time and never compounds.
    QCOMPARE(pane->text_field().font().pointSizeF(), base);
  }

  void replace_selection_is_one_undo_step() {
    pane->text_field().setPlainText(QStringLiteral("one two"));
    pane->SetSelection(0, -1);
    // One undo below restores the whole original text, so the multi-line replacement is a single
    // step.
    pane->ReplaceSelection(L"1\n2\n3");
    QCOMPARE(shown(), QStringLiteral("1\n2\n3"));
    QVERIFY(pane->text_field().document()->isModified());
    pane->text_field().undo();
    QCOMPARE(shown(), QStringLiteral("one two"));
  }

  void reload_rules() {
    disk.file(QStringLiteral("f.txt"), "aaa");
    QVERIFY(load(QStringLiteral("f.txt")));
    Answers answers;
    // Same size and time: nothing happens, even though the bytes differ.
    const struct timespec loaded_time = modification_time(disk.path(QStringLiteral("f.txt")));
    disk.file(QStringLiteral("f.txt"), "bbb");
    set_modification_time(disk.path(QStringLiteral("f.txt")), loaded_time);
    pane->Reload();
    QCOMPARE(shown(), QStringLiteral("aaa"));
    // Edited by hand: loaded again, the edits are gone.
    pane->text_field().setFocus();
    // Typed keys mark the document modified, and a modified text is loaded again even though the
    // file's size and time are unchanged.
    QTest::keyClicks(&pane->text_field(), QStringLiteral("zz"));
    pane->Reload();
    QCOMPARE(shown(), QStringLiteral("bbb"));
    // Changed on disk: loaded again.
    disk.file(QStringLiteral("f.txt"), "cccc");
    pane->Reload();
    QCOMPARE(shown(), QStringLiteral("cccc"));
    // Gone from the disk: the text stays.
    QFile::remove(disk.path(QStringLiteral("f.txt")));
    pane->Reload();
    QCOMPARE(shown(), QStringLiteral("cccc"));
    // No message box was raised by any Reload, including the one after the file was deleted.
    QVERIFY(answers.asked.empty());
  }

  void reload_without_a_file_keeps_typed_text() {
    pane->text_field().setFocus();
    // With no file loaded, Reload has nothing to read, so typed text survives.
    QTest::keyClicks(&pane->text_field(), QStringLiteral("typed"));
    pane->Reload();
    QCOMPARE(shown(), QStringLiteral("typed"));
  }

  // A character the encoding cannot hold: the error is shown, the chosen file keeps what it
  // held, and the next Save As uses the encoding setting.
  void save_as_with_an_unmappable_character() {
    disk.file(QStringLiteral("ascii.txt"), "abc\n");
    QVERIFY(load(QStringLiteral("ascii.txt"), L"US-ASCII"));
    // The caret goes after "abc", before the newline, so the euro sign lands inside the line.
    pane->SetSelection(3, 3);
    pane->ReplaceSelection(L" \u20AC");
    disk.file(QStringLiteral("out.txt"), "old contents");
    settings().encoding = L"UTF-8";
    // The same name twice, one for each Save As attempt below.
    save_names = {disk.path(QStringLiteral("out.txt")), disk.path(QStringLiteral("out.txt"))};
    {
      Answers answers;
      // The first attempt writes in the loaded file's encoding, US-ASCII, which cannot hold the
      // euro sign.
      QVERIFY(!pane->save_as());
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QVERIFY(!answers.asked[0].text.isEmpty());
    }
    // The dialog proposes the loaded file's name and a txt suffix.
    QCOMPARE(save_requests[0].file_name, disk.path(QStringLiteral("ascii.txt")));
    QCOMPARE(save_requests[0].default_suffix, QStringLiteral("txt"));
    QCOMPARE(disk.read(QStringLiteral("out.txt")), QByteArray("old contents"));
    // After the failure the file encoding is cleared, so the second Save As takes the UTF-8 set in
    // settings.
    QVERIFY(pane->file_encoding().empty());
    QVERIFY(pane->text_field().document()->isModified());

    QVERIFY(pane->save_as());
    // E2 82 AC is the UTF-8 encoding of the euro sign, and the output starts with "abc", so no
    // mark was written.
    QCOMPARE(disk.read(QStringLiteral("out.txt")), QByteArray("abc \xe2\x82\xac\n"));
    QCOMPARE(pane->file_encoding(), std::wstring(L"UTF-8"));
    QCOMPARE(qt(pane->file_path()), disk.path(QStringLiteral("out.txt")));
    QVERIFY(!pane->text_field().document()->isModified());
  }

  void save_as_writes_the_literal_line_breaks_without_a_mark() {
    set_line_breaks(option_bit::line_breaks_crlf);
    pane->text_field().setPlainText(QStringLiteral("x\ny"));
    save_names = {disk.path(QStringLiteral("new.txt"))};
    QVERIFY(pane->save_as());
    // The single block break is written as CR LF.
    QCOMPARE(disk.read(QStringLiteral("new.txt")), QByteArray("x\r\ny"));
  }

  void save_as_of_an_empty_pane_does_nothing() {
    save_names = {disk.path(QStringLiteral("never.txt"))};
    QVERIFY(!pane->save_as());
    // An empty pane never opens the dialog.
    QVERIFY(save_requests.isEmpty());
    QVERIFY(!disk.exists(QStringLiteral("never.txt")));
  }

  void save_as_into_a_missing_folder_names_the_path() {
    pane->text_field().setPlainText(QStringLiteral("x"));
    const QString chosen = disk.path(QStringLiteral("missing/out.txt"));
    save_names = {chosen};
    Answers answers;
    QVERIFY(!pane->save_as());
    QCOMPARE(answers.asked.size(), std::size_t{1});
    // The caption names the chosen path, and the text is the system's wording for a missing
    // directory.
    QCOMPARE(answers.asked[0].caption, chosen);
    QCOMPARE(answers.asked[0].text, QStringLiteral("No such file or directory"));
  }

  // A full disk: the chosen file keeps what it held, the user is told, and the text stays
  // unsaved, still the loaded file's.
  void save_as_onto_a_full_disk_keeps_the_chosen_file() {
    disk.file(QStringLiteral("in.txt"), "loaded");
    QVERIFY(load(QStringLiteral("in.txt")));
    pane->SetSelection(0, -1);
    pane->ReplaceSelection(L"edited");
    disk.file(QStringLiteral("out.txt"), "old contents");
    const QString chosen = disk.path(QStringLiteral("out.txt"));
    save_names = {chosen};
    {
      // Only saves attempted inside this scope meet the full disk.
      corvasta::test::FullDisk full;
      Answers answers;
      QVERIFY(!pane->save_as());
      QCOMPARE(answers.asked.size(), std::size_t{1});
      QCOMPARE(answers.asked[0].caption, chosen);
      QCOMPARE(answers.asked[0].text, QStringLiteral("No space left on device"));
    }
    QCOMPARE(disk.read(QStringLiteral("out.txt")), QByteArray("old contents"));
    // Only the two files the case created are in the folder after the failure.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), (QStringList{"in.txt", "out.txt"}));
    QVERIFY(pane->text_field().document()->isModified());
    // The pane still refers to in.txt, with the edits still unsaved.
    QCOMPARE(qt(pane->file_path()), disk.path(QStringLiteral("in.txt")));
  }

  // Three files dropped on the text: only the first is loaded.
  void dropping_files_loads_the_first() {
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
      disk.file(QString::fromLatin1(name), QByteArray("text of ") + name);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(disk.path(QStringLiteral("one.txt"))),
                  QUrl::fromLocalFile(disk.path(QStringLiteral("two.txt"))),
                  QUrl::fromLocalFile(disk.path(QStringLiteral("three.txt")))});
    // Drag and drop events for the text field are delivered to its viewport.
    QWidget* target = pane->text_field().viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The enter event must be accepted, because in a real drag a widget that refuses it never gets
    // the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(shown(), QStringLiteral("text of one.txt"));
    QCOMPARE(qt(pane->file_path()), disk.path(QStringLiteral("one.txt")));
  }
};

// The support helper runs the TestPaneTest cases with the command line arguments.
int main(int argc, char** argv) { return corvasta::test::run_in_own_home<TestPaneTest>(argc, argv); }

#include "test_pane_test.moc"
