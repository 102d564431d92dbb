#pragma once
// The undo journal: the undo store's two lists kept in a file between processes, so that
// the backups of a Replace All made by one process can be restored, redone or deleted by
// another. The file is "undo-journal.xml" in $XDG_STATE_HOME/Orlend/Corvasta (default
// ~/.local/state/Orlend/Corvasta), written with the program's XML layer:
//
//   <UndoJournal application="Corvasta" format="1">
//     <Undo>                       commands that can be undone, oldest first
//       <Run time="1765591502" changed="1">       last run (seconds since the epoch),
//         <Pattern>colou?r</Pattern>              files it replaced
//         <Replacement>hue</Replacement>
//         <Encoding>UTF-8</Encoding>
//         <RootFolder>/home/me/notes</RootFolder>
//         <IncludeFilter>*</IncludeFilter>
//         <ExcludeFilter/>
//         <Flags syntax="0" match="0" format="0" words="0" subfolders="1"/>
//         <File><Path>/home/me/notes/a.txt</Path></File>          not replaced
//         <File>                                                  replaced
//           <Path>/home/me/notes/b.txt</Path><Target>/home/me/notes/b.txt</Target>
//           <Backup>/home/me/notes/b.txt-00</Backup>
//           <Written size="12" modified="1765591502123456789" inode="42"/>   the new file
//           <Kept device="2049" inode="41" size="14" modified="1765591400123456789"/>
//                                                  the backup as the run made it
//         </File>
//       </Run>
//     </Undo>
//     <Redo> ... </Redo>           undone commands that can be redone, oldest first
//   </UndoJournal>
//
// Paths are absolute (a relative one is taken from the folder the writing process runs
// in), so that any process can use them. The flag numbers are Boost.Regex's syntax options, match flags and format flags. A text
// that the XML layer cannot carry as it is (bytes of a name that are not UTF-8, a NUL, a
// text of nothing but white space) is written as hexadecimal UTF-8 with hex="1".
//
// One process at a time works on the journal: Lock takes an exclusive lock on
// "undo-journal.lock" beside it for the object's lifetime, so that concurrent runs lose no
// record. The file is replaced whole (temporary file, sync, rename). A file that cannot be
// read or understood is never written over. One thread.

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/undo_store.h"

namespace corvasta {

// A journal that cannot be locked, read, understood or written; the text says which and
// why, ready for the user.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  // Fills the store's lists from the file (no file: both empty). Needs the lock.
  void Load(UndoStore& store);
  // Writes the store's lists. Needs the lock and a successful Load; the old file is
  // unchanged when it fails.
  void Save(const UndoStore& store);

  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
  int lock_fd_ = -1;
  bool loaded_ = false;
};

}  // namespace corvasta
