// The command table is the only source of the window's actions: every item of the menus,
// the toolbars and the context menus of the text fields and the log carries a command of
// the table, with the table's text, and is enabled exactly when the table's rule says so.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "app/recent_folder_list.h"
#include "config/app_settings.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/rich_text_field.h"
#include "ui/test_pane.h"
#include "ui_test_support.h"

using namespace corvasta;
using namespace corvasta::ui;

namespace {

QString context_text(unsigned id) {
  const CommandSpec* spec = context_menu_spec(id);
  return spec ? QString::fromUtf8(spec->text) : QString();
}

}  // namespace

class CommandTableTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainFrame> frame;
  test::TempTree disk;

  // Every item of a context menu is the table's entry for its number, in the state its
  // rule gives for that field.
  void check_context_menu(const RichTextField& field, QMenu& menu) {
    const CommandScope scope{&field};
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) continue;
      bool numbered = false;
      const unsigned id = action->data().toUInt(&numbered);
      QVERIFY2(numbered, qPrintable(action->text()));
      const CommandSpec* spec = context_menu_spec(id);
      QVERIFY2(spec != nullptr, qPrintable(action->text()));
      QVERIFY2(action->text().startsWith(context_text(id)), qPrintable(action->text()));
      QCOMPARE(action->isEnabled(), rule_allows(spec->enabled, scope));
    }
  }

 private slots:
  void init() {
    corvasta::test::forget_text_history();
    settings().flags = default_option_flags;
    settings().folder = disk.wide();
    disk.file(QStringLiteral("a.txt"), "colour\n");
    frame = std::make_unique<MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  }

  void cleanup() {
    frame.reset();
    recent_folder_list().load({});
    disk.clear();
  }

  void menu_and_toolbar_items_come_from_the_table() {
    recent_folder_list().load({disk.wide()});
    QList<QAction*> items;
    for (QAction* popup : frame->menuBar()->actions()) {
      emit popup->menu()->aboutToShow();
      items += popup->menu()->actions();
    }
    items += frame->standard_bar()->actions();
    items += frame->font_bar()->actions();
    int checked = 0;
    for (QAction* action : items) {
      if (action->isSeparator()) continue;
      const unsigned id = action->data().toUInt();
      const bool recent = id >= command_id::recent_folder_first &&
                          id < command_id::recent_folder_first + command_id::recent_folder_count;
      QVERIFY2(command_spec(id) != nullptr || recent, qPrintable(action->text()));
      if (recent) continue;  // the recent folders are the table's "Recent Folder" item, one per entry
      QCOMPARE(action, frame->commands().action(id));
      QCOMPARE(action->text(), QString::fromUtf8(command_spec(id)->text));
      ++checked;
    }
    QVERIFY(checked > 20);
  }

  void the_update_pass_follows_the_table_rules() {
    FormReplace* form = frame->findChild<FormReplace*>();
    QVERIFY(form != nullptr);
    form->search_field()->setPlainText(QStringLiteral("colour"));
    frame->update_commands();
    const CommandScope scope = {qobject_cast<const RichTextField*>(QApplication::focusWidget())};
    for (const CommandSpec& spec : command_specs()) {
      const bool handled = frame->route(spec.id) != nullptr;
      QCOMPARE(frame->commands().action(spec.id)->isEnabled(), handled && rule_allows(spec.enabled, scope));
    }
    // With text, the Test commands follow the Test page's rule; with no folder ticked,
    // Replace All stays off.
    QVERIFY(!frame->commands().action(command_id::test_find)->isEnabled());
    frame->findChild<TestPane*>()->text_field().setPlainText(QStringLiteral("a colour"));
    frame->update_commands();
    QVERIFY(frame->commands().action(command_id::test_find)->isEnabled());
    QVERIFY(!frame->commands().action(command_id::replace_all)->isEnabled());
  }

  void context_menus_place_the_table_items() {
    FormReplace* form = frame->findChild<FormReplace*>();
    form->search_field()->setPlainText(QStringLiteral("colour"));
    form->search_field()->selectAll();
    for (RichTextField* field : {form->search_field(), form->replace_field()}) {
      const auto menu = field->make_context_menu();
      QVERIFY(menu->actions().size() >= 9);
      check_context_menu(*field, *menu);
    }

    LogPage* log = frame->findChild<LogPage*>();
    log->Write(disk.wide(QStringLiteral("a.txt")) + L": 1 replacement", log_normal, true);
    log->text_field().moveCursor(QTextCursor::Start);
    const auto menu = log->text_field().make_context_menu();
    QCOMPARE(menu->actions().first()->data().toUInt(), command_id::load_test_file_from_log);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("L&oad Test File a.txt"));
    check_context_menu(log->text_field(), *menu);

    TestPane* test = frame->findChild<TestPane*>();
    const auto test_menu = test->text_field().make_context_menu();
    check_context_menu(test->text_field(), *test_menu);
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<CommandTableTest>(argc, argv); }
#include "command_table_test.moc"
