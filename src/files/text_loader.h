#pragma once
// Decodes one file at a time into wide text, view by view, so memory in use does not grow
// with the file. A file that one read holds is decoded into a section held in memory; a
// larger one is decoded once to learn its length and the decoding state at the start of
// every view, and each view is then decoded again from its saved state when it is read, so
// its decoded text is never stored whole (two views are kept, for readers that step back).
// For UTF-8 that first pass only counts the characters of the valid bytes (the state at
// each view start is then the initial one), leaving to the converter only what it must
// judge. The converter is opened once per command by the owner and reused (reset) for
// every file. One thread; one command at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/codec.h"
#include "files/mapfile.h"

namespace corvasta {

// How a file's bytes were laid out: the encoding that writes them back as they were, and
// whether they began with a byte-order mark. The mark is never part of the text: it is
// skipped on reading (where the converter would read it as U+FEFF) and written first again.
// An empty encoding means the converter's own encoding writes the file as it was read.
struct text_form {
  std::wstring encoding;
  bool byte_order_mark = false;
  std::size_t mark_length = 0;  // bytes of the mark the loader skips (0 where ICU takes it)
};

// The form of a file whose first bytes are `start`, read with the converter named
// canonical_name.
text_form form_of(const std::string& canonical_name, std::string_view start);

class text_loader {
 public:
  // The encoding files are read in: a converter name (the converter is opened now), or
  // automatic_encoding, which reads each file in the encoding its bytes show and the rest
  // in fallback. Throws conversion_error for a name the converter does not know.
  void set_encoding(const std::wstring& name, const std::wstring& fallback = {});
  // Under automatic_encoding, what open_source found: a binary file is not to be decoded.
  bool automatic() const { return automatic_; }
  bool source_is_binary() const { return binary_; }
  // Whether the bytes of the file open were all found valid UTF-8 already.
  bool source_checked_utf8() const { return checked_utf8_; }
  // The converter name the file open or last decoded is read in (as given to set_encoding,
  // or as found).
  const std::wstring& file_encoding() const { return file_encoding_; }

  // Decodes the whole file at path into m_mapDst and sets decoded_length and source_size.
  // Throws mapfile_error when the file cannot be opened or mapped, conversion_error when
  // its bytes cannot be decoded, and std::logic_error "m_mapDst too small" when the text
  // does not fit in the section. Nothing of a file that failed is to be used.
  void load(const std::wstring& path);
  // load in two steps, so that a caller may look at the bytes before decoding them. Opens
  // the file (throws like load); a file of at most one view is read whole, in one read.
  // Under automatic_encoding it also tells the file's encoding and opens its converter.
  void open_source(const std::wstring& path);
  // Whether open_source read the whole file (an empty file counts), and its bytes if so.
  bool source_read_whole() const;
  std::string_view source_bytes() const;
  const mapfile_platform::opened_file& source_opened() const { return source_.opened(); }
  // The hash of the bytes of the file open_source opened, once decode has read them all
  // (or open_source, for a file that one read holds); kept after the file is closed.
  const std::optional<std::uint64_t>& source_content_hash() const { return source_.content_hash(); }
  // Decodes the file that open_source opened (throws like load) and closes it.
  void decode();
  // Closes the file that open_source opened (the source of views decoded on demand too).
  void close_source();

  // Reading the decoded text: positions 0 to decoded_length - 1 (the section is larger).
  mapfile_iterator<wchar_t> begin() { return {0, &m_mapDst}; }
  mapfile_iterator<wchar_t> end() { return {decoded_length, &m_mapDst}; }

  converter::codec converter;  // declared first: destroyed after the section
  // Its before_view_change is asked at every view of the decoding too, not only of reading.
  wide_mapfile m_mapDst;
  std::uint64_t source_size = 0;
  std::int64_t decoded_length = 0;
  text_form form;  // of the file last loaded, for writing it back the same way
  // Bytes per view of the source and of the section.
  std::uint32_t granularity = mapfile_platform::allocation_granularity;
  // Off: a large file is decoded into a section too (the plain way, for comparing).
  bool decode_on_demand = true;

 private:
  struct checkpoint {
    std::int64_t source_position;  // first byte not yet taken by the converter
    converter::decode_state state;
  };
  struct cached_view {
    std::int64_t start = -1;
    std::vector<wchar_t> text;
  };
  void decode_into_section();
  void decode_checkpoints();
  // Characters from source position s on, at most limit of them, advancing s: counted where
  // the bytes are whole valid UTF-8, decoded by the converter elsewhere. Throws like the
  // decoding.
  std::int64_t count_utf8(std::int64_t& s, std::int64_t limit);
  // Makes the source view holding s current; throws mapfile_error when it cannot.
  void map_source_at(std::int64_t s);
  // The source's first bytes (at most 4), where a mark may be.
  std::string first_bytes(const std::string& canonical_name);
  // Tells the encoding of the file open (automatic_encoding) and opens its converter.
  void detect_encoding();
  const wchar_t* produce_view(std::int64_t start, std::int64_t count);
  // Decodes from the source position into [target, target_end), a source view at a time,
  // until the target is full or the source ends. False on a failure.
  bool decode_from(std::int64_t& s, wchar_t*& target, wchar_t* target_end, bool store);

  bool automatic_ = false;
  std::wstring fallback_;
  bool binary_ = false;
  bool checked_utf8_ = false;
  std::wstring file_encoding_;  // what the converter is open for; empty while it is opened
  std::vector<checkpoint> checkpoints_;
  cached_view views_[2];
  int last_view_ = 0;
  std::vector<wchar_t> window_;  // decoded text on its way into the section
  byte_mapfile source_;          // kept, so that its buffer serves every file
};

}  // namespace corvasta
