/*
 * Keeps the process-wide list of listed targets in a function-local static vector, in the order
 * they were constructed. Destruction erases the target again. handler_for gives a handler only
 * when the target's accepts test allows it.
 */
#include "ui/command_target.h"

#include <algorithm>

namespace corvasta::ui {
namespace {
std::vector<CommandTarget*>& targets() {
  static std::vector<CommandTarget*> list;
  return list;
}
}  // namespace

CommandTarget::CommandTarget(bool listed) : listed_(listed) {
  if (listed_) targets().push_back(this);
}

CommandTarget::~CommandTarget() {
  if (listed_) std::erase(targets(), this);
}

void CommandTarget::add_command(unsigned id, CommandHandler handler) { handlers_[id] = std::move(handler); }

const CommandHandler* CommandTarget::handler_for(unsigned id) const {
  const auto found = handlers_.find(id);
  if (found == handlers_.end()) return nullptr;
  const CommandHandler& handler = found->second;
  // An empty accepts test counts as always taking the command.
  return !handler.accepts || handler.accepts() ? &handler : nullptr;
}

const std::vector<CommandTarget*>& command_targets() { return targets(); }

}  // namespace corvasta::ui
