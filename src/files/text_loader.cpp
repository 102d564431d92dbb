#include "files/text_loader.h"

#include <algorithm>
#include <stdexcept>

#include "files/encoding_detection.h"
#include "files/exceptions.h"

namespace corvasta {

text_form form_of(const std::string& canonical_name, std::string_view start) {
  if (canonical_name == "UTF-16") {
    if (start.substr(0, 2) == "\xff\xfe") return {L"UTF-16LE", true};
    return {L"UTF-16BE", start.substr(0, 2) == "\xfe\xff"};
  }
  if (canonical_name == "UTF-32") {
    if (start.substr(0, 4) == std::string_view("\xff\xfe\0\0", 4)) return {L"UTF-32LE", true};
    return {L"UTF-32BE", start.substr(0, 4) == std::string_view("\0\0\xfe\xff", 4)};
  }
  if (const byte_order_mark mark = own_mark_at_start(canonical_name, start); mark.length != 0)
    return {L"", true, mark.length};
  return {};
}

void text_loader::set_encoding(const std::wstring& name, const std::wstring& fallback) {
  automatic_ = is_automatic_encoding(name);
  fallback_ = fallback.empty() ? default_fallback_encoding : fallback;
  binary_ = false;
  // The fallback is opened once now, so that a name the converter does not know is told
  // before any file is read.
  const std::wstring& first = automatic_ ? fallback_ : name;
  converter::open_or_throw(converter, first);
  file_encoding_ = first;
}

void text_loader::load(const std::wstring& path) {
  open_source(path);
  decode();
}

void text_loader::open_source(const std::wstring& path) {
  decoded_length = 0;
  source_.granularity = granularity;
  source_.open(path);
  checked_utf8_ = false;
  if (automatic_) detect_encoding();
}

void text_loader::detect_encoding() {
  encoding_detector detector;
  const auto size = static_cast<std::uint64_t>(source_.size());
  if (source_read_whole()) {
    const std::string_view bytes = source_bytes();
    detector.start(bytes, size);
    detector.take(bytes);
  } else {
    // A larger file is looked at a view at a time, until its bytes have decided.
    for (std::int64_t s = 0; s < source_.size() && (s == 0 || detector.wants_more()); s = source_.view_end()) {
      map_source_at(s);
      const std::string_view view(reinterpret_cast<const char*>(source_.view_data()),
                                  static_cast<std::size_t>(source_.view_end() - source_.view_begin()));
      if (s == 0) detector.start(view, size);
      detector.take(view);
    }
  }
  const detected_encoding found = detector.result(fallback_);
  binary_ = found.binary;
  checked_utf8_ = found.valid_utf8;
  if (binary_) return;
  // The converter stays open for the last file's encoding (a binary file opens none).
  if (found.encoding == file_encoding_) return;
  file_encoding_.clear();  // until it is open: a failure leaves none, and the next file opens its own
  converter::open_or_throw(converter, found.encoding);
  file_encoding_ = found.encoding;
}

bool text_loader::source_read_whole() const {
  return source_.size() == 0 ||
         (source_.view_data() != nullptr && source_.view_begin() == 0 && source_.view_end() == source_.size());
}

std::string_view text_loader::source_bytes() const {
  if (source_.size() == 0 || !source_read_whole()) return {};
  return {reinterpret_cast<const char*>(source_.view_data()), static_cast<std::size_t>(source_.size())};
}

void text_loader::decode() {
  decoded_length = 0;
  const std::string name = converter.canonical_name();
  form = form_of(name, first_bytes(name));
  // Each file in its own encoding is written back in it.
  if (automatic_ && form.encoding.empty()) form.encoding = file_encoding_;
  converter.reset();
  converter.set_status(converter::status_ok);
  checkpoints_.clear();
  for (cached_view& view : views_) view.start = -1;
  if (decode_on_demand && !source_read_whole()) {
    try {
      decode_checkpoints();  // the source stays open: views are decoded from it
    } catch (...) {
      source_.close();
      checkpoints_.clear();
      throw;
    }
    return;
  }
  struct Closer {
    byte_mapfile& file;
    ~Closer() { file.close(); }
  } closer{source_};
  decode_into_section();
}

std::string text_loader::first_bytes(const std::string& canonical_name) {
  // Only the Unicode encodings have a mark, and only their form depends on it.
  if (canonical_name.compare(0, 3, "UTF") != 0) return {};
  if (source_.size() == 0) return {};
  if (source_.view_data() == nullptr || source_.view_begin() != 0) {
    if (!source_.map_view(0)) return {};  // the decoding reports the failure
  }
  const auto length = std::min<std::int64_t>(4, source_.view_end() - source_.view_begin());
  return std::string(reinterpret_cast<const char*>(source_.view_data()), static_cast<std::size_t>(length));
}

void text_loader::close_source() {
  source_.close();
  checkpoints_.clear();
}

void text_loader::decode_checkpoints() {
  const std::int64_t per_view = static_cast<std::int64_t>(granularity / sizeof(wchar_t));
  window_.resize(static_cast<std::size_t>(per_view));
  std::int64_t s = static_cast<std::int64_t>(form.mark_length);
  while (true) {
    // A reader that may be stopped at every view may be stopped here too: decoding a very
    // large file takes seconds.
    if (m_mapDst.before_view_change) m_mapDst.before_view_change();
    checkpoint& point = checkpoints_.emplace_back();
    point.source_position = s;
    const bool counting = converter.counts_utf8();
    if (!(counting && converter.holds_nothing_decoded()) && !converter.save_decode_state(point.state))
      throw converter::conversion_error(converter.status());
    std::int64_t produced = 0;
    if (counting) {
      produced = count_utf8(s, per_view);
    } else {
      wchar_t* target = window_.data();
      decode_from(s, target, target + per_view, false);
      produced = target - window_.data();
    }
    decoded_length += produced;
    if (produced != per_view) break;  // the source has ended
  }
  // A view starting at the end would hold nothing.
  if (checkpoints_.size() > 1 && decoded_length % per_view == 0) checkpoints_.pop_back();
  source_size = static_cast<std::uint64_t>(source_.size());
  m_mapDst.close();
  m_mapDst.granularity = granularity;
  m_mapDst.open_generated(decoded_length,
                          [this](std::int64_t start, std::int64_t count) { return produce_view(start, count); });
}

void text_loader::map_source_at(std::int64_t s) {
  if (s >= source_.view_begin() && s < source_.view_end() && source_.view_data() != nullptr) return;
  if (!source_.map_view(s)) throw mapfile_error(static_cast<int>(source_.error_code()));
}

std::int64_t text_loader::count_utf8(std::int64_t& s, std::int64_t limit) {
  const std::int64_t source_length = source_.size();
  std::int64_t count = 0;
  while (count < limit) {
    if (s < source_length && converter.holds_nothing_decoded()) {
      map_source_at(s);
      const char* view = reinterpret_cast<const char*>(source_.view_data());
      const char* input = view + (s - source_.view_begin());
      const char* const input_end = view + (source_.view_end() - source_.view_begin());
      count += converter::codec::count_valid_utf8(input, input_end, limit - count);
      s = source_.view_begin() + (input - view);
      if (count == limit) break;
      if (input == input_end) continue;  // on with the next view
    } else if (s >= source_length && converter.holds_nothing_decoded()) {
      break;  // the end: nothing is left to flush
    }
    // A sequence split between two views, bytes that are not valid, or what the converter
    // still holds: the converter takes them a few bytes at a time, so that it is soon
    // holding nothing again, and reports any error as decoding the whole text would.
    static const char nothing = 0;
    const char* input = &nothing;
    const char* input_end = &nothing;
    bool flush = true;
    if (s < source_length) {
      map_source_at(s);
      const char* view = reinterpret_cast<const char*>(source_.view_data());
      input = view + (s - source_.view_begin());
      input_end = std::min(input + 4, view + (source_.view_end() - source_.view_begin()));
      flush = source_.view_begin() + (input_end - view) == source_length;
    }
    const char* const taken_from = input;
    wchar_t* target = window_.data();
    converter.decode(input, input_end, target, target + std::min<std::int64_t>(limit - count, 8), flush);
    s += input - taken_from;
    count += target - window_.data();
    if (converter.status() == converter::status_buffer_overflow) {
      converter.set_status(converter::status_ok);
    } else if (converter.status() > 0) {
      throw converter::conversion_error(converter.status());
    } else if (flush && s >= source_length && target == window_.data()) {
      break;  // flushed, and nothing came: nothing more will
    }
  }
  return count;
}

bool text_loader::decode_from(std::int64_t& s, wchar_t*& target, wchar_t* target_end, bool store) {
  byte_mapfile& source = source_;
  const std::int64_t source_length = source.size();
  while (target < target_end) {
    if (s >= source_length) {
      // Everything is taken; a last call with flush delivers what the converter holds.
      static const char nothing = 0;
      const char* none = &nothing;
      converter.decode(none, none, target, target_end, true);
      if (converter.status() == converter::status_buffer_overflow) {
        converter.set_status(converter::status_ok);
        continue;
      }
      if (converter.status() > 0) {
        if (store) return false;
        throw converter::conversion_error(converter.status());
      }
      return true;
    }
    if (s < source.view_begin() || s >= source.view_end() || source.view_data() == nullptr) {
      if (!source.map_view(s)) {
        if (store) return false;
        throw mapfile_error(static_cast<int>(source.error_code()));
      }
    }
    const char* view = reinterpret_cast<const char*>(source.view_data());
    const char* input = view + (s - source.view_begin());
    const char* const input_end = view + (source.view_end() - source.view_begin());
    const bool flush = source.view_end() == source_length;
    converter.decode(input, input_end, target, target_end, flush);
    s = source.view_begin() + (input - view);
    if (converter.status() == converter::status_buffer_overflow) {
      converter.set_status(converter::status_ok);
      return true;  // the target is full
    }
    if (converter.status() > 0) {
      if (store) return false;
      throw converter::conversion_error(converter.status());
    }
    if (flush && s == source_length) return true;  // flushed: nothing more will come
  }
  return true;
}

const wchar_t* text_loader::produce_view(std::int64_t start, std::int64_t count) {
  for (cached_view& view : views_)
    if (view.start == start) return view.text.data();
  const std::int64_t per_view = static_cast<std::int64_t>(granularity / sizeof(wchar_t));
  const std::size_t index = static_cast<std::size_t>(start / per_view);
  if (start % per_view != 0 || index >= checkpoints_.size()) return nullptr;
  last_view_ = 1 - last_view_;  // the other view stays: a reader stepping back finds it
  cached_view& view = views_[last_view_];
  view.start = -1;
  view.text.resize(static_cast<std::size_t>(per_view));
  const checkpoint& point = checkpoints_[index];
  if (!converter.restore_decode_state(point.state)) return nullptr;
  std::int64_t s = point.source_position;
  wchar_t* target = view.text.data();
  wchar_t* const target_end = target + count;
  if (!decode_from(s, target, target_end, true) || target != target_end) return nullptr;
  view.start = start;
  return view.text.data();
}

void text_loader::decode_into_section() {
  byte_mapfile& source = source_;
  const std::int64_t source_length = source.size();

  // At most one wide character per minimum-size sequence of the encoding.
  const std::uint64_t capacity =
      static_cast<std::uint64_t>(source_length) * static_cast<std::uint64_t>(converter.min_char_size());
  // Views of a section are mapped: whole pages, however small the source's views are.
  const std::uint32_t page = mapfile_platform::page_size();
  m_mapDst.granularity = (granularity + page - 1) / page * page;
  m_mapDst.create(capacity * sizeof(wchar_t));

  // The section is filled through a window of one view: decoded text is written into the
  // window, then stored in the section at its place (cheaper than writing through a view).
  // A section held in memory is its own window.
  const std::int64_t window_elements = m_mapDst.view_elements();
  wchar_t* const in_place = m_mapDst.memory_section();
  if (in_place == nullptr) window_.resize(static_cast<std::size_t>(window_elements));
  wchar_t* const window = in_place != nullptr ? in_place : window_.data();
  std::int64_t d = 0;             // section position just after the current window
  std::int64_t window_start = 0;  // section position of window_[0]
  wchar_t* next = nullptr;        // next free place in the window
  wchar_t* limit = nullptr;       // end of the window; next == limit: used up

  std::int64_t s = static_cast<std::int64_t>(form.mark_length);
  while (true) {
    // A stop asked for while a large file is decoded is met at each view of its bytes.
    if (m_mapDst.before_view_change) m_mapDst.before_view_change();
    if (s < source.view_begin() || s >= source.view_end() || source.view_data() == nullptr) {
      if (!source.map_view(s)) {
        if (source.status() == byte_mapfile::end) break;
        throw mapfile_error(static_cast<int>(source.error_code()));
      }
    }
    const char* view = reinterpret_cast<const char*>(source.view_data());
    const char* input = view + (s - source.view_begin());
    const char* input_end = view + (source.view_end() - source.view_begin());
    s = source.view_end();
    const bool flush = s == source_length;

    while (true) {
      if (next == limit) {
        if (d >= m_mapDst.size()) throw std::logic_error("m_mapDst too small");
        window_start = d;
        d = std::min(d - d % window_elements + window_elements, m_mapDst.size());
        next = window;
        limit = next + (d - window_start);
      }
      wchar_t* const written_from = next;
      converter.decode(input, input_end, next, limit, flush);
      const std::int64_t produced = next - written_from;
      if (produced > 0 && in_place == nullptr)
        m_mapDst.write(window_start + (written_from - window), written_from, static_cast<std::size_t>(produced));
      decoded_length += produced;
      if (converter.status() == converter::status_buffer_overflow) {
        converter.set_status(converter::status_ok);
        if (next != limit && produced == 0) throw std::logic_error("m_mapDst too small");
        continue;
      }
      if (converter.status() > 0) throw converter::conversion_error(converter.status());
      break;
    }
  }
  source_size = static_cast<std::uint64_t>(source_length);
}

}  // namespace corvasta
