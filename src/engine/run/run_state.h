#pragma once
// The busy state and the progress bar of a run over a file set, undone however the run
// ends (Replace All and its dry run). User-interface thread.

#include <cstdint>

#include "files/command_sinks.h"

namespace corvasta {

struct RunState {
  explicit RunState(CommandContext& context, std::int32_t files) : context(context) {
    context.SetBusy(true);
    progress_show(true);
    progress_set_range(0, files);
  }
  ~RunState() {
    if (progress_shown) progress_show(false);
    if (busy) context.SetBusy(false);
  }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  void hide_progress() {
    progress_show(false);
    progress_shown = false;
  }
  CommandContext& context;
  bool busy = true;
  bool progress_shown = true;
};

}  // namespace corvasta
