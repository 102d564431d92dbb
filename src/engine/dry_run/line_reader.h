#pragma once
// Reading the lines around a change, for showing it: shared by the preview of a run (over
// the mapped, decoded file) and the comparison of two versions (over text in memory). Only
// the stretches shown are copied; a very long line is cut around the change. Header only.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dry_run/shown_changes.h"
#include "files/mapfile.h"

namespace corvasta {

// A decoded file, read through its mapping.
struct MappedText {
  wide_mapfile& text;
  std::int64_t size;
  wchar_t element(std::int64_t at) const { return text.element(at); }
  std::int64_t length() const { return size; }
};

// A text in memory.
struct TextInMemory {
  std::wstring_view text;
  wchar_t element(std::int64_t at) const { return text[static_cast<std::size_t>(at)]; }
  std::int64_t length() const { return static_cast<std::int64_t>(text.size()); }
};

inline std::wstring cut_to(std::wstring text, std::size_t limit) {
  if (text.size() <= limit) return text;
  text.resize(limit);
  text += shown_cut_mark;
  return text;
}

// Reads lines of the text around positions met in ascending order; the lines before a
// position come from the line starts seen on the way there.
template <class Text>
class LineReader {
 public:
  explicit LineReader(const Text& text) : text_(text), length_(text.length()) {}

  // Counts the lines up to position (not before the last position asked).
  void advance_to(std::int64_t position) {
    for (; scanned_ < position; ++scanned_) {
      if (text_.element(scanned_) != L'\n') continue;
      ++line_;
      starts_.push_back(scanned_ + 1);
      if (starts_.size() > shown_context_lines + 1) starts_.pop_front();
    }
  }
  std::int64_t line() const { return line_ + 1; }
  std::int64_t line_start() const { return starts_.back(); }

  // The lines before the current one, nearest last.
  std::vector<std::wstring> lines_before() const {
    std::vector<std::wstring> lines;
    for (std::size_t i = 0; i + 1 < starts_.size(); ++i) lines.push_back(line_from(starts_[i]));
    return lines;
  }
  // The text from `from` to the end of its line (without the line end), cut after limit.
  std::wstring line_from(std::int64_t from, std::size_t limit = shown_line_part * 2) const {
    std::wstring line;
    std::int64_t at = from;
    for (; at < length_ && text_.element(at) != L'\n'; ++at) {
      if (line.size() == limit) return line + shown_cut_mark;
      line += text_.element(at);
    }
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return line;
  }
  // The lines after the one at `from`'s line, nearest first.
  std::vector<std::wstring> lines_after(std::int64_t from) const {
    std::vector<std::wstring> lines;
    std::int64_t at = from;
    while (at < length_ && text_.element(at) != L'\n') ++at;
    // A line break at the very end starts no line.
    for (int n = 0; n < shown_context_lines && at + 1 < length_; ++n) {
      lines.push_back(line_from(++at));
      while (at < length_ && text_.element(at) != L'\n') ++at;
    }
    return lines;
  }
  std::wstring text(std::int64_t from, std::int64_t to) const {
    std::wstring part;
    for (std::int64_t at = from; at < to; ++at) part += text_.element(at);
    return part;
  }
  std::int64_t line_breaks(std::int64_t from, std::int64_t to) const {
    std::int64_t count = 0;
    for (std::int64_t at = from; at < to; ++at) count += text_.element(at) == L'\n';
    return count;
  }

  // The change of [start, end) into replacement, with the lines around it. Positions come
  // in ascending order; lines_added counts the line breaks that the changes before this one
  // added (or, below zero, removed), for its line number in the new text.
  ShownChange change(std::int64_t start, std::int64_t end, std::wstring_view replacement, std::int64_t lines_added) {
    ShownChange shown;
    shown.match = MatchSpan{start, end};
    shown.replacement = cut_to(std::wstring(replacement), shown_text_limit);
    advance_to(start);
    shown.line = line();
    shown.new_line = line() + lines_added;
    shown.before = lines_before();
    const std::int64_t head_from = std::max(line_start(), start - static_cast<std::int64_t>(shown_line_part));
    shown.head = text(head_from, start);
    if (head_from > line_start()) shown.head.insert(shown.head.begin(), shown_cut_mark);
    const std::int64_t matched_to = std::min(end, start + static_cast<std::int64_t>(shown_text_limit));
    shown.matched = text(start, matched_to);
    if (matched_to < end) shown.matched += shown_cut_mark;
    shown.tail = line_from(end, shown_line_part);
    shown.after = lines_after(end);
    return shown;
  }

 private:
  const Text& text_;
  std::int64_t length_;
  std::int64_t scanned_ = 0;
  std::int64_t line_ = 0;
  std::deque<std::int64_t> starts_{0};  // the last line starts, the current line's last
};

}  // namespace corvasta
