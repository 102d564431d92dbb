/*
 * Hooks a cancel check into each view change of a loader, and writes the report line of a file
 * skipped on a cancel.
 */
#include "engine/search/file_interrupted.h"

#include "files/text_loader.h"

namespace corvasta {

void StopLoaderOnCancel(text_loader& loader, CommandContext& context) {
  loader.m_mapDst.before_view_change = [&context] { ThrowIfCancelRequested(context); };
}

void WriteFileInterrupted(LogSink& log, const std::wstring& path) {
  log.Write(path + L": ", log_normal, false);
  log.Write(L"interrupted, left unchanged", log_warning, true);
}

}  // namespace corvasta
