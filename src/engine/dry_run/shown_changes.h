#pragma once
// A file's changes as a preview shows them, read again from the file: for each match, the
// line it is on before and after the replacement, and a few lines around it. Only these
// stretches are read into memory, whatever the size of the file; a very long line is cut
// around the match. One thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dry_run/match_sink.h"
#include "engine/search/search_spec.h"
#include "files/command_sinks.h"
#include "files/file_stamp.h"

namespace corvasta {

struct ShownChange {
  MatchSpan match;
  std::int64_t line = 0;             // the line the match begins on, counted from 1
  std::int64_t new_line = 0;         // that line's number after the changes before it
  std::vector<std::wstring> before;  // the lines before that line, nearest last
  std::wstring head;                 // the line before the match
  std::wstring matched;              // the text the match replaces (it may hold line breaks)
  std::wstring replacement;          // what replaces it
  std::wstring tail;                 // the line after the match
  std::vector<std::wstring> after;   // the lines after, nearest first
};

struct ShownChanges {
  FileStamp read;  // the file as it was read now
  std::vector<ShownChange> changes;
  std::uint64_t not_shown = 0;  // matches after the first limit ones
};

inline constexpr int shown_context_lines = 2;
// Characters kept of a line on each side of the match, and of a matched or replacement text.
inline constexpr std::size_t shown_line_part = 160;
inline constexpr std::size_t shown_text_limit = 1000;
// The mark of a cut.
inline constexpr wchar_t shown_cut_mark = L'\u2026';

// Reads the file at path as the run reads it and lists the changes that spec makes in it,
// the first limit of them. Throws what loading and searching a file throw; FileInterrupted
// when context asks for a cancel.
ShownChanges show_changes(const std::wstring& path, const SearchSpec& spec, std::size_t limit,
                          CommandContext& context);

}  // namespace corvasta
