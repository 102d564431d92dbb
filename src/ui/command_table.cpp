/*
 * Holds the program's command data in function-local static tables that are built on the first
 * call and never change. CommandTable turns each window spec into a QAction on the window,
 * forwarding its trigger as the command number. Context menus are built from context_menu_layout:
 * each number is looked up among the context entries first, then among the window's, and enabled
 * through rule_allows. Prompts and tooltips come from the lines of the string that has the
 * command's number.
 */
#include "ui/command_table.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <string_view>

#include "ui/command_icons.h"
#include "ui/command_ids.h"
#include "ui/command_rules.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"

namespace corvasta::ui {
namespace {
using namespace command_id;

// Wraps one key combination as a sequence, so a spec's key list reads as a list of combinations.
QKeySequence key(QKeyCombination combination) { return QKeySequence(combination); }

QString string_line(unsigned id, int line) {
  const QStringList lines = string_text(id).split(QLatin1Char('\n'));
  return line < lines.size() ? lines[line] : QString();
}
}  // namespace

const std::vector<CommandSpec>& command_specs() {
  // This order is the order in which CommandTable creates and adds the actions. An empty text
  // marks a command reached only by its keys. Rules may be shared: Preview uses the Replace All
  // rule. The toolbar entries pass nullptr as the enabling rule and give only a checking rule.
  static const std::vector<CommandSpec> specs = {
      {load_test_file, "&Load Test File ...\tCtrl+O", {key(Qt::CTRL | Qt::Key_O)}, rules::can_load_test_file},
      {reload_test_file, "&Reload Test File\tCtrl+R", {key(Qt::CTRL | Qt::Key_R)}, rules::can_reload_test_file},
      {save_as, "&Save As ...\tF12", {key(Qt::Key_F12)}, rules::can_save_as},
      {delete_undo_files, "&Delete Undo Files", {}, rules::can_delete_undo_files},
      {recent_folder_first, "Recent Folder", {}, rules::has_recent_folders},
      {exit, "E&xit", {}},
      {replace_all, "Replace &All\tF9", {key(Qt::Key_F9)}, rules::can_replace_all},
      {preview, "Pre&view\tF8", {key(Qt::Key_F8)}, rules::can_replace_all},
      {replace_ticked, "Replace tic&ked", {}, rules::can_replace_ticked},
      {cancel, "&Cancel\tEsc", {key(Qt::Key_Escape)}, rules::can_cancel},
      {undo, "&Undo\tShift+F9", {key(Qt::SHIFT | Qt::Key_F9)}, rules::can_undo},
      {redo, "&Redo\tCtrl+F9", {key(Qt::CTRL | Qt::Key_F9)}, rules::can_redo},
      {test_find, "Test &Find\tF3", {key(Qt::Key_F3)}, rules::can_test},
      {test_subexpressions, "Test Sub-e&xpressions\tCtrl+F3", {key(Qt::CTRL | Qt::Key_F3)}, rules::can_test},
      {test_replace, "Test R&eplace\tF4", {key(Qt::Key_F4)}, rules::can_test},
      {clear_log, "Clear &Log", {}, rules::can_clear_log},
      {standard_toolbar, "Standard &Toolbar", {}, nullptr, rules::shows_standard_toolbar},
      {font_toolbar, "&Font Toolbar", {}, nullptr, rules::shows_font_toolbar},
      {next_pane, "&Next Pane\tF6", {key(Qt::Key_F6)}},
      {previous_pane, "&Previous Pane\tShift+F6", {key(Qt::SHIFT | Qt::Key_F6)}},
      {folder_selector, "&Folder Selector\tCtrl+0", {key(Qt::CTRL | Qt::Key_0)}},
      {replace_tab, "&Replace Tab\tCtrl+1", {key(Qt::CTRL | Qt::Key_1)}},
      {options_tab, "&Options Tab\tCtrl+2", {key(Qt::CTRL | Qt::Key_2)}},
      {log_tab, "&Log Tab\tCtrl+5", {key(Qt::CTRL | Qt::Key_5)}},
      {test_tab, "T&est Tab\tCtrl+6", {key(Qt::CTRL | Qt::Key_6)}},
      {preview_tab, "Previe&w Tab\tCtrl+7", {key(Qt::CTRL | Qt::Key_7)}},
      {history_tab, "Hi&story Tab\tCtrl+8", {key(Qt::CTRL | Qt::Key_8)}},
      {refresh_folders, "Refres&h Folders\tF5", {key(Qt::Key_F5)}},
      // The plus/equals key: Ctrl+= where plus needs Shift, Ctrl++ where it does not.
      {increase_font,
       "&Increase font size\tCtrl++",
       {key(Qt::CTRL | Qt::Key_Equal), key(Qt::CTRL | Qt::Key_Plus)},
       rules::can_increase_font},
      {decrease_font, "&Decrease font size\tCtrl+-", {key(Qt::CTRL | Qt::Key_Minus)}, rules::can_decrease_font},
      {fixed_pitch_font, "&Set fixed pitch font\tCtrl+M", {key(Qt::CTRL | Qt::Key_M)}, nullptr, rules::uses_fixed_pitch_font},
      {help_topics, "&Help Topics\tCtrl+F1", {key(Qt::CTRL | Qt::Key_F1)}},
      {tip_of_the_day, "Tip of the &Day", {}},
      {forums, "&Forums", {}},
      {check_for_updates, "&Check for updates...", {}},
      {about, "&About Corvasta...", {}},
      {context_help, "", {key(Qt::Key_F1)}},
      {next_tab, "", {key(Qt::CTRL | Qt::Key_PageDown)}},
      {previous_tab, "", {key(Qt::CTRL | Qt::Key_PageUp)}},
      {paste_html, "", {key(Qt::CTRL | Qt::Key_H)}},
  };
  // Returned by reference; the vector lives until the program ends, so pointers from command_spec
  // stay valid.
  return specs;
}

const std::vector<CommandGroup>& menu_layout() {
  // A 0 in an item list is a separator. The titles carry "&" access keys as menu text.
  static const std::vector<CommandGroup> layout = {
      {"&File", {load_test_file, reload_test_file, 0, save_as, 0, delete_undo_files, 0, recent_folder_first, 0, exit}},
      {"&Edit", {replace_all, preview, replace_ticked, cancel, 0, undo, redo, 0, test_find, test_subexpressions, test_replace, 0, clear_log}},
      {"&View",
       {standard_toolbar, font_toolbar, 0, next_pane, previous_pane, 0, folder_selector, replace_tab, options_tab, log_tab,
        test_tab, preview_tab, history_tab, 0, refresh_folders}},
      {"&Configure", {increase_font, decrease_font, fixed_pitch_font}},
      {"&Help", {help_topics, tip_of_the_day, 0, forums, check_for_updates, 0, about}},
  };
  return layout;
}

const std::vector<CommandGroup>& toolbar_layout() {
  // The titles here name the toolbars rather than being shown as menu text. The header promises
  // standard first, then font.
  static const std::vector<CommandGroup> layout = {
      {"standard", {load_test_file, save_as, 0, replace_all, preview, cancel, 0, undo, redo}},
      {"font", {increase_font, decrease_font, fixed_pitch_font}},
  };
  return layout;
}

const std::vector<CommandSpec>& context_menu_specs() {
  using Field = RichTextField;
  // save_as appears again here with the text "Save Log", so a context menu that asks
  // context_menu_spec for it gets this entry, not the window's.
  static const std::vector<CommandSpec> specs = {
      {Field::cmd_select_all, "Select &All\tCtrl+A", {}, rules::field_can_select_all},
      {Field::cmd_delete_all, "D&elete All", {}, rules::field_can_delete_all},
      {Field::cmd_cut, "Cu&t\tCtrl+X", {}, rules::field_can_cut},
      {Field::cmd_copy, "&Copy\tCtrl+C", {}, rules::field_can_copy},
      {Field::cmd_paste, "&Paste\tCtrl+V", {}, rules::field_can_paste},
      {Field::cmd_paste_html, "Paste &HTML\tCtrl+H", {}, rules::field_can_paste_html},
      {Field::cmd_clear, "&Delete\tDel", {}, rules::field_can_clear},
      {Field::cmd_undo, "&Undo\tCtrl+Z", {}, rules::field_can_undo},
      {Field::cmd_redo, "&Redo\tCtrl+Y", {}, rules::field_can_redo},
      // The file's name follows the text.
      {load_test_file_from_log, "L&oad Test File ", {}, rules::log_names_a_file},
      {save_as, "&Save Log ...\tF12", {}, rules::can_save_log},
  };
  return specs;
}

const std::vector<CommandGroup>& context_menu_layout() {
  using Field = RichTextField;
  // clear_log in the "log" group has no context entry, so its text and rule come from the window's
  // table.
  static const std::vector<CommandGroup> layout = {
      {"text field",
       {Field::cmd_select_all, Field::cmd_delete_all, 0, Field::cmd_cut, Field::cmd_copy, Field::cmd_paste,
        Field::cmd_paste_html, Field::cmd_clear, 0, Field::cmd_undo, Field::cmd_redo}},
      {"log", {clear_log, save_as}},
  };
  return layout;
}

const CommandSpec* command_spec(unsigned id) {
  // Linear scan: the first spec with a matching number wins.
  for (const CommandSpec& spec : command_specs())
    if (spec.id == id) return &spec;
  return nullptr;
}

const CommandSpec* context_menu_spec(unsigned id) {
  for (const CommandSpec& spec : context_menu_specs())
    if (spec.id == id) return &spec;
  // Context entries take priority; an unknown number ends as null from the window's table.
  return command_spec(id);
}

// A null rule means no restriction, so the command is enabled.
bool rule_allows(CommandRule rule, const CommandScope& scope) { return rule == nullptr || rule(scope); }

QAction* add_context_action(QMenu& menu, unsigned id, const CommandScope& scope) {
  const CommandSpec* spec = context_menu_spec(id);
  QAction* action = menu.addAction(QString::fromUtf8(spec ? spec->text : ""));
  // The command number travels with the action, so the menu's owner can tell which item fired.
  action->setData(id);
  action->setEnabled(spec != nullptr && rule_allows(spec->enabled, scope));
  return action;
}

void add_context_group(QMenu& menu, const char* title, const CommandScope& scope,
                       const std::function<void(unsigned id)>& run) {
  for (const CommandGroup& group : context_menu_layout()) {
    // Compares the text, not the pointer. An unknown title appends nothing, and every group with a
    // matching title is appended in order.
    if (std::string_view(group.title) != title) continue;
    for (const unsigned id : group.items) {
      if (id == 0) {
        menu.addSeparator();
        continue;
      }
      QAction* action = add_context_action(menu, id, scope);
      // run is copied into the slot, and the connection uses the menu as its context, so it ends
      // when the menu is destroyed.
      QObject::connect(action, &QAction::triggered, &menu, [run, id] { run(id); });
    }
  }
}

QString command_prompt(unsigned id) { return string_line(id, 0); }
QString command_tooltip(unsigned id) { return string_line(id, 1); }

// Parented to the window, so the table and its actions are destroyed along with it.
CommandTable::CommandTable(QWidget* window) : QObject(window) {
  for (const CommandSpec& spec : command_specs()) {
    // The window owns each action through its QObject parent.
    auto* action = new QAction(QString::fromUtf8(spec.text), window);
    action->setShortcuts(spec.keys);
    // With this context the keys fire wherever the focus lies inside the window.
    action->setShortcutContext(Qt::WindowShortcut);
    // The menu shows the shortcut text stored after the tab; the keys themselves stay live
    // because the action belongs to the window.
    action->setStatusTip(command_prompt(spec.id));
    const QString tooltip = command_tooltip(spec.id);
    // When the tooltip is empty nothing is set, and QAction falls back to showing the action's
    // text.
    if (!tooltip.isEmpty()) action->setToolTip(tooltip);
    // Commands without an icon get the null icon, which shows nothing.
    action->setIcon(command_icon(spec.id));
    action->setIconVisibleInMenu(true);
    action->setData(spec.id);
    window->addAction(action);
    const unsigned id = spec.id;
    // The number is captured by value; the table is the connection context, so the forwarding
    // stops when the table is destroyed.
    connect(action, &QAction::triggered, this, [this, id] { emit triggered(id); });
    actions_[spec.id] = action;
  }
}

QAction* CommandTable::action(unsigned id) const {
  const auto found = actions_.find(id);
  // Null for a number the table does not hold.
  return found == actions_.end() ? nullptr : found->second;
}

}  // namespace corvasta::ui
