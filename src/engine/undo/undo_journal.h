#pragma once
// The undo journal: the undo store's two lists kept between processes, so that the backups
// of a Replace All made by the window or by corvasta-cli can be restored, redone or deleted
// by either, after a restart too. It lives in $XDG_STATE_HOME/Orlend/Corvasta (default
// ~/.local/state/Orlend/Corvasta):
//
//   undo-history.xml        the index: each run's settings, counts and state, small
//   undo-runs/run-<id>.txt  each run's files and backups (see run_record.h), appended to
//                           as the run goes
//   undo-journal.lock       taken by the process working on the journal
//
//   <UndoJournal application="Corvasta" format="2" next="8">
//     <Undo>                       runs that can be undone, oldest first
//       <Run id="7" version="2" time="1765591502" changed="2" kept="2" running="0" by="cli">
//         <Pattern>colou?r</Pattern>              changed: files it replaced, kept:
//         <Replacement>hue</Replacement>          backups it holds, running: it has not
//         <Encoding>UTF-8</Encoding>              ended (its process was stopped), by:
//                                                 the front end that made it (none in
//                                                 journals from before it was kept)
//         <RootFolder>/home/me/notes</RootFolder>
//         <IncludeFilter>*</IncludeFilter>
//         <ExcludeFilter/>
//         <Flags syntax="0" match="0" format="0" words="0" subfolders="1"/>
//       </Run>
//     </Undo>
//     <Redo> ... </Redo>           undone runs that can be redone, oldest first
//   </UndoJournal>
//
// So a run, an undo or a redo reads and writes the index and its own run's file only, and
// listing the history reads the index alone: their cost does not grow with the history.
// A journal of the first format (undo-journal.xml, every run whole) is converted once, and
// then kept as undo-journal.xml.converted.
//
// The flag numbers are Boost.Regex's syntax options, match flags and format flags. A text
// that the XML layer cannot carry as it is (a NUL, a text of nothing but white space) is
// written as hexadecimal UTF-8 with hex="1".
//
// One process at a time works on the journal: Lock takes an exclusive lock for as long as
// the object lives or until Unlock. A run marked running in the index while this process
// holds the lock was left by a process that stopped: Load ends it, keeping the backups it
// made. The index is replaced whole (temporary file, sync, rename). A journal that cannot
// be read or understood is never written over. One thread.

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/undo/replace_command.h"
#include "engine/undo/undo_store.h"

namespace corvasta {

// A journal that cannot be locked, read, understood or written; the text says which and
// why, ready for the user.
class JournalError : public std::runtime_error {
 public:
  explicit JournalError(const std::string& what, std::string damaged_file = {})
      : std::runtime_error(what), damaged_file_(std::move(damaged_file)) {}
  // The journal file that was read but not understood (empty for other failures): the one
  // that SetAside puts aside.
  const std::string& damaged_file() const { return damaged_file_; }

 private:
  std::string damaged_file_;
};

class UndoJournal {
 public:
  // $XDG_STATE_HOME (when it is an absolute path) or ~/.local/state, then the maker's
  // first word and "Corvasta".
  static std::string default_folder();

  explicit UndoJournal(std::string folder = default_folder());
  ~UndoJournal();
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // Creates the folder when missing and takes the lock, waiting for another process that
  // holds it (calling waiting first, once, when it has to wait).
  void Lock(const std::function<void()>& waiting = {});
  // Takes the lock only if no other process holds it.
  bool TryLock();
  void Unlock();
  // Brings the store's lists up to date with the journal (no journal: both empty). Runs
  // another process recorded come in unread (their files are read when needed); commands
  // the journal holds as this process left them stay as they are. Needs the lock.
  void Load(UndoStore& store);
  // Renames a damaged journal file (JournalError::damaged_file) to a name of its own beside
  // it, ".damaged-" and the time, never over another file, so that the next Load begins a
  // new history; returns the new name. The records of the damaged history's runs stay, and
  // the new history numbers its runs after them. Needs the lock.
  std::string SetAside(const std::string& damaged_file);
  // Gives a command about to execute (a new run, or a redo) its record in the journal, and
  // writes the index with it as running, before any file changes. Needs a Load.
  void Begin(const UndoStore& store, ReplaceCommand& command);
  // Writes the index from the store's lists and deletes the records of the runs the store
  // no longer holds. Needs the lock and a successful Load; the old index is unchanged when
  // it fails.
  // With running, that command is still under way (it is kept as running).
  void Save(const UndoStore& store, const ReplaceCommand* running = nullptr);

  // The front end whose runs this process records ("window", "cli"), kept with each run.
  void set_front_end(std::wstring name) { front_end_ = std::move(name); }

  // The index, as messages name the journal.
  const std::string& path() const { return index_path_; }
  // When the index was last written, for noticing another process's changes: its
  // modification time in nanoseconds, 0 when there is none.
  std::int64_t index_time() const;

 private:
  struct Held {
    std::uint64_t version;
    bool running;
  };
  std::shared_ptr<RunRecord> record_for(std::uint64_t id);
  std::uint64_t first_free_id() const;
  void convert_old_journal();
  void write_index(const UndoStore& store, const ReplaceCommand* running);
  void end_stopped_run(ReplaceCommand& command);

  std::string folder_;
  std::wstring front_end_;
  std::string index_path_;
  std::string runs_folder_;
  int lock_fd_ = -1;
  bool loaded_ = false;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Held> in_index_;  // the runs the index holds, by id
};

}  // namespace corvasta
