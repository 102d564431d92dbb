#pragma once
// The undo journal's file of one Replace All: the files the run searched, and each backup
// as it is made and dropped, appended as the run goes. A run stopped by a crash, SIGKILL or
// a second Ctrl+C is thus recorded up to its last swap, and the next process can undo it.
// Its cost is that of its own run, whatever the rest of the history holds.
//
// One line per record, texts as UTF-8 with "\\", tab and line break escaped:
//   P <path>                                     a file searched, in the run's order
//   L <name>                                     a backup name listed in .hidden ahead
//   B <n>\t<target>\t<backup>\t<device> <inode> <size> <modified>\t<inode> <size> <modified>\t<count>\t<hash> <hash>
//                                                file n's backup, written before the swap:
//                                                the backup's identity (the old version's),
//                                                then the new file's, the replacements made
//                                                (records before counts lack it), and the
//                                                hashes of the backup's and the new file's
//                                                bytes (ContentHash; lacking in records
//                                                before them, and for backups read back
//                                                from those)
//   K <n>\t<start> <start> ...                   file n's matches left as they are (chosen
//                                                on a preview), by where they start
//   F <n>                                        file n's backup is restored, deleted or
//                                                no longer the run's, or was never made
//   E                                            the run has ended
//
// Writing failures do not stop a run: they are kept, and failed() tells.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/backup_recorder.h"
#include "engine/run/file_entry.h"

namespace corvasta {

class RunRecord : public BackupRecorder {
 public:
  explicit RunRecord(std::string path) : path_(std::move(path)) {}
  ~RunRecord() override;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // Starts the record anew with the run's files (and, for a run read back, their backups)
  // and the matches it leaves as they are.
  void begin(const std::vector<FileEntry>& files, const KeptMatches& kept_matches = {});
  void listed(const std::vector<std::wstring>& names) override;
  // Before the swap that makes it: entry's target, backup, kept and written are set.
  void backup_made(std::size_t index, const FileEntry& entry) override;
  void forgotten(std::size_t index) override;
  void ended();

  struct Contents {
    std::vector<FileEntry> files;      // with the backups made and not forgotten
    std::vector<std::wstring> listed;  // every name listed ahead
    KeptMatches kept_matches;
    bool found = false;  // the record exists (a missing one holds nothing)
    bool ended = false;  // it holds the run's end: nothing was cut off before it
  };
  // Throws std::invalid_argument for a record that cannot be understood, std::runtime_error
  // for one that cannot be read.
  Contents read() const;
  // What a record of a run that ended tells, complete: throws std::invalid_argument, with
  // the reason, for one that is missing or cut short too.
  Contents read_whole() const;
  // As much as can be understood: up to the first line that cannot. Throws
  // std::runtime_error for a record that cannot be read.
  Contents read_readable() const;
  // Only the names of the backups held (made and not forgotten), without the run's files.
  std::vector<std::wstring> backup_names() const;
  // Deletes the file (the run is forgotten).
  void remove();

  const std::string& path() const { return path_; }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  // Whether anything was written since the last call (the run's version then moves on).
  bool take_changed() { return std::exchange(changed_, false); }

  // The run's number in the journal, and how often its record changed: a process that
  // holds the command notices another's change to it by the version.
  std::uint64_t id = 0;
  std::uint64_t version = 0;

 private:
  Contents read_lines(bool stop_at_damage) const;
  void append(const std::string& line);
  void close();

  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool changed_ = false;
};

}  // namespace corvasta
