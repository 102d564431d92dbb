/*
 * Holds the process-wide pointers to the published log, progress, command-context and Test-pane
 * interfaces, with getters and publish functions; publishing null withdraws one. the_log throws
 * std::logic_error when no log is published, while the progress wrappers quietly do nothing while
 * no progress bar is published.
 */
#include "files/command_sinks.h"

#include <stdexcept>

namespace corvasta {
namespace {
LogSink* g_log = nullptr;
ProgressSink* g_progress = nullptr;
CommandContext* g_context = nullptr;
TestPaneAccess* g_test_pane = nullptr;
}  // namespace

LogSink* log_sink() { return g_log; }
ProgressSink* progress_sink() { return g_progress; }
CommandContext* command_context() { return g_context; }
TestPaneAccess* test_pane() { return g_test_pane; }
void publish_log_sink(LogSink* sink) { g_log = sink; }
void publish_progress_sink(ProgressSink* sink) { g_progress = sink; }
void publish_command_context(CommandContext* context) { g_context = context; }
void publish_test_pane(TestPaneAccess* pane) { g_test_pane = pane; }

// Returns a reference, so callers never test for null; asking before a log is published is treated
// as a logic error.
LogSink& the_log() {
  if (g_log == nullptr) throw std::logic_error("no log sink is published");
  return *g_log;
}

void progress_show(bool visible) {
  if (g_progress != nullptr) g_progress->Show(visible);
}
void progress_set_range(std::int32_t low, std::int32_t high) {
  if (g_progress != nullptr) g_progress->SetRange(low, high);
}
void progress_set_pos(std::int32_t position) {
  if (g_progress != nullptr) g_progress->SetPos(position);
}

}  // namespace corvasta
