#pragma once
// Writing a file's text with every match replaced: the match loop of Replace All.

#include <cstdint>

#include "engine/search_spec.h"
#include "files/command_sinks.h"

namespace corvasta {

class text_loader;
class TextFileWriter;

// Writes the loaded text with every match of expression replaced into writer; returns the
// number of matches. Before the first match nothing is written: a file without one is
// never copied. Throws FileInterrupted on a cancel (asked at each match and each view).
// Without fast_paths the text is searched the plain way, which the shortcuts must agree with.
std::uint64_t write_replaced(text_loader& loader, const SearchSpec& spec, const SearchExpression& expression,
                             bool fast_paths, TextFileWriter& writer, CommandContext& context);

}  // namespace corvasta
