#pragma once
// Replace All over a gathered file set. Made by a front end, owned by the undo store from
// Run on. Runs on the user-interface thread; pumps events only in CheckCancel, before each
// file, so a file is always finished or skipped as a whole. Each file that changed keeps
// its old version as a hidden backup beside it, recorded here until Undo or deletion.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/search_spec.h"

namespace corvasta {

struct FileEntry {
  std::wstring path;    // as gathered, "/" separators
  std::wstring backup;  // made by the last successful Execute; empty when none
  std::wstring target;  // the file actually replaced: path, or a symbolic link's target
                        // (set with backup)
};

class ReplaceCommand : public Command {
 public:
  ReplaceCommand(const std::vector<std::wstring>& paths, SearchSpec spec);

  bool Execute(CommandContext& context) override;
  void Undo(CommandContext& context) override;
  std::uint32_t DeleteBackups(CommandContext& context, bool log) override;
  bool IsUndoable() override { return true; }

  const std::vector<FileEntry>& files() const { return files_; }
  const SearchSpec& spec() const { return spec_; }

 private:
  std::vector<FileEntry> files_;
  SearchSpec spec_;
};

}  // namespace corvasta
