#include "engine/dry_run/shown_changes.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "engine/search/file_interrupted.h"
#include "engine/search/match_walk.h"
#include "engine/search/compiled_search.h"
#include "engine/search/match_replacement.h"
#include "files/codec.h"
#include "files/text_loader.h"

namespace corvasta {
namespace {

std::wstring cut_to(std::wstring text, std::size_t limit) {
  if (text.size() <= limit) return text;
  text.resize(limit);
  text += shown_cut_mark;
  return text;
}

// Reads lines of the decoded text around positions met in ascending order; the lines
// before a position come from the line starts seen on the way there.
class LineReader {
 public:
  explicit LineReader(text_loader& loader) : text_(loader.m_mapDst), length_(loader.decoded_length) {}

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

 private:
  wide_mapfile& text_;
  std::int64_t length_;
  std::int64_t scanned_ = 0;
  std::int64_t line_ = 0;
  std::deque<std::int64_t> starts_{0};  // the last line starts, the current line's last
};

}  // namespace

ShownChanges show_changes(const std::wstring& path, const SearchSpec& spec, std::size_t limit,
                          CommandContext& context) {
  text_loader loader;
  StopLoaderOnCancel(loader, context);
  converter::open_or_throw(loader.converter, spec.encoding);
  const SearchExpression expression = CompileSearch(spec);
  MatchWalk walk(spec, expression, true);
  ShownChanges shown;
  loader.open_source(path);
  shown.read = loader.source_opened().stamp;
  loader.decode();
  LineReader lines(loader);
  MatchReplacement replacement(spec, expression);
  const std::uint64_t count =
      walk.run(loader.m_mapDst, loader.decoded_length, context,
               [&](const auto& match, std::int64_t start, std::int64_t end) {
                 if (shown.changes.size() == limit) return;
                 ShownChange change;
                 change.match = MatchSpan{start, end};
                 change.replacement = cut_to(replacement.text(match), shown_text_limit);
                 lines.advance_to(start);
                 change.line = lines.line();
                 change.before = lines.lines_before();
                 const std::int64_t head_from =
                     std::max(lines.line_start(), start - static_cast<std::int64_t>(shown_line_part));
                 change.head = lines.text(head_from, start);
                 if (head_from > lines.line_start()) change.head.insert(change.head.begin(), shown_cut_mark);
                 const std::int64_t matched_to = std::min(end, start + static_cast<std::int64_t>(shown_text_limit));
                 change.matched = lines.text(start, matched_to);
                 if (matched_to < end) change.matched += shown_cut_mark;
                 change.tail = lines.line_from(end, shown_line_part);
                 change.after = lines.lines_after(end);
                 shown.changes.push_back(std::move(change));
               });
  shown.not_shown = count - shown.changes.size();
  return shown;
}

}  // namespace corvasta
