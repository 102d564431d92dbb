#pragma once
// Writing a file's text with every match replaced: the match loop of Replace All.

#include <cstdint>
#include <vector>

#include "files/command_sinks.h"

namespace corvasta {

class MatchWalk;
class text_loader;
class TextFileWriter;

// Writes the loaded text with every match that walk finds replaced into writer; returns
// the number of matches replaced. A match that begins at one of the positions of kept
// (ascending) stays as it is. Before the first replaced match nothing is written: a file
// without one is never copied. Throws FileInterrupted on a cancel (asked at each match and
// each view).
std::uint64_t write_replaced(text_loader& loader, MatchWalk& walk, TextFileWriter& writer, CommandContext& context,
                             const std::vector<std::int64_t>& kept = {});

}  // namespace corvasta
