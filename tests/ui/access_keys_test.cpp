// Access keys in the whole window: a key that a page's control shares with a menu ("Match
// &case" and "&Configure", "&Exclude:" and "&Edit") acts on the control while the focus is
// in the page and opens the menu anywhere else; every other key of the pages and the menus
// does what it says wherever the focus is.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "config/app_settings.h"
#include "ui/editable_combo.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/main_panel.h"
#include "ui/options_page.h"
#include "ui/rich_text_field.h"
#include "ui/tabbed_pane_top.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;

namespace {

// A control of a page that has an access key in its text (buttons, labels, group boxes).
struct KeyedControl {
  QWidget* control;
  QString text;
};

std::vector<KeyedControl> keyed_controls(QWidget* page) {
  std::vector<KeyedControl> found;
  for (QWidget* widget : page->findChildren<QWidget*>()) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    if (!QKeySequence::mnemonic(text).isEmpty() && widget->isEnabled()) found.push_back({widget, text});
  }
  return found;
}

bool holds_focus(const QWidget* widget) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == widget || widget->isAncestorOf(focus));
}

}  // namespace

class AccessKeysTest : public QObject {
  Q_OBJECT

 private:
  test::TempTree disk;
  std::unique_ptr<MainFrame> frame;

  FormReplace* form() const { return frame->findChild<FormReplace*>(); }
  OptionsPage* options() const { return frame->findChild<OptionsPage*>(); }
  QWidget* tree() const { return frame->findChild<FolderPane*>()->tree(); }
  QWidget* log() const { return &frame->findChild<LogPage*>()->text_field(); }
  QWidget* open_popup() const { return QApplication::activePopupWidget(); }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  void press_access_key(const QString& text) {
    const QKeyCombination key = QKeySequence::mnemonic(text)[0];
    press(key.key(), key.keyboardModifiers());
  }
  // Esc closes the menu, a second Esc leaves the menu bar, as for any menu.
  void close_popup() {
    while (QWidget* popup = open_popup()) QTest::keyClick(popup, Qt::Key_Escape);
    if (frame->menuBar()->hasFocus()) QTest::keyClick(frame->menuBar(), Qt::Key_Escape);
  }
  QWidget* widget_named(const QString& name) const {
    if (name == QLatin1String("search")) return form()->search_field();
    if (name == QLatin1String("include")) return form()->include_combo();
    if (name == QLatin1String("encoding")) return form()->encoding_combo();
    if (name == QLatin1String("tree")) return tree();
    return log();
  }

 private slots:
  // The style of Linux desktops without a theme of their own.
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

  void init() {
    corvasta::test::forget_text_history();
    settings().folder = disk.wide();
    settings().modes = 0;
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  }

  void cleanup() {
    close_popup();
    frame.reset();
  }

  // Inside the Replace page Alt+C ticks "Match case" and Alt+E goes to the exclude filter,
  // from whichever control holds the focus; no menu opens.
  void page_keys_win_inside_the_page_data() {
    QTest::addColumn<QString>("start");
    for (const char* start : {"search", "include", "encoding"}) QTest::newRow(start) << start;
  }
  void page_keys_win_inside_the_page() {
    QFETCH(QString, start);
    QCheckBox* match_case = form()->option_box(FormReplace::match_case);
    widget_named(start)->setFocus();
    press(Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(match_case->isChecked());
    QCOMPARE(QApplication::focusWidget(), match_case);
    QVERIFY(!open_popup());

    widget_named(start)->setFocus();
    press(Qt::Key_E, Qt::AltModifier);
    QVERIFY(holds_focus(form()->exclude_combo()));
    QVERIFY(!open_popup());
    // Typed text lands in the filter, without the letter of the key.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("*.bak"));
    QCOMPARE(form()->exclude_combo()->currentText(), QStringLiteral("*.bak"));
  }

  // Outside the page the same keys open the Configure and Edit menus, and the page is left
  // as it was.
  void menu_keys_win_outside_the_page_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("menu");
    QTest::newRow("Alt+C in the tree") << "tree" << int(Qt::Key_C) << 3;
    QTest::newRow("Alt+E in the tree") << "tree" << int(Qt::Key_E) << 1;
    QTest::newRow("Alt+C in the log") << "log" << int(Qt::Key_C) << 3;
    QTest::newRow("Alt+E in the log") << "log" << int(Qt::Key_E) << 1;
  }
  void menu_keys_win_outside_the_page() {
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(int, menu);
    QWidget* focus = widget_named(start);
    focus->setFocus();
    press(Qt::Key(key), Qt::AltModifier);
    QCOMPARE(open_popup(), frame->menu(menu));
    QCOMPARE(QApplication::focusWidget(), focus);
    QCheckBox* match_case = form()->option_box(FormReplace::match_case);
    QVERIFY(!match_case->isDown() && !match_case->isChecked());  // not pressed, not about to be
    close_popup();
    QCOMPARE(QApplication::focusWidget(), focus);
  }

  // Every access key of both pages reaches its control while the focus is in the page.
  void every_page_key_reaches_its_control_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("Replace") << 0;
    QTest::newRow("Options") << 1;
  }
  void every_page_key_reaches_its_control() {
    QFETCH(int, tab);
    press(Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
    QWidget* page = tab == 0 ? static_cast<QWidget*>(form()) : options();
    QVERIFY(holds_focus(page));
    const std::vector<KeyedControl> controls = keyed_controls(page);
    QVERIFY(!controls.empty());
    for (const KeyedControl& keyed : controls) {
      auto* label = qobject_cast<QLabel*>(keyed.control);
      QWidget* target = label ? label->buddy() : keyed.control;
      // A button is pressed (Reset then turns itself off and gives the focus away); any
      // other control takes the focus.
      auto* button = qobject_cast<QAbstractButton*>(target);
      QSignalSpy clicks(button ? button : target, button ? SIGNAL(clicked(bool)) : SIGNAL(destroyed()));
      press_access_key(keyed.text);
      QVERIFY2(!open_popup(), qPrintable(keyed.text));
      if (button)
        QTRY_VERIFY2(clicks.count() == 1, qPrintable(keyed.text));
      else
        QVERIFY2(holds_focus(target), qPrintable(keyed.text));
    }
  }

  // Every menu opens by its key from the folder tree and the log, and with the Alt keys that
  // no page uses also from inside the Replace page.
  void every_menu_key_opens_its_menu_data() {
    QTest::addColumn<QString>("start");
    for (const char* start : {"tree", "log", "search"}) QTest::newRow(start) << start;
  }
  void every_menu_key_opens_its_menu() {
    QFETCH(QString, start);
    const std::vector<KeyedControl> page_keys = keyed_controls(form());
    const QList<QAction*> titles = frame->menuBar()->actions();
    for (int index = 0; index < titles.size(); ++index) {
      const QString title = titles[index]->text();
      const bool shared = std::any_of(page_keys.begin(), page_keys.end(), [&](const KeyedControl& keyed) {
        return QKeySequence::mnemonic(keyed.text) == QKeySequence::mnemonic(title);
      });
      if (shared && start == QLatin1String("search")) continue;
      widget_named(start)->setFocus();
      press_access_key(title);
      QVERIFY2(open_popup() == frame->menu(index), qPrintable(title));
      close_popup();
    }
  }

  // F10 opens the File menu wherever the focus is, the page included.
  void f10_opens_the_first_menu_data() {
    QTest::addColumn<QString>("start");
    for (const char* start : {"tree", "log", "search"}) QTest::newRow(start) << start;
  }
  void f10_opens_the_first_menu() {
    QFETCH(QString, start);
    widget_named(start)->setFocus();
    press(Qt::Key_F10);
    QCOMPARE(open_popup(), frame->menu(0));
    QVERIFY(frame->menu(0)->activeAction());
  }

  // Alt pressed and released alone lights the menu bar, even in the page; a letter then
  // opens its menu, so Configure and Edit are reachable from the page by keys too.
  void alt_alone_reaches_every_menu_from_the_page() {
    for (const auto& [letter, menu] : {std::pair{Qt::Key_C, 3}, std::pair{Qt::Key_E, 1}}) {
      form()->search_field()->setFocus();
      QTest::keyPress(form()->search_field(), Qt::Key_Alt, Qt::AltModifier);
      QTest::keyRelease(form()->search_field(), Qt::Key_Alt, Qt::NoModifier);
      QVERIFY(frame->menuBar()->hasFocus());
      QCOMPARE(frame->menuBar()->activeAction(), frame->menuBar()->actions().front());
      press(letter);
      QCOMPARE(open_popup(), frame->menu(menu));
      close_popup();
      QCOMPARE(QApplication::focusWidget(), form()->search_field());
    }
    QVERIFY(!form()->option_box(FormReplace::match_case)->isChecked());
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<AccessKeysTest>(argc, argv); }

#include "access_keys_test.moc"
