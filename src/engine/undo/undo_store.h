#pragma once
// The one entry through which commands run, and the history of the commands that changed
// files: at most ten that can be undone (oldest first) and those undone that can be redone.
// Owns its commands; destroying a command never touches files, so backups of commands
// still held at exit stay on disk. User-interface thread only.

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include "engine/run/command.h"
#include "engine/undo/replace_command.h"

namespace corvasta {

class UndoStore;

// Where the store's lists are kept between processes (the undo journal): each operation of
// the store opens it first (which brings the lists up to date with what other processes
// did), tells it before a command executes, and closes it after. A keeper reports its own
// failures to its front end; the store goes on without it.
class UndoKeeper {
 public:
  virtual ~UndoKeeper() = default;
  virtual void Open(UndoStore& store) = 0;
  // Before command executes; false when the front end would rather not run it unrecorded.
  virtual bool Begin(UndoStore& store, ReplaceCommand& command) = 0;
  // A command left the lists while running executes (the oldest, evicted): kept as the
  // lists are now, with running still under way, before the evicted backups go.
  virtual void Dropped(UndoStore& store, ReplaceCommand& running) = 0;
  virtual void Close(UndoStore& store) = 0;
  // Brings the lists up to date when another process changed them, without waiting.
  virtual void Refresh(UndoStore& store) = 0;
};

class UndoStore {
 public:
  static constexpr std::size_t max_undo = 10;

  // Executes the command with the published command context; keeps it when it changed
  // something, otherwise destroys it and leaves the history as it was. When ten are held,
  // the oldest is evicted (its backups deleted) just before the new command's first swap,
  // so a command that changes nothing evicts nothing, and no backup name the new command
  // takes can belong to a command about to go. An exception out of Execute passes through,
  // and the command is destroyed.
  // Run, UndoLast, RedoLast and DeleteUndoFiles do nothing while a command is busy: the
  // window pumps events inside a command, and none may start inside another.
  bool Run(std::unique_ptr<ReplaceCommand> command);
  // A command that changes no file (a test command, a preview): executed, never kept.
  bool Run(std::unique_ptr<Command> command);
  void UndoLast();
  void RedoLast();
  void DeleteUndoFiles();

  std::size_t undo_count() const { return undo_.size(); }
  std::size_t redo_count() const { return redo_.size(); }

  // Both lists, oldest first, for a journal that keeps them between processes.
  using CommandList = std::deque<std::unique_ptr<ReplaceCommand>>;
  const CommandList& undo_list() const { return undo_; }
  const CommandList& redo_list() const { return redo_; }
  // Replaces both lists by commands read back from such a journal (the old ones are
  // destroyed, their files untouched). backups_exist stays as this process's own runs, undos
  // and redos set it, unless nothing can be undone any more.
  void Adopt(CommandList undo, CommandList redo);
  // Hands both lists over, leaving them empty (for bringing them up to date).
  CommandList TakeUndo() { return std::exchange(undo_, {}); }
  CommandList TakeRedo() { return std::exchange(redo_, {}); }
  // Destroys the undoable commands left without a backup (a run stopped before its first
  // swap).
  void DropEmpty();
  // Backups exist, made or kept by this process's own runs, undos and redos since it
  // started, that the user has not been asked about.
  bool backups_exist = false;

  // Keeps the lists in the keeper from now on (null: in memory only).
  void set_keeper(UndoKeeper* keeper) { keeper_ = keeper; }
  // Takes in what other processes did to the kept lists (nothing while a command is busy).
  void Refresh();

 private:
  UndoKeeper* keeper_ = nullptr;
  CommandList undo_;
  CommandList redo_;
};

// The process-wide store, made on first use.
UndoStore& undo_store();

}  // namespace corvasta
