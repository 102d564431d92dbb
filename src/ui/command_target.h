#pragma once
// A window that handles commands of the command table. Every target that is `listed` joins
// the process-wide CommandTargets list when it is constructed and leaves it when destroyed;
// the frame offers each command first to its own handlers, then to the listed targets in
// the order they joined, and the first target that takes the command ends the search
// (the fonts-changed command alone goes to every target). User-interface thread only.
//
// A page plugs into the frame by deriving from CommandTarget (or holding one) and calling
// add_command with what the command does. When a command is enabled is the command
// table's rule (command_rules.h), not the handler's.

#include <functional>
#include <map>
#include <vector>

namespace corvasta::ui {

struct CommandHandler {
  std::function<void()> run{};
  // Whether this target takes the command at the moment; when it declines, routing goes on
  // to the next target. Empty means it always takes it.
  std::function<bool()> accepts{};
};

class CommandTarget {
 public:
  explicit CommandTarget(bool listed = true);
  virtual ~CommandTarget();
  CommandTarget(const CommandTarget&) = delete;
  CommandTarget& operator=(const CommandTarget&) = delete;

  void add_command(unsigned id, CommandHandler handler);
  // The handler of id when this target takes the command now, else null.
  const CommandHandler* handler_for(unsigned id) const;

 private:
  std::map<unsigned, CommandHandler> handlers_;
  bool listed_;
};

// The listed targets in the order they joined.
const std::vector<CommandTarget*>& command_targets();

}  // namespace corvasta::ui
