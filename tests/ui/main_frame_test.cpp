// The main window driven as a user drives it: menus, keys, routing, panes, fonts, the close
// prompt and the status bar.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

#include "app/recent_folder_list.h"
#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "fake_sinks.h"
#include "ui/border_pane.h"
#include "ui/command_ids.h"
#include "ui/command_rules.h"
#include "ui/command_table.h"
#include "ui/command_target.h"
#include "ui/folder_change_prompt.h"
#include "ui/main_frame.h"
#include "ui/main_panel.h"
#include "ui/places.h"
#include "ui/question.h"
#include "ui/service_hooks.h"
#include "ui/status_bar.h"
#include "ui/tabbed_pane_btm.h"
#include "ui/tabbed_pane_top.h"
#include "ui/titled_pane.h"

using namespace corvasta;
using namespace corvasta::ui;

namespace {

// A text page that takes Save As only while it is the page in front, as the Log and Test
// pages do, and counts what reaches it.
class SavingPage : public BorderPane, public CommandTarget, public SaveTarget {
 public:
  // The page's parent's parent is taken to be the tabbed control. If that cast fails, Save As is
  // not accepted. Each fonts_changed that reaches the page is counted.
  explicit SavingPage(QWidget* parent) : BorderPane(parent) {
    set_body(new QPlainTextEdit);
    add_command(command_id::save_as, {.run = [this] { ++saves; },
                                      .accepts = [this] {
                                        auto* tabs = qobject_cast<TabbedCtrl*>(parentWidget()->parentWidget());
                                        return tabs && tabs->is_current_page(this);
                                      }});
    add_command(command_id::fonts_changed, {.run = [this] { ++font_updates; }});
  }
  // Always true, so whether Save As applies depends only on the accepts rule.
  bool has_text_to_save() const override { return true; }
  int saves = 0;
  int font_updates = 0;
};

// Hidden actions are skipped, so the list matches what the user sees in the menu.
QStringList menu_texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible()) continue;
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  return texts;
}

}  // namespace

// frame_ is rebuilt in init for every test. log_page_ and test_page_ are set by the factories as
// that frame builds its lower pane. asked_ records every question, and answer_ is what each one
// gets back.
class MainFrameTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainFrame> frame_;
  SavingPage* log_page_ = nullptr;
  SavingPage* test_page_ = nullptr;
  QList<Question> asked_;
  // init does not reset this, so every test that can trigger a question sets it first.
  QMessageBox::StandardButton answer_ = QMessageBox::Cancel;

  // Sends the key where a real keystroke would go: to the focus widget, or to the frame when
  // nothing has focus.
  void press(QKeyCombination key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame_.get();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
  }
  TabbedPaneTop* upper() const { return frame_->main_panel()->upper(); }
  TabbedPaneBtm* lower() const { return frame_->main_panel()->lower(); }
  // Looks up the frame's action for a command id in its command table. Enabled and checked states
  // are read from it after update_commands.
  QAction* action(unsigned id) const { return frame_->commands().action(id); }

 private slots:
  // Runs once, before any frame exists, so every frame built in init uses these factories. The
  // stored pointers always refer to the current frame's pages.
  void initTestCase() {
    place_factories().log_page = [this](QWidget* parent) { return log_page_ = new SavingPage(parent); };
    place_factories().test_page = [this](QWidget* parent) { return test_page_ = new SavingPage(parent); };
    // The frame's own routing is tested with stand-in handlers, not the Replace page's.
    place_factories().replace_page = [](QWidget* parent) { return new QWidget(parent); };
    set_answerer([this](const Question& question) {
      asked_ << question;
      return answer_;
    });
  }

  // settings() is shared between tests, and several tests change it. Each test therefore starts
  // from the same values, with no backups and with the focus in the folder tree, which the F6 test
  // relies on.
  void init() {
    settings().font_scale = 100;
    settings().monospaced = false;
    settings().control_bars = 7;
    settings().main_placement = {20, 30, 900, 640, 0, 230, 300};
    undo_store().backups_exist = false;
    asked_.clear();
    frame_ = std::make_unique<MainFrame>();
    frame_->show();
    QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
    frame_->folder_pane()->take_focus();
  }

  // service_hooks() is reset so that a hook installed by one test, such as open_help, does not
  // reach the next.
  void cleanup() {
    undo_store().backups_exist = false;
    frame_.reset();
    service_hooks() = {};
  }

  // Each popup's visible items must match in order, with "-" for separators. On the standard
  // toolbar, an empty tooltip stands for a separator. Every non-separator tool on both bars needs
  // an icon.
  void menu_bar_holds_every_item_in_order() {
    const QStringList titles = {"&File", "&Edit", "&View", "&Configure", "&Help"};
    const QList<QStringList> items = {
        {"&Load Test File ...\tCtrl+O", "&Reload Test File\tCtrl+R", "-", "&Save As ...\tF12", "-",
         "&Delete Undo Files", "-", "Recent Folder", "-", "E&xit"},
        {"Replace &All\tF9", "Pre&view\tF8", "Replace tic&ked", "&Cancel\tEsc", "-", "&Undo\tShift+F9", "&Redo\tCtrl+F9", "-", "Test &Find\tF3",
         "Test Sub-e&xpressions\tCtrl+F3", "Test R&eplace\tF4", "-", "Clear &Log"},
        {"Standard &Toolbar", "&Font Toolbar", "-", "&Next Pane\tF6", "&Previous Pane\tShift+F6", "-",
         "&Folder Selector\tCtrl+0", "&Replace Tab\tCtrl+1", "&Options Tab\tCtrl+2", "&Log Tab\tCtrl+5",
         "T&est Tab\tCtrl+6", "Previe&w Tab\tCtrl+7", "Hi&story Tab\tCtrl+8", "-", "Refres&h Folders\tF5"},
        {"&Increase font size\tCtrl++", "&Decrease font size\tCtrl+-", "&Set fixed pitch font\tCtrl+M"},
        {"&Help Topics\tCtrl+F1", "Tip of the &Day", "-", "&Forums", "&Check for updates...", "-",
         "&About Corvasta..."},
    };
    const QList<QAction*> popups = frame_->menuBar()->actions();
    QCOMPARE(popups.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
      QCOMPARE(popups[i]->text(), titles[i]);
      QCOMPARE(menu_texts(popups[i]->menu()), items[i]);
    }
    const QStringList standard = {"Load a Test File", "Save As", "", "Replace All", "Preview", "Cancel", "", "Undo", "Redo"};
    QStringList shown;
    for (QAction* a : frame_->standard_bar()->actions()) shown << (a->isSeparator() ? QString() : a->toolTip());
    QCOMPARE(shown, standard);
    for (QAction* a : frame_->standard_bar()->actions() + frame_->font_bar()->actions())
      QVERIFY2(a->isSeparator() || !a->icon().isNull(), qPrintable(a->toolTip()));
    QCOMPARE(action(command_id::replace_all)->statusTip(), QStringLiteral("Run the replace command"));
  }

  // Before any folder is known, the first recent-folder item is disabled. Showing the File menu
  // replaces the hidden placeholder with numbered entries, and a long path is shortened with
  // "/.../". Two actions past the placeholder is the second entry. The global list is emptied at
  // the end.
  void recent_folders_replace_the_placeholder() {
    QVERIFY(!action(command_id::recent_folder_first)->isEnabled());
    recent_folder_list().load({L"/srv/texts", L"/home/ann/projects/corvasta/src/engine"});
    test::FakeFolders folders;
    QMenu* file = frame_->menu(0);
    emit file->aboutToShow();
    const QStringList texts = menu_texts(file);
    QCOMPARE(texts.mid(7, 3), (QStringList{"&1 /srv/texts", "&2 /.../corvasta/src/engine", "-"}));
    file->actions()[file->actions().indexOf(action(command_id::recent_folder_first)) + 2]->trigger();
    QCOMPARE(folders.selected, std::vector<std::wstring>{L"/home/ann/projects/corvasta/src/engine"});
    recent_folder_list().load({});
  }

  // Without a run context, Replace All and Cancel are disabled, while the frame's own Next Pane is
  // enabled. The checked states mirror settings. A handler added later for Cancel is enabled only
  // while the context is busy, and Escape then runs it once.
  void frame_commands_follow_their_enabling_rules() {
    // Commands whose windows do not exist yet are disabled; the frame's own are not.
    frame_->update_commands();
    QVERIFY(!action(command_id::replace_all)->isEnabled());
    QVERIFY(!action(command_id::cancel)->isEnabled());
    QVERIFY(action(command_id::next_pane)->isEnabled());
    QVERIFY(action(command_id::standard_toolbar)->isChecked());
    QVERIFY(!action(command_id::fixed_pitch_font)->isChecked());

    // A later window plugs in a handler with its rule.
    test::FakeContext context;
    CommandTarget form;
    int cancels = 0;
    form.add_command(command_id::cancel, {.run = [&] { ++cancels; }});
    frame_->update_commands();
    QVERIFY(!action(command_id::cancel)->isEnabled());
    context.busy = true;
    frame_->update_commands();
    QVERIFY(action(command_id::cancel)->isEnabled());
    press(Qt::Key_Escape);
    QCOMPARE(cancels, 1);
  }

  // init sets control_bars to 7, so bits 0 and 1 start set. Hiding the font bar clears bit 1,
  // leaving 1. Hiding the standard bar and showing the font bar again leaves 2.
  void toolbars_toggle_and_keep_their_bits() {
    action(command_id::font_toolbar)->trigger();
    QVERIFY(frame_->font_bar()->isHidden());
    QCOMPARE(settings().control_bars & 3u, 1u);
    QVERIFY(!action(command_id::font_toolbar)->isChecked());
    action(command_id::standard_toolbar)->trigger();
    action(command_id::font_toolbar)->trigger();
    QCOMPARE(settings().control_bars & 3u, 2u);
    QVERIFY(frame_->standard_bar()->isHidden());
    QVERIFY(!frame_->font_bar()->isHidden());
  }

  // F12 goes to the log page while its body has focus. After Ctrl+6, it goes to the Test page.
  // Triggering the action from the folder pane still reaches the Test page, because it is in front
  // in the lower pane.
  void save_as_goes_to_the_page_in_front() {
    log_page_->findChild<QPlainTextEdit*>()->setFocus();
    press(Qt::Key_F12);
    QCOMPARE(log_page_->saves, 1);
    QCOMPARE(test_page_->saves, 0);
    press(Qt::CTRL | Qt::Key_6);
    press(Qt::Key_F12);
    QCOMPARE(test_page_->saves, 1);
    QCOMPARE(log_page_->saves, 1);
    // From another pane too: the page in front of the lower pane takes it.
    frame_->folder_pane()->take_focus();
    action(command_id::save_as)->trigger();
    QCOMPARE(test_page_->saves, 2);
  }

  // Forward, F6 goes from the folder tree to the upper pane, then to the log body, then back to
  // the tree. Shift+F6 from the tree goes back to the log body.
  void f6_walks_the_pane_ring() {
    QWidget* tree = static_cast<TitledPane*>(frame_->folder_pane())->body();
    QCOMPARE(QApplication::focusWidget(), tree);
    press(Qt::Key_F6);
    QVERIFY(upper()->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), log_page_->body());
    press(Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), tree);
    press(Qt::SHIFT | Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), log_page_->body());
    // With the focus outside every pane the folder selector counts as current.
    frame_->standard_bar()->setFocus();
    QApplication::focusWidget()->clearFocus();
    frame_->execute(command_id::next_pane);
    QVERIFY(upper()->isAncestorOf(QApplication::focusWidget()));
  }

  // Ctrl+6 and Ctrl+5 pick lower tabs 1 and 0, and the Log tab's body takes the focus. Ctrl+2
  // picks upper tab 1.
  void view_commands_and_tab_keys_act_on_the_pane_with_the_focus() {
    press(Qt::CTRL | Qt::Key_6);
    QCOMPARE(lower()->current_index(), 1);
    press(Qt::CTRL | Qt::Key_5);
    QCOMPARE(lower()->current_index(), 0);
    QCOMPARE(QApplication::focusWidget(), log_page_->body());

    // Ctrl+PageDown wraps in the pane that holds the focus and leaves the other alone.
    press(Qt::CTRL | Qt::Key_2);
    QCOMPARE(upper()->current_index(), 1);
    press(Qt::CTRL | Qt::Key_PageDown);
    QCOMPARE(upper()->current_index(), 0);
    QCOMPARE(lower()->current_index(), 0);
    press(Qt::CTRL | Qt::Key_PageUp);
    QCOMPARE(upper()->current_index(), 1);

    // With the focus in the folder tree neither tabbed pane reacts.
    press(Qt::CTRL | Qt::Key_0);
    QCOMPARE(QApplication::focusWidget(), static_cast<TitledPane*>(frame_->folder_pane())->body());
    press(Qt::CTRL | Qt::Key_PageDown);
    QCOMPARE(upper()->current_index(), 1);
    QCOMPARE(lower()->current_index(), 0);
  }

  // Where no browser can be started, Help > Forums says so in a message box naming the
  // address, instead of a line on the terminal.
  void forums_without_a_browser_name_the_address() {
    // The site is set to a local port. PATH points nowhere and BROWSER is unset, so no browser can
    // be found. The message adds "/forums/" to the site.
    settings().web_site = L"http://127.0.0.1:9";
    qputenv("PATH", "/nonexistent");
    qunsetenv("BROWSER");
    QVERIFY(frame_->execute(command_id::forums));
    QCOMPARE(asked_.size(), 1);
    QCOMPARE(asked_[0].text,
             QStringLiteral("No web browser could be started to open this address:\nhttp://127.0.0.1:9/forums/"));
  }

  // F1 asks the focused pane for its topic: the folder tree first, then the Options tab after
  // Ctrl+2. Ctrl+F1 opens help with an empty topic.
  void context_help_asks_the_current_pane() {
    QStringList topics;
    service_hooks().open_help = [&](const QString& topic) { topics << topic; };
    press(Qt::Key_F1);
    press(Qt::CTRL | Qt::Key_2);
    press(Qt::Key_F1);
    press(Qt::CTRL | Qt::Key_F1);
    QCOMPARE(topics, (QStringList{"UIFolder.htm", "UIOptions.htm", ""}));
  }

  // The scale moves in steps of 20 between 100 and 200. For example, 180 rises to 200, and 200
  // stays. Increase is disabled at 200 and decrease at 100. At 110, off the steps, both are
  // enabled, yet neither changes the value.
  void font_size_steps_and_limits() {
    struct Case {
      int start;
      unsigned command;
      int expected;
      bool increase_enabled;
      bool decrease_enabled;
    };
    const Case cases[] = {
        {100, command_id::increase_font, 120, true, false},
        {180, command_id::increase_font, 200, true, true},
        {200, command_id::increase_font, 200, false, true},
        {120, command_id::decrease_font, 100, true, true},
        {100, command_id::decrease_font, 100, true, false},
        {110, command_id::increase_font, 110, true, true},
        {110, command_id::decrease_font, 110, true, true},
    };
    for (const Case& c : cases) {
      settings().font_scale = c.start;
      frame_->update_commands();
      QCOMPARE(action(command_id::increase_font)->isEnabled(), c.increase_enabled);
      QCOMPARE(action(command_id::decrease_font)->isEnabled(), c.decrease_enabled);
      frame_->execute(c.command);
      QCOMPARE(settings().font_scale, c.expected);
    }
  }

  // Ctrl+M turns on fixed pitch, and Ctrl+= raises 100 to 120. Each change reaches both pages. The
  // QTRY waits allow the update to arrive after the key press returns.
  void font_changes_reach_every_target() {
    press(Qt::CTRL | Qt::Key_M);
    QVERIFY(settings().monospaced);
    QTRY_COMPARE(log_page_->font_updates, 1);
    QCOMPARE(test_page_->font_updates, 1);
    settings().font_scale = 100;
    press(Qt::CTRL | Qt::Key_Equal);
    QCOMPARE(settings().font_scale, 120);
    QTRY_COMPARE(test_page_->font_updates, 2);
    frame_->update_commands();
    QVERIFY(action(command_id::fixed_pitch_font)->isChecked());
  }

  // With backups present, closing asks one Yes/No/Cancel question. Cancel keeps the window and the
  // backups, No closes and keeps them, and Yes closes and deletes them. The deletion writes a
  // DELETE UNDO FILES line to the log.
  void close_prompt_answers() {
    test::FakeContext context;
    test::FakeLog log;
    struct Case {
      QMessageBox::StandardButton answer;
      bool closes;
      bool backups_left;
    };
    const Case cases[] = {
        {QMessageBox::Cancel, false, true},
        {QMessageBox::No, true, true},
        {QMessageBox::Yes, true, false},
    };
    for (const Case& c : cases) {
      frame_->show();
      undo_store().backups_exist = true;
      answer_ = c.answer;
      asked_.clear();
      frame_->close();
      QCOMPARE(asked_.size(), 1);
      QCOMPARE(asked_[0].text, QStringLiteral("Would you like to delete all backup files used for undo?"));
      QCOMPARE(asked_[0].caption, QStringLiteral("Corvasta"));
      QCOMPARE(asked_[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      QCOMPARE(asked_[0].icon, QMessageBox::Question);
      QCOMPARE(frame_->isVisible(), !c.closes);
      QCOMPARE(undo_store().backups_exist, c.backups_left);
    }
    QVERIFY(log.text.find(L"DELETE UNDO FILES") != std::wstring::npos);

    // Without backups the window closes at once.
    frame_->show();
    undo_store().backups_exist = false;
    asked_.clear();
    // With no backups, close returns true without asking anything.
    QVERIFY(frame_->close());
    QVERIFY(asked_.isEmpty());
  }

  // With no backups, or with the no-prompt option set, the change proceeds silently and keeps what
  // exists. Otherwise one question is asked: Cancel stops the change, and No proceeds with the
  // backups gone.
  void folder_change_prompt() {
    struct Case {
      bool backups;
      bool no_prompt_option;
      QMessageBox::StandardButton answer;
      bool proceeds;
      int questions;
      bool backups_left;
    };
    const Case cases[] = {
        {false, false, QMessageBox::Cancel, true, 0, false},
        {true, true, QMessageBox::Cancel, true, 0, true},
        {true, false, QMessageBox::Cancel, false, 1, true},
        {true, false, QMessageBox::No, true, 1, false},
    };
    const std::uint32_t flags = settings().flags;
    for (const Case& c : cases) {
      undo_store().backups_exist = c.backups;
      settings().flags = c.no_prompt_option ? flags | option_bit::no_backup_prompt_on_folder_change
                                            : flags & ~option_bit::no_backup_prompt_on_folder_change;
      answer_ = c.answer;
      asked_.clear();
      QCOMPARE(confirm_folder_change(frame_.get()), c.proceeds);
      QCOMPARE(asked_.size(), c.questions);
      QCOMPARE(undo_store().backups_exist, c.backups_left);
    }
    // Restores the flags read before the loop, since settings are shared.
    settings().flags = flags;
  }

  // A close while busy runs Cancel once and leaves the window open. Nothing is asked during the
  // 120 ms wait. Once busy is cleared, the close finishes by itself and asks about the backups
  // once.
  void closing_while_busy_cancels_then_closes() {
    test::FakeContext context;
    CommandTarget form;
    int cancels = 0;
    form.add_command(command_id::cancel, {.run = [&] { ++cancels; }});
    context.busy = true;
    undo_store().backups_exist = true;
    answer_ = QMessageBox::No;
    frame_->close();
    QCOMPARE(cancels, 1);
    QVERIFY(frame_->isVisible());
    QTest::qWait(120);
    QVERIFY(frame_->isVisible());  // still running: the window waits
    QVERIFY(asked_.isEmpty());     // and asks nothing in the middle of the command
    context.busy = false;
    // Once the command has stopped, the close goes on as any close does.
    QTRY_VERIFY(!frame_->isVisible());
    QCOMPARE(asked_.size(), 1);
    QCOMPARE(cancels, 1);
  }

  // The form may close the window itself when its cancelled command ends; the waiting close
  // must not ask about the backups a second time.
  void close_after_the_command_asks_once() {
    test::FakeContext context;
    CommandTarget form;
    form.add_command(command_id::cancel, {.run = [] {}});
    context.busy = true;
    undo_store().backups_exist = true;
    answer_ = QMessageBox::No;
    frame_->close();
    context.busy = false;
    QVERIFY(frame_->close());
    QTest::qWait(150);
    QCOMPARE(asked_.size(), 1);
    QVERIFY(!frame_->isVisible());
  }

  // Idle, the bar shows the current folder. During progress, the text is empty and the bar reads
  // "file 3 of 4". The bar sits inside the message pane, inset by 4 pixels on each side and 1 at
  // top and bottom, and follows a resize. When progress hides, the idle text comes back with the
  // new folder.
  void status_bar_idle_text_and_progress() {
    test::FakeFolders folders;
    folders.current = L"/srv/texts";
    StatusBar* status = frame_->status();
    frame_->execute(command_id::refresh_idle_text);
    QCOMPARE(status->text(), QStringLiteral("/srv/texts"));

    status->show_text(QStringLiteral("Gathering the set of files matching the wildcards ..."));
    progress_show(true);
    progress_set_range(0, 4);
    progress_set_pos(3);
    QCOMPARE(status->text(), QString());
    QProgressBar* bar = status->progress_bar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 3);
    QCOMPARE(bar->text(), QStringLiteral("file 3 of 4"));
    QCOMPARE(bar->geometry(), status->message_pane()->geometry().adjusted(4, 1, -4, -1));
    frame_->resize(frame_->width() - 120, frame_->height());
    QTRY_COMPARE(bar->geometry(), status->message_pane()->geometry().adjusted(4, 1, -4, -1));

    folders.current = L"/srv/other";
    progress_show(false);
    QVERIFY(!bar->isVisible());
    QTRY_COMPARE(status->text(), QStringLiteral("/srv/other"));

    // A menu prompt shows while an item is highlighted; the idle text returns after it.
    QMenu* view = frame_->menu(2);
    view->popup(frame_->mapToGlobal(QPoint(60, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Hovering over Next Pane shows its prompt. Closing the menu clears the prompt and leaves the
    // idle text.
    QTest::mouseMove(view, view->actionGeometry(action(command_id::next_pane)).center());
    QTRY_COMPARE(status->currentMessage(), QStringLiteral("Switch to the next window pane"));
    view->close();
    QTRY_COMPARE(status->currentMessage(), QString());
    QCOMPARE(status->text(), QStringLiteral("/srv/other"));
    QVERIFY(status->caps_indicator()->text() == "CAP" && status->num_indicator()->text() == "NUM");
  }

  // Closing stores the placement. Width and height come from the geometry set here, while the pane
  // sizes keep the 230 and 300 that init gave them.
  void placement_is_stored_on_close() {
    frame_->setGeometry(40, 50, 800, 600);
    QTest::qWait(20);
    frame_->close();
    const WindowPlacement& placement = settings().main_placement;
    QCOMPARE(placement.width, 800);
    QCOMPARE(placement.height, 600);
    QCOMPARE(placement.show_state, 0);
    QCOMPARE(placement.folder_pane_width, 230);
    QCOMPARE(placement.upper_pane_height, 300);
  }
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
