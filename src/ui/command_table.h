#pragma once
// The one table of the program's commands: for each its number, its menu text (with the
// access key and, after a tab, the shortcut shown), its keys, its icon, and the rules that
// enable it and check its item (command_rules.h). The menu bar, the toolbars, the context
// menus, the accelerators, the update pass and the tests all read it. The status-bar
// prompt and the toolbar tooltip come from the string with the command's number. Who runs
// a command is kept with the handler (command_target.h), not here.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace corvasta::ui {

class RichTextField;

// What a rule may look at besides the program's published state: the text field whose
// context menu is being made, or the field with the focus; null for none.
struct CommandScope {
  const RichTextField* field = nullptr;
};
using CommandRule = bool (*)(const CommandScope& scope);

struct CommandSpec {
  unsigned id;
  const char* text;  // menu text as stored; empty for commands reached only by key
  QList<QKeySequence> keys;
  CommandRule enabled = nullptr;  // null: enabled whenever someone handles the command
  CommandRule checked = nullptr;  // null: the item is not checkable
};

// One popup of the menu bar or one toolbar: command numbers, 0 for a separator.
struct CommandGroup {
  const char* title;
  std::vector<unsigned> items;
};

// The window's commands: menus, toolbars and keys.
const std::vector<CommandSpec>& command_specs();
const std::vector<CommandGroup>& menu_layout();
const std::vector<CommandGroup>& toolbar_layout();  // standard, then font
// The items of the context menus that the window's commands do not cover, or that read
// differently there (the Log page's Save Log is Save As): the text fields' editing
// commands and the Log page's items.
const std::vector<CommandSpec>& context_menu_specs();
// "text field": every text field's menu; "log": the items the Log page puts before them.
const std::vector<CommandGroup>& context_menu_layout();

// The entry a context menu shows for id: its own entry, else the window's.
const CommandSpec* context_menu_spec(unsigned id);
const CommandSpec* command_spec(unsigned id);
bool rule_allows(CommandRule rule, const CommandScope& scope);
// Appends the table's item for id to a context menu, enabled by its rule for the scope,
// with the command number as data; the owner connects what it does.
QAction* add_context_action(QMenu& menu, unsigned id, const CommandScope& scope);
// Appends a group of context_menu_layout(), separators included; each item runs run(id).
void add_context_group(QMenu& menu, const char* title, const CommandScope& scope,
                       const std::function<void(unsigned id)>& run);

// First and second line of the string with the command's number.
QString command_prompt(unsigned id);
QString command_tooltip(unsigned id);

// One QAction per command of the table, owned by the window that holds the accelerators.
// Triggering an action emits triggered with its command number.
class CommandTable : public QObject {
  Q_OBJECT

 public:
  explicit CommandTable(QWidget* window);

  QAction* action(unsigned id) const;
  const std::map<unsigned, QAction*>& actions() const { return actions_; }

 signals:
  void triggered(unsigned id);

 private:
  std::map<unsigned, QAction*> actions_;
};

}  // namespace corvasta::ui
