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
  ~TemporaryFiles();
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // An empty temporary file in folder, with the permission bits (owner write added),
  // owner and group of like_path. On failure fd is -1 and error tells why.
  const TempFile& get(const std::wstring& folder, const std::wstring& like_path);
  // The file has been renamed into place: it is no longer a temporary file.
  void consumed();
  // Deletes the current temporary file (after a failure, its content is not to be reused).
  void discard();
  // Deletes what is left; returns the errno of a deletion that failed, else 0, and the
  // name in failed_path.
  int finish(std::wstring& failed_path);

 private:
  std::wstring folder_;
  TempFile current_;
};

}  // namespace corvasta
