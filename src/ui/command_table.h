#pragma once
// The one table of the program's commands: for each its number, its menu text (with the
// access key and, after a tab, the shortcut shown), its keys and its icon. The menu bar,
// the toolbars, the accelerators and the tests all read it. The status-bar prompt and the
// toolbar tooltip come from the string with the command's number. Who handles a command
// and when it is enabled is not kept here but with the handler (command_target.h).

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

class QAction;
class QWidget;

namespace corvasta::ui {

struct CommandSpec {
  unsigned id;
  const char* text;  // menu text as stored; empty for commands reached only by key
  QList<QKeySequence> keys;
};

// One popup of the menu bar or one toolbar: command numbers, 0 for a separator.
struct CommandGroup {
  const char* title;
  std::vector<unsigned> items;
};

const std::vector<CommandSpec>& command_specs();
const std::vector<CommandGroup>& menu_layout();
const std::vector<CommandGroup>& toolbar_layout();  // standard, then font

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
