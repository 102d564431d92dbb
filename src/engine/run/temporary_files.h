#pragma once
// The temporary files of a Replace All run, in the folder of the file being processed.
// A file without matches leaves its temporary file empty, and it then serves the next file
// of the same folder; it is closed (and deleted, where it has a name) when the run moves
// to another folder or ends. (Making and deleting one file per searched file cost more
// than the search itself.) A file that was written is taken over by its caller until it
// is swapped into place. Making an unnamed file is the dearest call of a run (the file
// system looks for a free inode), so the next one is made ahead on a helper thread, in
// the folder the caller expects the next file in, and unnamed files are closed there too;
// a file made there is only ever unnamed, and where it could not be made, get makes the
// file itself, so its failure is the one it always was. Owned by one run; used from one
// thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/file_swap.h"
#include "engine/run/helper_threads.h"

namespace corvasta {

class TemporaryFiles {
 public:
  TemporaryFiles() = default;
  ~TemporaryFiles();  // deletes what is left, quietly
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  // The folder of the last get (empty before the first).
  const std::wstring& folder() const { return folder_; }
  // An empty temporary file in folder. On failure fd is -1 and error tells why. Call
  // release first when the folder is not folder().
  TempFile& get(const std::wstring& folder);
  // The next files are expected in folder and, after those, in next_folder (empty when
  // none): a file is made ahead in each, unless one is there already, and one made for
  // another folder is closed. In folder it is one beyond the current file, for the file
  // after the next that takes one.
  void expect(const std::wstring& folder, const std::wstring& next_folder);
  // The file at path had no match and left the temporary file empty for the next one.
  void kept_for(const std::wstring& path);
  // Hands the written temporary file over to the caller, who closes it (and deletes it
  // while it has a name).
  TempFile take();
  // Deletes the current temporary file after a failure of the file in progress.
  void discard();

  // A temporary file that could not be deleted: the last file that left it, its name and
  // the errno value.
  struct Leftover {
    std::wstring user;
    std::wstring name;
    int error = 0;
  };
  // Deletes what is left, before the run moves to another folder or ends.
  std::optional<Leftover> release();

 private:
  int remove_current();  // closes and deletes the current file; the errno of the deletion
  // Closes an unnamed file on the helper thread (its inode is freed there).
  void close_later(int fd);
  // The file made ahead for folder, if there is one; waits for it.
  std::optional<TempFile> made_ahead(const std::wstring& folder);

  std::wstring folder_;
  std::wstring last_user_;
  TempFile current_;
  // A file made ahead on the helper thread: filled there once made is done.
  struct Ahead {
    std::wstring folder;
    HelperThreads::Ticket made;
    std::shared_ptr<TempFile> file;
  };
  std::vector<Ahead> ahead_;
  HelperThreads lane_;  // destroyed first: every job has run before the members above go
};

// Closes a temporary file taken over from TemporaryFiles and deletes it if it has a name.
void discard_temp_file(TempFile& temp);

}  // namespace corvasta
