#pragma once
// The command model: the interface every command implements. Commands reach the window
// through the interfaces of files/command_sinks.h.

#include <cstdint>

#include "files/command_sinks.h"

namespace corvasta {

// A command is created on the heap and owned by the undo store once handed to Run.
// Destroying a command never touches files.
class Command {
 public:
  virtual ~Command() = default;
  // True on success: Replace All replaced at least one file; a test command found a match.
  virtual bool Execute(CommandContext& context) = 0;
  virtual void Undo(CommandContext& context) = 0;
  virtual std::uint32_t DeleteBackups(CommandContext& context, bool log) = 0;
  virtual bool IsUndoable() = 0;
  // True when the last Undo left files in place on purpose (they changed since the command
  // ran); such a command stays undoable.
  virtual bool UndoLeftFiles() const { return false; }
};

// A command that changes no file (the test commands): nothing to undo, no backups, never
// kept by the undo store.
class FilelessCommand : public Command {
 public:
  void Undo(CommandContext&) override {}
  std::uint32_t DeleteBackups(CommandContext&, bool) override { return 0; }
  bool IsUndoable() override { return false; }
};

}  // namespace corvasta
