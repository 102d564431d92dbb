#pragma once
// What changed between two versions of a text, for showing a run's changes after the fact:
// its backup against the file as it is now, which may have been edited since. The lines
// are compared first (Myers' O(ND) difference), then each changed stretch is narrowed to
// the characters that differ, line by line where the numbers of lines agree. One thread.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/dry_run/shown_changes.h"

namespace corvasta {

// [old_begin, old_end) of the old text became [new_begin, new_end) of the new one.
struct ChangedSpan {
  std::int64_t old_begin = 0, old_end = 0;
  std::int64_t new_begin = 0, new_end = 0;
  bool operator==(const ChangedSpan&) const = default;
};

// The spans that differ, in order, not overlapping; none when the texts are equal. Beyond
// max_edit_lines lines removed or added, the rest is one span rather than an exact answer,
// so that two unrelated texts cost no more than two similar ones.
inline constexpr std::int64_t max_edit_lines = 1000;
std::vector<ChangedSpan> compare_texts(std::wstring_view old_text, std::wstring_view new_text);

// The changes as the Preview tab shows them (the line numbers, the lines around each, the
// texts cut as show_changes cuts them), the first limit of them.
ShownChanges show_differences(std::wstring_view old_text, std::wstring_view new_text,
                              const std::vector<ChangedSpan>& spans, std::size_t limit);

}  // namespace corvasta
