// The text field: plain-text paste, Paste HTML, the paste limit, the line breaks handed to
// the program, and the context menu with its enabling rules, driven by keys and clicks.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"

using namespace corvasta;
using corvasta::ui::RichTextField;

namespace {

void put_on_clipboard(const QString& text, const QByteArray& html = {}) {
  auto* data = new QMimeData;
  if (!text.isNull()) data->setText(text);
  if (!html.isNull()) data->setData(QStringLiteral("text/html"), html);
  QApplication::clipboard()->setMimeData(data);
}

QStringList menu_texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return texts;
}

QString enabled_commands(QMenu& menu) {
  QStringList ids;
  for (const QAction* action : menu.actions())
    if (!action->isSeparator() && action->isEnabled()) ids << QString::number(action->data().toInt());
  return ids.join(u' ');
}

// Runs the next popup menu's check and closes it, so a test can open a menu with exec.
// A right click as the window system reports it to the text area.
void right_click(RichTextField& field, QPoint point) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, point, field.viewport()->mapToGlobal(point));
  QApplication::sendEvent(field.viewport(), &event);
}

struct PopupSpy {
  QStringList texts;
  bool seen = false;
  void arm() {
    QTimer::singleShot(0, [this] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen = true;
        texts = menu_texts(*menu);
        menu->close();
      }
    });
  }
};

}  // namespace

class RichTextFieldTest : public QObject {
  Q_OBJECT

  QStringList questions_;

 private slots:
  void init() {
    questions_.clear();
    // Each question the field would ask is recorded and answered with Ok, so a warning never opens
    // a blocking dialog and a test can count what was asked.
    ui::set_answerer([this](const ui::Question& question) {
      questions_ << question.text;
      return QMessageBox::Ok;
    });
    // This resets the options before every test, so the line-break choice set by one data row does
    // not carry over into the next test.
    settings().flags = default_option_flags;
  }
  void cleanup() { ui::set_answerer(nullptr); }

  void paste_inserts_characters_only() {
    RichTextField field;
    field.show();
    // The clipboard holds both plain text and HTML. Ctrl+V and Shift+Insert must take only the
    // plain text.
    put_on_clipboard(QStringLiteral("bold word"), "<b>bold</b> word");
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field.toPlainText(), QStringLiteral("bold word"));
    QTest::keyClick(&field, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(field.toPlainText(), QStringLiteral("bold wordbold word"));
    // A paste is one undoable change.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.toPlainText(), QStringLiteral("bold word"));
  }

  void paste_html_inserts_the_copied_markup() {
    RichTextField field;
    field.show();
    put_on_clipboard(QStringLiteral("word"),
                     "<html><body>\r\n<!--StartFragment--><b>word</b><!--EndFragment-->\r\n</body></html>");
    QTest::keyClick(&field, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(field.toPlainText(), QStringLiteral("<b>word</b>"));
  }

  void paste_html_of_bad_utf8_inserts_nothing_and_says_nothing() {
    RichTextField field;
    // paste_clipboard(true) is the Paste HTML path. It returns false, leaves the field empty and
    // records no question.
    put_on_clipboard(QStringLiteral("word"), "<b>\xC3\x28</b>");
    QVERIFY(!field.paste_clipboard(true));
    QCOMPARE(field.toPlainText(), QString());
    QVERIFY(questions_.isEmpty());
  }

  void paste_past_the_limit_is_refused_with_a_warning() {
    RichTextField field;
    field.set_text_limit(32768);
    // Worked numbers: 32760 characters with 20 selected. Pasting 10 gives 32770 and 9 gives 32769,
    // so both are refused. Pasting 8 gives exactly 32768 and is allowed, leaving 32760 - 20 + 8 =
    // 32748 characters.
    field.setPlainText(QString(32760, u'x'));
    QTextCursor selection = field.textCursor();
    selection.setPosition(0);
    selection.setPosition(20, QTextCursor::KeepAnchor);
    field.setTextCursor(selection);
    // The whole text counts, though the selection would be replaced.
    put_on_clipboard(QString(10, u'y'));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(questions_, QStringList{QStringLiteral("Action would exceed the limit on text in this control")});
    QCOMPARE(field.toPlainText(), QString(32760, u'x'));
    // One past the limit is refused, exactly at the limit is allowed.
    put_on_clipboard(QString(9, u'y'));
    // Each refusal adds one warning, so the second refused paste brings the count to 2.
    QVERIFY(!field.paste_clipboard(false));
    QCOMPARE(questions_.size(), 2);
    put_on_clipboard(QString(8, u'y'));
    QVERIFY(field.paste_clipboard(false));
    QCOMPARE(field.toPlainText().size(), 32760 - 20 + 8);
  }

  void limit_counts_wide_characters() {
    RichTextField field;
    field.set_text_limit(2);
    // A limit of 2 accepts these two characters even though they take four UTF-16 units. The limit
    // therefore counts characters, not units.
    put_on_clipboard(QStringLiteral("\U0001F600\U0001F600"));  // two characters, four UTF-16 units
    QVERIFY(field.paste_clipboard(false));
    QVERIFY(questions_.isEmpty());
  }

  void program_text_uses_the_literal_line_break_option_data() {
    QTest::addColumn<std::uint32_t>("flag");
    QTest::addColumn<QString>("expected");
    // In each row, Return ends a paragraph and Shift+Return breaks inside one. Both come out as
    // the chosen break. For CR LF the expected length is 3+2+3+2+6 = 16.
    QTest::newRow("CR LF") << option_bit::line_breaks_crlf << QStringLiteral("one\r\ntwo\r\n\u00A0three");
    QTest::newRow("LF") << option_bit::line_breaks_lf << QStringLiteral("one\ntwo\n\u00A0three");
    QTest::newRow("CR") << option_bit::line_breaks_cr << QStringLiteral("one\rtwo\r\u00A0three");
  }
  void program_text_uses_the_literal_line_break_option() {
    QFETCH(std::uint32_t, flag);
    QFETCH(QString, expected);
    // The line-break bits are cleared before one is set, so exactly one break style is active.
    settings().flags = (default_option_flags & ~option_bit::line_breaks_mask) | flag;
    RichTextField field;
    field.show();
    QTest::keyClicks(&field, QStringLiteral("one"));
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClicks(&field, QStringLiteral("two"));
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);  // a break inside the paragraph
    QTest::keyClicks(&field, QStringLiteral("\u00A0three"));   // no-break space is kept as it is
    QCOMPARE(QString::fromStdWString(field.program_text()), expected);
    // The reported length must match the converted text, counting each CR LF as two units.
    QCOMPARE(field.program_text_length(), static_cast<std::size_t>(expected.size()));
  }

  void context_menu_lists_its_items_in_order() {
    RichTextField field;
    const auto menu = field.make_context_menu();
    // Separators appear as "-", so this checks the group order as well as the item texts.
    QCOMPARE(menu_texts(*menu), (QStringList{"Select &All\tCtrl+A", "D&elete All", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
                                             "&Paste\tCtrl+V", "Paste &HTML\tCtrl+H", "&Delete\tDel", "-",
                                             "&Undo\tCtrl+Z", "&Redo\tCtrl+Y"}));
  }

  void owner_items_come_first_with_a_separator() {
    RichTextField field;
    field.set_extra_menu([](QMenu& menu) { menu.addAction(QStringLiteral("Mine")); });
    const auto menu = field.make_context_menu();
    // Only the first three entries are checked: the owner's item, a separator, then the field's
    // own first item.
    QCOMPARE(menu_texts(*menu).mid(0, 3), (QStringList{"Mine", "-", "Select &All\tCtrl+A"}));
  }

  void context_menu_enabling_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("select_some");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<QByteArray>("clipboard_html");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("enabled");
    // Ids: 57642 select all, 57633 delete all, 57635 cut, 57634 copy, 57637 paste,
    // 32815 paste HTML, 57632 delete, 57643 undo, 57644 redo.
    QTest::newRow("empty, text on clipboard") << QString() << false << false << QByteArray() << false << "57637";
    // With HTML on the clipboard as well, Paste HTML is enabled alongside Paste.
    QTest::newRow("empty, HTML on clipboard") << QString() << false << false << QByteArray("<b>x</b>") << false
                                              << "57637 32815";
    QTest::newRow("text, no selection") << "abc" << false << false << QByteArray() << false << "57642 57633 57637";
    QTest::newRow("selection") << "abc" << true << false << QByteArray() << false
                               << "57642 57633 57635 57634 57637 57632";
    // A read-only field keeps only Select All and Copy, even when there is a selection and HTML on
    // the clipboard.
    QTest::newRow("read-only selection") << "abc" << true << true << QByteArray("<b>x</b>") << false << "57642 57634";
    // Typing into the empty field creates an undo step and gives the field text. That enables
    // Undo, Select All and Delete All.
    QTest::newRow("after typing") << QString() << false << false << QByteArray() << true << "57642 57633 57637 57643";
  }
  void context_menu_enabling() {
    QFETCH(QString, text);
    QFETCH(bool, select_some);
    QFETCH(bool, read_only);
    QFETCH(QByteArray, clipboard_html);
    QFETCH(bool, typed);
    QFETCH(QString, enabled);
    // An empty data value is passed on as a null array, so put_on_clipboard adds no HTML format
    // and only Paste can be enabled.
    put_on_clipboard(QStringLiteral("clip"), clipboard_html.isEmpty() ? QByteArray() : clipboard_html);
    RichTextField field;
    field.show();
    field.setPlainText(text);
    if (select_some) field.selectAll();
    if (typed) QTest::keyClicks(&field, QStringLiteral("ab"));
    // Read-only is set after typing, so the typed keys still reach the text.
    field.setReadOnly(read_only);
    const auto menu = field.make_context_menu();
    QCOMPARE(enabled_commands(*menu), enabled);
  }

  void undo_then_redo_from_the_menu() {
    RichTextField field;
    field.show();
    QTest::keyClicks(&field, QStringLiteral("ab"));
    // Undo is run through the menu's command path, while redo below uses the Ctrl+Y key. This
    // checks that both paths share one history.
    field.run_command(RichTextField::cmd_undo);
    QCOMPARE(field.toPlainText(), QString());
    QVERIFY(field.is_command_enabled(RichTextField::cmd_redo));
    QTest::keyClick(&field, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(field.toPlainText(), QStringLiteral("ab"));
  }

  void delete_all_clears_the_field() {
    RichTextField field;
    field.setPlainText(QStringLiteral("one\ntwo"));
    field.run_command(RichTextField::cmd_delete_all);
    QCOMPARE(field.toPlainText(), QString());
  }

  void right_click_places_the_caret_only_without_a_selection() {
    RichTextField field;
    field.resize(400, 200);
    field.setPlainText(QStringLiteral("alpha beta gamma"));
    field.show();
    // The window must be exposed before cursorRect can give a real point to click on.
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.moveCursor(QTextCursor::Start);
    QTextCursor at_beta = field.textCursor();
    // Position 8 lies between the "t" and the "a" of "beta" (alpha is 0-4, the space is 5, beta is
    // 6-9).
    at_beta.setPosition(8);  // inside "beta"
    const QPoint point = field.cursorRect(at_beta).center();

    PopupSpy spy;
    spy.arm();
    right_click(field, point);
    QTRY_VERIFY(spy.seen);
    // With no selection, the right click moves the caret to the clicked position and selects
    // nothing.
    QCOMPARE(field.textCursor().position(), 8);
    QVERIFY(!field.textCursor().hasSelection());

    field.selectAll();
    // The spy is reset in place, so the timer that arm() starts captures the same object that the
    // QTRY check below reads.
    spy = PopupSpy{};
    spy.arm();
    right_click(field, point);
    QTRY_VERIFY(spy.seen);
    // With a selection, the right click keeps the whole selection instead of moving the caret.
    QCOMPARE(field.textCursor().selectedText(), QStringLiteral("alpha beta gamma"));
  }

  void keyboard_opens_the_menu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  }
  void keyboard_opens_the_menu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    RichTextField field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    PopupSpy spy;
    spy.arm();
    // Both the Menu key and Shift+F10 must open the same popup that a right click opens.
    QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(spy.seen);
    // No owner items were added, so the popup begins with the field's own Select All.
    QCOMPARE(spy.texts.first(), QStringLiteral("Select &All\tCtrl+A"));
  }
};

// QTEST_MAIN builds the application and runs each private slot, with init before each test and
// cleanup after it.
QTEST_MAIN(RichTextFieldTest)
#include "rich_text_field_test.moc"
