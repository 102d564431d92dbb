// The undo history of the Test page, driven by key presses: 100 steps with the oldest
// dropped, typing undone as a user expects, a paste and an edit block as one step each, the
// modified mark following undo and redo back to the loaded or saved text, a load starting
// an empty history; and the undo limit as a setting of any text field.
#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>

#include "config/app_settings.h"
#include "ui/file_dialog.h"
#include "ui/rich_text_field.h"
#include "ui/test_pane.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::TempTree;

namespace {

constexpr char16_t home_key = 0x01;
constexpr char16_t paste_key = 0x16;
constexpr char16_t delete_key = 0x7f;

// Presses keys in the field: \b Backspace, \x7f Delete, \n Enter, \x01 Home, \x16 Ctrl+V;
// any other character is typed.
void play(QWidget& field, const QString& keys) {
  for (const QChar key : keys) {
    switch (key.unicode()) {
      case u'\b': QTest::keyClick(&field, Qt::Key_Backspace); break;
      case delete_key: QTest::keyClick(&field, Qt::Key_Delete); break;
      case u'\n': QTest::keyClick(&field, Qt::Key_Return); break;
      case home_key: QTest::keyClick(&field, Qt::Key_Home); break;
      case paste_key: QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier); break;
      default: QTest::keyClick(&field, key.toLatin1()); break;
    }
  }
}

void undo_key(QWidget& field) { QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier); }
void redo_key(QWidget& field) { QTest::keyClick(&field, Qt::Key_Y, Qt::ControlModifier); }

}  // namespace

class TestPaneUndoTest : public QObject {
  Q_OBJECT

  TempTree disk;
  std::unique_ptr<QTabWidget> tabs;
  TestPane* pane = nullptr;

  RichTextField& field() const { return pane->text_field(); }
  QString shown() const { return field().toPlainText(); }
  bool modified() const { return field().document()->isModified(); }
  // Loads a file holding text, with the caret at its end.
  void load_text(const QByteArray& text) {
    disk.file(QStringLiteral("loaded.txt"), text);
    QVERIFY(pane->LoadFile(disk.wide(QStringLiteral("loaded.txt")), L"UTF-8"));
    field().moveCursor(QTextCursor::End);
  }

 private slots:
  void init() {
    settings().flags = default_option_flags;
    tabs = std::make_unique<QTabWidget>();
    pane = new TestPane;
    tabs->addTab(pane, QStringLiteral("Test"));
    tabs->resize(600, 400);
    tabs->show();
    field().setFocus();
    QApplication::clipboard()->setText(QStringLiteral("XY"));
  }

  void cleanup() {
    set_save_file_chooser(nullptr);
    tabs.reset();
    disk.clear();
  }

  // Each letter typed at the start of the line is a step of its own; the 101st drops the
  // first step, not the first edit's text.
  void keeps_the_last_hundred_steps() {
    load_text("x");
    QString letters;
    for (int i = 0; i < 101; ++i) {
      const QChar letter(u'a' + i % 26);
      play(field(), QString(QChar(home_key)) + letter);
      letters.prepend(letter);
    }
    QCOMPARE(shown(), letters + u'x');
    for (int undone = 1; undone <= 100; ++undone) {
      QVERIFY(field().is_command_enabled(RichTextField::cmd_undo));
      undo_key(field());
      QCOMPARE(shown(), letters.right(101 - undone) + u'x');
    }
    QCOMPARE(shown(), QStringLiteral("ax"));
    QVERIFY(!field().is_command_enabled(RichTextField::cmd_undo));
    undo_key(field());
    QCOMPARE(shown(), QStringLiteral("ax"));
    // The loaded text can no longer be reached, so the text stays modified.
    QVERIFY(modified());

    for (int i = 0; i < 100; ++i) redo_key(field());
    QCOMPARE(shown(), letters + u'x');
    QVERIFY(!field().is_command_enabled(RichTextField::cmd_redo));
  }

  // Keys pressed at the end of "one", then the texts each Ctrl+Z leaves, back to "one".
  void typing_is_undone_as_a_user_expects_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("undone");
    QTest::newRow("a word") << " two"
                            << "one two" << QStringList{"one"};
    QTest::newRow("Backspaces") << "\b\b"
                                << "o" << QStringList{"one"};
    QTest::newRow("Deletes") << QString(QChar(home_key)) + QChar(delete_key) + QChar(delete_key) << "e"
                             << QStringList{"one"};
    QTest::newRow("Enter") << " two\nthree"
                           << "one two\nthree" << QStringList{"one two\n", "one two", "one"};
    QTest::newRow("typing elsewhere") << " two" + QString(QChar(home_key)) + "zero "
                                      << "zero one two" << QStringList{"one two", "one"};
    QTest::newRow("a correction") << "ab\bc"
                                  << "oneac" << QStringList{"onea", "oneab", "one"};
    QTest::newRow("a paste") << "ab" + QString(QChar(paste_key)) + "cd"
                             << "oneabXYcd" << QStringList{"oneabXY", "oneab", "one"};
  }
  void typing_is_undone_as_a_user_expects() {
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QStringList, undone);
    load_text("one");
    play(field(), keys);
    QCOMPARE(shown(), typed);
    QVERIFY(modified());
    for (const QString& text : undone) {
      undo_key(field());
      QCOMPARE(shown(), text);
    }
    QVERIFY(!field().can_undo());
    QVERIFY(!modified());  // back at the loaded text
    for (qsizetype i = undone.size() - 2; i >= 0; --i) {
      redo_key(field());
      QCOMPARE(shown(), undone[i]);
    }
    redo_key(field());
    QCOMPARE(shown(), typed);
    QVERIFY(modified());
  }

  // The modified mark follows undo and redo to the loaded text and then to the saved one.
  void modified_mark_follows_undo_and_redo() {
    load_text("one");
    play(field(), " two");
    QVERIFY(modified());
    undo_key(field());
    QVERIFY(!modified());
    redo_key(field());
    QVERIFY(modified());

    set_save_file_chooser([this](const SaveFileRequest&) { return disk.path(QStringLiteral("saved.txt")); });
    QVERIFY(pane->save_as());
    QVERIFY(!modified());
    undo_key(field());
    QCOMPARE(shown(), QStringLiteral("one"));
    QVERIFY(modified());
    redo_key(field());
    QVERIFY(!modified());

    // Typing after an undo drops the steps that led to the saved text.
    undo_key(field());
    play(field(), "!");
    QCOMPARE(shown(), QStringLiteral("one!"));
    QVERIFY(!field().can_redo());
    undo_key(field());
    QCOMPARE(shown(), QStringLiteral("one"));
    QVERIFY(modified());
  }

  // A loaded file, after a good or a failed load and after Reload of a changed text,
  // starts with an empty history and unmodified.
  void a_load_starts_an_empty_history() {
    play(field(), "typed");
    QVERIFY(field().can_undo());
    load_text("file");
    QVERIFY(!field().can_undo());
    QVERIFY(!modified());
    undo_key(field());
    QCOMPARE(shown(), QStringLiteral("file"));

    play(field(), "!");
    pane->Reload();
    QCOMPARE(shown(), QStringLiteral("file"));
    QVERIFY(!field().can_undo() && !modified());

    play(field(), "!");
    test::Answers answers;
    QVERIFY(!pane->LoadFile(disk.wide(QStringLiteral("missing.txt")), L"UTF-8"));
    QVERIFY(shown().isEmpty());
    QVERIFY(!field().can_undo() && !modified());
  }

  // Test Replace's edit block is one step, even right after typing.
  void an_edit_block_is_one_step() {
    load_text("red apple\nred door");
    play(field(), "s");
    pane->SetSelection(0, -1);
    pane->ReplaceSelection(L"green apple\ngreen doors");
    undo_key(field());
    QCOMPARE(shown(), QStringLiteral("red apple\nred doors"));
    undo_key(field());
    QCOMPARE(shown(), QStringLiteral("red apple\nred door"));
    QVERIFY(!modified());
  }

  // The limit of any field: 0 keeps no undo at all (as the Log page wants).
  void the_limit_is_a_setting_of_the_field_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("undone");
    QTest::newRow("none") << 0 << QStringList{"a\nb\nc", "a\nb\nc"};
    QTest::newRow("two") << 2 << QStringList{"a\nb\n", "a\nb", "a\nb"};
  }
  void the_limit_is_a_setting_of_the_field() {
    QFETCH(int, limit);
    QFETCH(QStringList, undone);
    RichTextField field;
    field.set_undo_limit(limit);
    field.show();
    play(field, "a\nb\nc");  // five steps: a, Enter, b, Enter, c
    QCOMPARE(field.toPlainText(), QStringLiteral("a\nb\nc"));
    for (const QString& text : undone) {
      undo_key(field);
      QCOMPARE(field.toPlainText(), text);
    }
    QVERIFY(!field.is_command_enabled(RichTextField::cmd_undo));
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<TestPaneUndoTest>(argc, argv); }

#include "test_pane_undo_test.moc"
