/*
 * Writes a file's text with matches replaced, straight from the mapped decoded text into a
 * TextFileWriter. The match walk calls back once per match; the text before each replaced match is
 * copied a view at a time, then the replacement is written, either as-is or formatted by the regex
 * library through WriterOutput. Matches whose start is listed in kept are passed over, so they
 * travel with the surrounding text.
 */
#include "engine/replaced_text.h"

#include <algorithm>
#include <iterator>

#include "engine/match_walk.h"
#include "files/text_file_writer.h"
#include "files/text_loader.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

// Lets the regular-expression library format a replacement straight into the writer.
class WriterOutput {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit WriterOutput(TextFileWriter& writer) : writer_(&writer) {}
  // Each unit the formatter assigns goes straight to Put; dereference and increment return the
  // iterator itself, which is all the library needs from an output iterator.
  WriterOutput& operator=(wchar_t unit) {
    writer_->Put(unit);
    return *this;
  }
  WriterOutput& operator*() { return *this; }
  WriterOutput& operator++() { return *this; }
  WriterOutput& operator++(int) { return *this; }

 private:
  TextFileWriter* writer_;
};

// Copies the decoded text from position from to position to, a view at a time.
void copy_text(wide_mapfile& text, std::int64_t from, std::int64_t to, TextFileWriter& writer) {
  // Each pass writes only up to the end of the view that holds from, so a range spanning several
  // views takes several Puts.
  while (from < to) {
    text.element(from);  // maps the view holding from (throws when it cannot)
    const std::int64_t chunk_end = std::min(to, text.view_end());
    writer.Put(text.view_data() + (from - text.view_begin()), static_cast<std::size_t>(chunk_end - from));
    from = chunk_end;
  }
}

}  // namespace

std::uint64_t write_replaced(text_loader& loader, MatchWalk& walk, TextFileWriter& writer, CommandContext& context,
                             const std::vector<std::int64_t>& kept) {
  const SearchSpec& spec = walk.spec();
  wide_mapfile& text = loader.m_mapDst;
  const bool literal = (spec.format_flags & rc::format_literal) != 0;
  // The first decoded position not yet written; it stays 0 until the first replaced match, which
  // is why a file with no replaced match is never written.
  std::int64_t written_to = 0;
  auto next_kept = kept.begin();
  std::uint64_t left = 0;
  const std::uint64_t count =
      walk.run(text, loader.decoded_length, context, [&](const auto& match, std::int64_t start, std::int64_t end) {
        while (next_kept != kept.end() && *next_kept < start) ++next_kept;
        if (next_kept != kept.end() && *next_kept == start) {
          ++left;  // copied with the text around it
          return;
        }
        copy_text(text, written_to, start, writer);
        if (literal)
          writer.Put(spec.replacement.data(), spec.replacement.size());
        else
          match.format(WriterOutput(writer), spec.replacement, spec.format_flags, walk.expression().regex());
        written_to = end;
      });
  // For example, with matches at 4 and 10 and kept {10}: count 2, left 1, so the tail from the end
  // of the first match is copied, carrying the match at 10 unchanged. When every match is kept,
  // nothing at all is written.
  if (count > left) copy_text(text, written_to, loader.decoded_length, writer);
  return count - left;
}

}  // namespace corvasta
