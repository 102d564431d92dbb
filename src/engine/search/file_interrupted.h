#pragma once
// Stopping in the middle of a file. A slow expression can spend minutes in one file, so a
// command that searches a file asks its context for a cancel after every match and
// whenever the search reads the next view of the text (finding no match at all for minutes
// is as possible as finding one every few seconds). On a cancel FileInterrupted is thrown
// out of the file, which is then skipped as a whole: nothing of it is written, its
// temporary file is removed, and the run ends as a cancel does. UI thread only.

#include <string>

#include "files/command_sinks.h"

namespace corvasta {

class text_loader;

struct FileInterrupted {};

// Throws FileInterrupted when the user has asked to cancel (CancelRequested is cheap).
inline void ThrowIfCancelRequested(CommandContext& context) {
  if (context.CancelRequested()) throw FileInterrupted{};
}

// From now on, decoding the loader's files and reading their text asks the context at every
// view, throwing FileInterrupted on a cancel. The context must outlive the loader's use.
void StopLoaderOnCancel(text_loader& loader, CommandContext& context);

// The report line of a file skipped that way: its path, then "interrupted, left unchanged"
// in orange.
void WriteFileInterrupted(LogSink& log, const std::wstring& path);

}  // namespace corvasta
