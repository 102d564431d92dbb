#pragma once
// The unified diff (the form of `diff -u`, three lines of context) between a text and the
// same text with some of its spans replaced, built from the replacements alone: only the
// lines they touch are compared, so the text is read once, front to back, and never held
// in memory whole. Lines end at LF; a CR stays part of its line. One thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvasta {

enum class DiffLineKind {
  hunk,     // "@@ -l,n +l,n @@"
  context,  // " " and a line that stays
  removed,  // "-" and a line of the old text
  added,    // "+" and a line of the new text
  note,     // "\ No newline at end of file"
};

// Where a diff goes: the window could show it as well as a terminal.
class DiffSink {
 public:
  virtual ~DiffSink() = default;
  // A file's diff begins: its "--- path" and "+++ path" lines.
  virtual void File(const std::wstring& path) = 0;
  // One line, without its line break.
  virtual void Line(DiffLineKind kind, std::wstring_view text) = 0;
};

// Read access to the old text by position.
class DiffText {
 public:
  virtual ~DiffText() = default;
  virtual std::int64_t length() const = 0;
  virtual wchar_t at(std::int64_t position) const = 0;
};

class UnifiedDiff {
 public:
  static constexpr int context_lines = 3;

  UnifiedDiff(const DiffText& text, std::wstring path, DiffSink& sink)
      : text_(text), path_(std::move(path)), sink_(sink) {}

  // The span [begin, end) of the old text becomes replacement. Spans come in order and do
  // not overlap.
  void Replace(std::int64_t begin, std::int64_t end, std::wstring_view replacement);
  // Writes what is left. Returns whether the new text differs from the old at all (a file
  // whose replacements give back the same text shows nothing). The first hunk is preceded
  // by sink.File(path).
  bool Finish();

 private:
  // Whole lines of the old text, [begin, end), and what they become.
  struct Block {
    std::int64_t begin = 0, end = 0;
    std::int64_t cursor = 0;  // old text up to here is already in replacement
    std::wstring replacement;
  };
  struct Line {
    DiffLineKind kind;
    std::wstring text;  // with its LF when it has one
  };

  // The start of the line holding position, known to be at or after known_start (a line
  // start).
  std::int64_t line_start(std::int64_t position, std::int64_t known_start) const;
  std::int64_t line_end(std::int64_t position) const;  // just after its LF, or the end
  std::wstring old_text(std::int64_t begin, std::int64_t end) const;
  std::int64_t line_number(std::int64_t position);  // lines before position (a line start)
  void close_block();
  void add_context(std::int64_t begin, std::int64_t end);
  void flush_hunk();

  const DiffText& text_;
  std::wstring path_;
  DiffSink& sink_;
  bool open_block_ = false;
  Block block_;
  std::int64_t lines_read_to_ = 0;  // a line start: the end of the last block
  bool changed_ = false;
  bool file_shown_ = false;
  // Counting lines, front to back.
  std::int64_t counted_to_ = 0, counted_lines_ = 0;
  // The hunk being gathered.
  std::vector<Line> hunk_;
  std::int64_t hunk_old_line_ = 0, hunk_new_line_ = 0;  // first lines, counted from 0
  std::int64_t hunk_old_count_ = 0, hunk_new_count_ = 0;
  std::int64_t hunk_end_ = 0, hunk_end_line_ = 0;  // old text after its last block
  std::int64_t line_delta_ = 0;                     // new lines minus old lines so far
};

}  // namespace corvasta
