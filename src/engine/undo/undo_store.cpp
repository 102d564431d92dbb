#include "engine/undo/undo_store.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/run/log_report.h"

namespace corvasta {
namespace {

CommandContext& the_context() {
  CommandContext* context = command_context();
  if (context == nullptr) throw std::logic_error("no command context is published");
  return *context;
}

constexpr const wchar_t* evicted_warning = L"WARNING: Deleted oldest backups for undo!";

void reload_test_pane() {
  if (TestPaneAccess* pane = test_pane()) pane->Reload();
}

// One operation of the store with its keeper open, closed however the operation ends.
class KeeperOpen {
 public:
  KeeperOpen(UndoKeeper* keeper, UndoStore& store) : keeper_(keeper), store_(store) {
    if (keeper_ != nullptr) keeper_->Open(store_);
  }
  ~KeeperOpen() {
    if (keeper_ != nullptr) keeper_->Close(store_);
  }
  KeeperOpen(const KeeperOpen&) = delete;
  KeeperOpen& operator=(const KeeperOpen&) = delete;
  bool begin(ReplaceCommand& command) { return keeper_ == nullptr || keeper_->Begin(store_, command); }
  void dropped(ReplaceCommand& running) {
    if (keeper_ != nullptr) keeper_->Dropped(store_, running);
  }

 private:
  UndoKeeper* keeper_;
  UndoStore& store_;
};

}  // namespace

void UndoStore::Refresh() {
  CommandContext* context = command_context();
  if (keeper_ != nullptr && (context == nullptr || !context->IsBusy())) keeper_->Refresh(*this);
}

UndoStore& undo_store() {
  static UndoStore store;
  return store;
}

bool UndoStore::Run(std::unique_ptr<ReplaceCommand> command) {
  CommandContext& context = the_context();
  if (context.IsBusy()) return false;  // never inside another command
  KeeperOpen keeper(keeper_, *this);
  if (!keeper.begin(*command)) return false;  // the keeper said why
  // With ten runs held, the oldest goes only once the new run is about to change a file:
  // a run that changes nothing leaves the history and every backup as they were. It goes
  // before that first swap, so that the new run may take its backups' names.
  bool evicted = false;
  command->set_make_room([&](const std::vector<std::wstring>& wanted) {
    if (undo_.size() < max_undo) return false;
    if (!wanted.empty() && !undo_.front()->would_free_one_of(wanted)) return false;
    std::unique_ptr<ReplaceCommand> oldest = std::move(undo_.front());
    undo_.pop_front();
    // Out of the kept history before its backups go, so that a process stopped in between
    // never leaves a run whose backups are gone; its files are read first, while its
    // record exists.
    oldest->load_files_as_far_as_readable();
    keeper.dropped(*command);
    oldest->DeleteBackups(context, false);
    evicted = true;
    return true;
  });
  bool result = false;
  try {
    result = command->Execute(context);
  } catch (...) {
    if (evicted) the_log().Write(evicted_warning, log_warning, true);
    throw;
  }
  if (evicted) the_log().Write(evicted_warning, log_warning, true);  // after the command's report
  if (result) {
    undo_.push_back(std::move(command));
    redo_.clear();
    backups_exist = true;
  }
  the_log().ScrollToEnd();
  return result;
}

bool UndoStore::Run(std::unique_ptr<Command> command) {
  CommandContext& context = the_context();
  if (context.IsBusy()) return false;  // never inside another command
  const bool result = command->Execute(context);
  the_log().ScrollToEnd();
  return result;
}

void UndoStore::UndoLast() {
  CommandContext& context = the_context();
  std::optional<KeeperOpen> keeper;
  if (!context.IsBusy()) keeper.emplace(keeper_, *this);
  if (!context.IsBusy() && !undo_.empty()) {
    std::unique_ptr<ReplaceCommand> command = std::move(undo_.back());
    undo_.pop_back();
    command->Undo(context);
    // Files it left in place on purpose can still be restored by a later Undo.
    if (command->UndoLeftFiles())
      undo_.push_back(std::move(command));
    else
      redo_.push_back(std::move(command));
    the_log().ScrollToEnd();
    backups_exist = !context.IsBusy() && !undo_.empty();
  }
  reload_test_pane();
}

void UndoStore::Adopt(CommandList undo, CommandList redo) {
  undo_ = std::move(undo);
  redo_ = std::move(redo);
  // Runs another process made or a window of an earlier start left are not this process's
  // to ask about; when none can be undone any more, there is nothing to ask.
  if (undo_.empty()) backups_exist = false;
}

void UndoStore::DropEmpty() {
  std::erase_if(undo_, [](const std::unique_ptr<ReplaceCommand>& command) { return command->backups_kept() == 0; });
}

void UndoStore::RedoLast() {
  CommandContext& context = the_context();
  std::optional<KeeperOpen> keeper;
  if (!context.IsBusy()) keeper.emplace(keeper_, *this);
  if (!context.IsBusy() && !redo_.empty()) {
    if (!keeper->begin(*redo_.back())) {
      reload_test_pane();
      return;
    }
    std::unique_ptr<ReplaceCommand> command = std::move(redo_.back());
    redo_.pop_back();
    // Its new backups are ones the user has not been asked about.
    if (command->Execute(context)) {
      undo_.push_back(std::move(command));
      backups_exist = true;
    }
    the_log().ScrollToEnd();
  }
  reload_test_pane();
}

void UndoStore::DeleteUndoFiles() {
  CommandContext& context = the_context();
  if (context.IsBusy()) return;  // never inside another command
  KeeperOpen keeper(keeper_, *this);
  LogSink& log = the_log();
  context.SetBusy(true);
  log.ShowLog();
  log.Write(L"=== BEGIN DELETE UNDO FILES COMMAND ===", log_normal, true);
  log.Write(L"Time:  ", log_normal, false);
  log.Write(local_time_text(), log_normal, true);
  redo_.clear();
  std::uint64_t total = 0;
  while (!undo_.empty()) {
    std::unique_ptr<ReplaceCommand> command = std::move(undo_.back());
    undo_.pop_back();
    total += command->DeleteBackups(context, true);
  }
  log.Write(L"Total files deleted: " + std::to_wstring(total), log_normal, true);
  log.Write(L"=== END DELETE UNDO FILES COMMAND ===", log_normal, true);
  log.ScrollToEnd();
  context.SetBusy(false);
  backups_exist = false;
}

}  // namespace corvasta
