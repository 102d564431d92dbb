#pragma once
// The temporary file of a Replace All run, in the folder of the file being processed.
// A file without matches leaves its temporary file empty, and it then serves the next file
// of the same folder; it is deleted when the run moves to another folder or ends. (Making
// and deleting one file per searched file cost more than the search itself: the file
// system slows down as freshly deleted entries pile up.) Owned by one run; one thread.

#include <string>

#include "engine/file_swap.h"

namespace corvasta {

class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  ~TemporaryFiles();  // deletes what is left, quietly
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // An empty temporary file in folder, with the permission bits (owner write added),
  // owner and group of like_path. On failure fd is -1 and error tells why. Moving to
  // another folder releases the previous folder's file.
  const TempFile& get(const std::wstring& folder, const std::wstring& like_path);
  // The file at path had no match and left the temporary file empty for the next one.
  void kept_for(const std::wstring& path);
  // The file has been renamed into place: it is no longer a temporary file.
  void consumed();
  // Deletes the current temporary file after a failure of the file in progress.
  void discard();
  // Deletes what is left. A deletion that fails is reported in the log as a failure of the
  // last file that left it: that path, ": ", then the temporary file's name and the system
  // text in red.
  void release();

 private:
  int remove_current();  // closes and deletes the current file; the errno of the deletion

  std::wstring folder_;
  std::wstring last_user_;
  TempFile current_;
};

}  // namespace corvasta
