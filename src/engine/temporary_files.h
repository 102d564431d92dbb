#pragma once
// The temporary files of a Replace All run, in the folder of the file being processed.
// A file without matches leaves its temporary file empty, and it then serves the next file
// of the same folder; it is closed (and deleted, where it has a name) when the run moves
// to another folder or ends. (Making and deleting one file per searched file cost more
// than the search itself.) When the run leaves a folder in which files were swapped, the
// folder is synced once, so that its renames last through a power cut. Owned by one run;
// one thread.

#include <string>

#include "engine/file_swap.h"

namespace corvasta {

class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  ~TemporaryFiles();  // deletes what is left, quietly
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // An empty temporary file in folder. On failure fd is -1 and error tells why. Moving to
  // another folder finishes the previous one.
  TempFile& get(const std::wstring& folder);
  // The file at path had no match and left the temporary file empty for the next one.
  void kept_for(const std::wstring& path);
  // The file has been swapped into place: it is no longer a temporary file.
  void consumed();
  // Deletes the current temporary file after a failure of the file in progress.
  void discard();
  // Deletes what is left and syncs the folder if files were swapped in it. A deletion that
  // fails is reported in the log as a failure of the last file that left it: that path,
  // ": ", then the temporary file's name and the system text in red; a folder that cannot
  // be synced gets its path and the system text in orange.
  void release();

 private:
  int remove_current();  // closes and deletes the current file; the errno of the deletion

  std::wstring folder_;
  bool swapped_ = false;  // a file of folder_ was swapped in since it was last synced
  std::wstring last_user_;
  TempFile current_;
};

}  // namespace corvasta
