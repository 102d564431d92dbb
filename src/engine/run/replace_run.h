#pragma once
// Replace All's pass over its files: each file is read, searched and written into a
// temporary file ahead, then swapped in, in the files' order, with its old version kept as
// a hidden backup beside it. Replace All, Replace ticked and Redo run it; the command that
// owns the files keeps the backups for Undo.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/run/backup_names.h"
#include "engine/run/backup_recorder.h"
#include "engine/run/file_entry.h"
#include "engine/run/file_search.h"
#include "files/command_sinks.h"

namespace corvasta {

struct ReplaceTotals {
  bool replaced_any = false;
  std::uint64_t files_replaced = 0;
  std::uint64_t changes = 0;
  // Files left alone as binary (when each file is read in its own encoding): not searched.
  std::uint64_t binary_files = 0;
};

// Makes room in the undo history for a run about to change its first file. With no names
// wanted it always does; given the backup names a file needs, all taken, it does only when
// that frees one of them. Returns whether it did.
using MakeRoom = std::function<bool(const std::vector<std::wstring>& wanted)>;

// Replaces the files with search (prepared), setting each file's backup, target and
// stamps; each backup name made is held in held and recorded in record (may be null)
// before its swap. previewed: null, or one entry for each file (a run after a preview).
// make_room (may be empty) makes room in the undo history just before the first swap.
// Writes one line per file to the published log; asks context between files and while it
// waits for the disk.
ReplaceTotals replace_files(std::vector<FileEntry>& files, const std::vector<PreviewedFile>* previewed,
                            FileSearch& search, CommandContext& context, HeldBackupNames& held,
                            BackupRecorder* record, MakeRoom make_room = {});

}  // namespace corvasta
