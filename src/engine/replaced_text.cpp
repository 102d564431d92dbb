#include "engine/replaced_text.h"

#include <algorithm>
#include <iterator>

#include "engine/file_interrupted.h"
#include "engine/text_file_writer.h"
#include "files/text_loader.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

std::int64_t position_of(const mapfile_iterator<wchar_t>& it, const wchar_t*) { return it.position(); }
std::int64_t position_of(const wchar_t* it, const wchar_t* base) { return it - base; }

// Lets the regular-expression library format a replacement straight into the writer.
class WriterOutput {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit WriterOutput(TextFileWriter& writer) : writer_(&writer) {}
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
  while (from < to) {
    text.element(from);  // maps the view holding from (throws when it cannot)
    const std::int64_t chunk_end = std::min(to, text.view_end());
    writer.Put(text.view_data() + (from - text.view_begin()), static_cast<std::size_t>(chunk_end - from));
    from = chunk_end;
  }
}

// Writes the text with every match replaced into the writer; returns the number of matches.
// Before the first match nothing is written: a file without one is never copied. The cancel
// is asked after each match, which costs nothing next to finding one (and at each view).
template <typename It>
std::uint64_t write_replaced(It begin, It end, const wchar_t* base, const SearchSpec& spec,
                             const SearchExpression& expression, wide_mapfile& text, TextFileWriter& writer,
                             CommandContext& context) {
  using MatchIterator = boost::regex_iterator<It, wchar_t, Regex::traits_type>;
  const bool literal = (spec.format_flags & rc::format_literal) != 0;
  std::uint64_t count = 0;
  std::int64_t written_to = 0;
  for (MatchIterator it(begin, end, expression.regex(), spec.match_flags), last; it != last; ++it) {
    ThrowIfCancelRequested(context);
    const auto& match = *it;
    copy_text(text, written_to, position_of(match[0].first, base), writer);
    if (literal)
      writer.Put(spec.replacement.data(), spec.replacement.size());
    else
      match.format(WriterOutput(writer), spec.replacement, spec.format_flags, expression.regex());
    written_to = position_of(match[0].second, base);
    ++count;
  }
  if (count > 0) copy_text(text, written_to, position_of(end, base), writer);
  return count;
}

}  // namespace

// A text that one view holds whole is searched through plain pointers, which the
// expression engine walks faster than the mapped-file iterator.
std::uint64_t write_replaced(text_loader& loader, const SearchSpec& spec, const SearchExpression& expression,
                             bool fast_paths, TextFileWriter& writer, CommandContext& context) {
  wide_mapfile& text = loader.m_mapDst;
  const std::int64_t length = loader.decoded_length;
  if (length > 0 && text.view_begin() == 0 && text.view_end() >= length && text.view_data() != nullptr) {
    const wchar_t* base = text.view_data();
    if (fast_paths && !expression.required_ignores_case() &&
        !ContainsText(base, static_cast<std::size_t>(length), expression.required_text()))
      return 0;
    return write_replaced(base, base + length, base, spec, expression, text, writer, context);
  }
  return write_replaced(loader.begin(), loader.end(), nullptr, spec, expression, text, writer, context);
}

}  // namespace corvasta
