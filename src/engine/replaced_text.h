#pragma once
// Writing a file's text with every match replaced: the match loop of Replace All.

#include <cstdint>

#include "files/command_sinks.h"

namespace corvasta {

class MatchWalk;
class text_loader;
class TextFileWriter;

// Writes the loaded text with every match that walk finds replaced into writer; returns
// the number of matches. Before the first match nothing is written: a file without one is
// never copied. Throws FileInterrupted on a cancel (asked at each match and each view).
std::uint64_t write_replaced(text_loader& loader, MatchWalk& walk, TextFileWriter& writer, CommandContext& context);

}  // namespace corvasta
