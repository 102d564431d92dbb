#include "engine/dry_run/unified_diff.h"

#include <algorithm>

namespace corvasta {
namespace {

// The lines of a text, each with its LF (the last may have none).
std::vector<std::wstring> split_lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find(L'\n', start);
    const std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

std::int64_t total_length(std::vector<std::wstring>::const_iterator begin, std::vector<std::wstring>::const_iterator end) {
  std::int64_t length = 0;
  for (; begin != end; ++begin) length += static_cast<std::int64_t>(begin->size());
  return length;
}

// A hunk header's range: a line counted from 1 (an empty range names the line before
// it), and the count unless it is 1.
std::wstring range(std::int64_t first, std::int64_t count) {
  const std::wstring start = std::to_wstring(count == 0 ? first : first + 1);
  return count == 1 ? start : start + L"," + std::to_wstring(count);
}

}  // namespace

std::int64_t UnifiedDiff::line_start(std::int64_t position, std::int64_t known_start) const {
  while (position > known_start && text_.at(position - 1) != L'\n') --position;
  return position;
}

std::int64_t UnifiedDiff::line_end(std::int64_t position) const {
  const std::int64_t length = text_.length();
  while (position < length && text_.at(position) != L'\n') ++position;
  return position < length ? position + 1 : length;
}

std::wstring UnifiedDiff::old_text(std::int64_t begin, std::int64_t end) const {
  std::wstring out;
  out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(end - begin, 0)));
  for (std::int64_t i = begin; i < end; ++i) out.push_back(text_.at(i));
  return out;
}

std::int64_t UnifiedDiff::line_number(std::int64_t position) {
  for (; counted_to_ < position; ++counted_to_)
    if (text_.at(counted_to_) == L'\n') ++counted_lines_;
  return counted_lines_;
}

void UnifiedDiff::Replace(std::int64_t begin, std::int64_t end, std::wstring_view replacement) {
  // The open block ends at a line end, so a span that begins inside it is on its lines, and
  // only the part of the span past it needs its line end looked for: each character of a
  // long line is read a bounded number of times, however many spans it holds.
  const std::int64_t last = end > begin ? end - 1 : begin;
  if (open_block_ && begin < block_.end) {
    block_.replacement += old_text(block_.cursor, begin);
    if (last >= block_.end) block_.end = line_end(last);
  } else {
    if (open_block_) close_block();
    // Lines before the last block's end have been read: the line start is not before it.
    const std::int64_t first_line = line_start(begin, lines_read_to_);
    block_ = Block{first_line, line_end(last), first_line, old_text(first_line, begin)};
    open_block_ = true;
  }
  block_.replacement.append(replacement);
  block_.cursor = end;
  // A replacement that takes a line break away joins the next line to this one.
  if (block_.cursor == block_.end && block_.end < text_.length() && !block_.replacement.empty() &&
      block_.replacement.back() != L'\n')
    block_.end = line_end(block_.end);
  lines_read_to_ = block_.end;
}

void UnifiedDiff::close_block() {
  open_block_ = false;
  block_.replacement += old_text(block_.cursor, block_.end);
  std::vector<std::wstring> old_lines = split_lines(old_text(block_.begin, block_.end));
  std::vector<std::wstring> new_lines = split_lines(block_.replacement);
  block_.replacement.clear();
  // Lines that a replacement gave back unchanged are context, not change.
  std::size_t same_front = 0, same_back = 0;
  while (same_front < old_lines.size() && same_front < new_lines.size() &&
         old_lines[same_front] == new_lines[same_front])
    ++same_front;
  while (same_back < old_lines.size() - same_front && same_back < new_lines.size() - same_front &&
         old_lines[old_lines.size() - 1 - same_back] == new_lines[new_lines.size() - 1 - same_back])
    ++same_back;
  const auto removed_begin = old_lines.begin() + static_cast<std::ptrdiff_t>(same_front);
  const auto removed_end = old_lines.end() - static_cast<std::ptrdiff_t>(same_back);
  const auto added_begin = new_lines.begin() + static_cast<std::ptrdiff_t>(same_front);
  const auto added_end = new_lines.end() - static_cast<std::ptrdiff_t>(same_back);
  if (removed_begin == removed_end && added_begin == added_end) return;
  changed_ = true;

  const std::int64_t begin = block_.begin + total_length(old_lines.begin(), removed_begin);
  const std::int64_t end = begin + total_length(removed_begin, removed_end);
  const std::int64_t first_line = line_number(begin);
  if (!hunk_.empty() && first_line - hunk_end_line_ <= 2 * context_lines) {
    add_context(hunk_end_, begin);  // close enough to share the hunk
  } else {
    if (!hunk_.empty()) flush_hunk();
    std::int64_t context_begin = begin;
    int before = 0;
    for (; before < context_lines && context_begin > 0; ++before) context_begin = line_start(context_begin - 1, 0);
    hunk_old_line_ = first_line - before;
    hunk_new_line_ = hunk_old_line_ + line_delta_;
    hunk_old_count_ = hunk_new_count_ = 0;
    add_context(context_begin, begin);
  }
  // Moved, not copied: a line may be megabytes long.
  for (auto line = removed_begin; line != removed_end; ++line) hunk_.push_back({DiffLineKind::removed, std::move(*line)});
  for (auto line = added_begin; line != added_end; ++line) hunk_.push_back({DiffLineKind::added, std::move(*line)});
  const auto removed = static_cast<std::int64_t>(removed_end - removed_begin);
  const auto added = static_cast<std::int64_t>(added_end - added_begin);
  hunk_old_count_ += removed;
  hunk_new_count_ += added;
  line_delta_ += added - removed;
  hunk_end_ = end;
  hunk_end_line_ = first_line + removed;
}

void UnifiedDiff::add_context(std::int64_t begin, std::int64_t end) {
  for (std::wstring& line : split_lines(old_text(begin, end))) {
    hunk_.push_back({DiffLineKind::context, std::move(line)});
    ++hunk_old_count_;
    ++hunk_new_count_;
  }
}

void UnifiedDiff::flush_hunk() {
  std::int64_t context_end = hunk_end_;
  for (int after = 0; after < context_lines && context_end < text_.length(); ++after) context_end = line_end(context_end);
  add_context(hunk_end_, context_end);
  if (!file_shown_) {
    sink_.File(path_);
    file_shown_ = true;
  }
  sink_.Line(DiffLineKind::hunk, L"@@ -" + range(hunk_old_line_, hunk_old_count_) + L" +" +
                                     range(hunk_new_line_, hunk_new_count_) + L" @@");
  for (const Line& line : hunk_) {
    const wchar_t prefix = line.kind == DiffLineKind::context ? L' ' : line.kind == DiffLineKind::removed ? L'-' : L'+';
    const bool has_break = !line.text.empty() && line.text.back() == L'\n';
    std::wstring shown;
    shown.reserve(line.text.size() + 1);
    shown += prefix;
    shown.append(line.text, 0, line.text.size() - (has_break ? 1 : 0));
    sink_.Line(line.kind, shown);
    if (!has_break) sink_.Line(DiffLineKind::note, L"\\ No newline at end of file");
  }
  hunk_.clear();
}

bool UnifiedDiff::Finish() {
  if (open_block_) close_block();
  if (!hunk_.empty()) flush_hunk();
  return changed_;
}

}  // namespace corvasta
