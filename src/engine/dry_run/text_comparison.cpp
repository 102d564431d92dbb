#include "engine/dry_run/text_comparison.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/dry_run/line_reader.h"

namespace corvasta {
namespace {

// A text cut into lines, each with its line break; each distinct line gets one number, so
// that lines compare as numbers.
struct Lines {
  std::vector<std::int64_t> starts;  // and the text's length last
  std::vector<std::uint32_t> ids;
};

Lines split_lines(std::wstring_view text, std::unordered_map<std::wstring_view, std::uint32_t>& numbers) {
  Lines lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(L'\n', at), text.size() - 1) + 1;
    lines.starts.push_back(static_cast<std::int64_t>(at));
    lines.ids.push_back(numbers.try_emplace(text.substr(at, end - at), static_cast<std::uint32_t>(numbers.size()))
                            .first->second);
    at = end;
  }
  lines.starts.push_back(static_cast<std::int64_t>(text.size()));
  return lines;
}

// Lines [old_begin, old_end) became lines [new_begin, new_end).
struct LineEdit {
  std::size_t old_begin, old_end, new_begin, new_end;
};

// Myers' greedy forward search for the shortest edit between a[a0, a1) and b[b0, b1), whose
// first and last lines differ; each round's furthest points are kept for the way back.
// Past max_edit_lines edits the whole stretch is one edit.
std::vector<LineEdit> line_edits(const std::vector<std::uint32_t>& a, std::size_t a0, std::size_t a1,
                                 const std::vector<std::uint32_t>& b, std::size_t b0, std::size_t b1) {
  const auto n = static_cast<std::int64_t>(a1 - a0), m = static_cast<std::int64_t>(b1 - b0);
  if (n == 0 || m == 0) return {{a0, a1, b0, b1}};
  const std::int64_t limit = std::min(n + m, max_edit_lines);
  const std::int64_t offset = limit + 1;
  std::vector<std::int64_t> furthest(static_cast<std::size_t>(2 * offset + 1), 0);
  // Round d's furthest points, diagonals -d to d.
  std::vector<std::vector<std::int64_t>> rounds;
  std::int64_t found = -1;
  for (std::int64_t d = 0; d <= limit && found < 0; ++d) {
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t x = (k == -d || (k != d && furthest[offset + k - 1] < furthest[offset + k + 1]))
                           ? furthest[offset + k + 1]
                           : furthest[offset + k - 1] + 1;
      std::int64_t y = x - k;
      while (x < n && y < m && a[a0 + x] == b[b0 + y]) ++x, ++y;
      furthest[offset + k] = x;
      if (x >= n && y >= m) found = d;
    }
    rounds.emplace_back(furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
  }
  if (found < 0) return {{a0, a1, b0, b1}};
  // Back from the end: each round's step was a line removed (x moved) or added (y moved).
  std::vector<LineEdit> edits;
  std::int64_t x = n, y = m;
  for (std::int64_t d = found; d > 0; --d) {
    const std::vector<std::int64_t>& before = rounds[static_cast<std::size_t>(d - 1)];
    const auto on = [&](std::int64_t k) { return before[static_cast<std::size_t>(k + d - 1)]; };
    const std::int64_t k = x - y;
    const bool added = k == -d || (k != d && on(k - 1) < on(k + 1));
    const std::int64_t previous_k = added ? k + 1 : k - 1;
    const std::int64_t previous_x = on(previous_k);
    const std::int64_t previous_y = previous_x - previous_k;
    // The step itself, from (previous_x, previous_y); the lines after it up to (x, y) are
    // unchanged.
    const auto old_at = static_cast<std::size_t>(a0 + previous_x), new_at = static_cast<std::size_t>(b0 + previous_y);
    LineEdit edit = added ? LineEdit{old_at, old_at, new_at, new_at + 1} : LineEdit{old_at, old_at + 1, new_at, new_at};
    // Steps that touch join into one edit.
    if (!edits.empty() && edits.back().old_begin == edit.old_end && edits.back().new_begin == edit.new_end) {
      edits.back().old_begin = edit.old_begin;
      edits.back().new_begin = edit.new_begin;
    } else {
      edits.push_back(edit);
    }
    x = previous_x;
    y = previous_y;
  }
  std::reverse(edits.begin(), edits.end());
  return edits;
}

// The characters that differ in [old_begin, old_end) against [new_begin, new_end): the
// stretch without the start and end the two share.
void add_narrowed(std::wstring_view old_text, std::wstring_view new_text, ChangedSpan span,
                  std::vector<ChangedSpan>& spans) {
  while (span.old_begin < span.old_end && span.new_begin < span.new_end &&
         old_text[static_cast<std::size_t>(span.old_begin)] == new_text[static_cast<std::size_t>(span.new_begin)])
    ++span.old_begin, ++span.new_begin;
  while (span.old_begin < span.old_end && span.new_begin < span.new_end &&
         old_text[static_cast<std::size_t>(span.old_end - 1)] == new_text[static_cast<std::size_t>(span.new_end - 1)])
    --span.old_end, --span.new_end;
  if (span.old_begin != span.old_end || span.new_begin != span.new_end) spans.push_back(span);
}

}  // namespace

std::vector<ChangedSpan> compare_texts(std::wstring_view old_text, std::wstring_view new_text) {
  std::unordered_map<std::wstring_view, std::uint32_t> numbers;
  const Lines old_lines = split_lines(old_text, numbers);
  const Lines new_lines = split_lines(new_text, numbers);
  // The lines both begin and end with are no part of the search.
  std::size_t first = 0, old_last = old_lines.ids.size(), new_last = new_lines.ids.size();
  while (first < old_last && first < new_last && old_lines.ids[first] == new_lines.ids[first]) ++first;
  while (old_last > first && new_last > first && old_lines.ids[old_last - 1] == new_lines.ids[new_last - 1])
    --old_last, --new_last;
  std::vector<ChangedSpan> spans;
  if (first == old_last && first == new_last) return spans;
  for (const LineEdit& edit : line_edits(old_lines.ids, first, old_last, new_lines.ids, first, new_last)) {
    const std::size_t count = edit.old_end - edit.old_begin;
    // As many lines on each side: each line against its counterpart, so that changes on
    // different lines show apart.
    const std::size_t pairs = count == edit.new_end - edit.new_begin ? count : 1;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
      const bool whole = pairs == 1;
      add_narrowed(old_text, new_text,
                   {old_lines.starts[edit.old_begin + (whole ? 0 : pair)],
                    old_lines.starts[whole ? edit.old_end : edit.old_begin + pair + 1],
                    new_lines.starts[edit.new_begin + (whole ? 0 : pair)],
                    new_lines.starts[whole ? edit.new_end : edit.new_begin + pair + 1]},
                   spans);
    }
  }
  return spans;
}

ShownChanges show_differences(std::wstring_view old_text, std::wstring_view new_text,
                              const std::vector<ChangedSpan>& spans, std::size_t limit) {
  const TextInMemory text{old_text};
  LineReader lines(text);
  ShownChanges shown;
  std::int64_t lines_added = 0;
  for (const ChangedSpan& span : spans) {
    if (shown.changes.size() == limit) break;
    const std::wstring_view replacement =
        new_text.substr(static_cast<std::size_t>(span.new_begin), static_cast<std::size_t>(span.new_end - span.new_begin));
    shown.changes.push_back(lines.change(span.old_begin, span.old_end, replacement, lines_added));
    lines_added += std::count(replacement.begin(), replacement.end(), L'\n') - lines.line_breaks(span.old_begin, span.old_end);
  }
  shown.not_shown = spans.size() - shown.changes.size();
  return shown;
}

}  // namespace corvasta
