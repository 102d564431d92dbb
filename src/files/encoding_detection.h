#pragma once
// Telling a file's encoding from its bytes, for the "Automatic" encoding: a byte-order mark
// names it; else a file without NUL bytes that is valid UTF-8 throughout is UTF-8; else NUL
// bytes in the pattern of UTF-16 text without a mark (in the first 4 KB) say UTF-16LE or
// UTF-16BE; else a file with NUL bytes is binary, and any other file is in the fallback
// encoding. A file holding NUL bytes is never taken for UTF-8: ASCII text in UTF-16 is
// valid UTF-8 byte for byte. Pure functions and a small state; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvasta {

// The Encoding list's name for reading each file in its own encoding.
inline constexpr const wchar_t* automatic_encoding = L"Automatic";
// What a file that is none of the Unicode forms is read in, unless the user picks another.
inline constexpr const wchar_t* default_fallback_encoding = L"windows-1252";

inline bool is_automatic_encoding(std::wstring_view name) { return name == automatic_encoding; }

// A byte-order mark at the start of a file.
struct byte_order_mark {
  const wchar_t* encoding = nullptr;  // the converter name that reads what follows it
  std::size_t length = 0;             // 0: there is none
};

// The mark that bytes (at least their first four, where the file has them) begin with.
byte_order_mark mark_at_start(std::string_view bytes);

// The mark of the encoding named canonical_name (ICU's canonical converter name) that bytes
// begin with; none when the encoding has no mark of its own or bytes do not begin with it.
// (ICU reads the mark of these encodings as the character U+FEFF; UTF-16 and UTF-32 without
// a byte order take it themselves.)
byte_order_mark own_mark_at_start(std::string_view canonical_name, std::string_view bytes);

// Whether the bytes (the start of a file without a mark) look like UTF-16 text: NUL bytes
// in one half of each two-byte unit and hardly any in the other, and no unit that is NUL in
// both. Gives the converter name, or null.
const wchar_t* utf16_by_pattern(std::string_view start, bool whole_file_even);

// What the detection found.
struct detected_encoding {
  bool binary = false;
  std::wstring encoding;  // the converter name the file is read and written in
  bool valid_utf8 = false;  // every byte was looked at and found valid UTF-8
};

// Looks at a file's bytes in order, a piece at a time, and tells its encoding.
class encoding_detector {
 public:
  // The first bytes of the file (up to 4 KB, or the whole file when shorter) and the file's
  // size: enough for a mark and for the UTF-16 pattern.
  void start(std::string_view first_bytes, std::uint64_t file_size);
  // Whether the rest of the bytes still matter (for NUL bytes and UTF-8 validity).
  bool wants_more() const { return !decided_; }
  // The next piece of the file's bytes, from its start on (the first bytes again too).
  void take(std::string_view bytes);
  detected_encoding result(const std::wstring& fallback);

 private:
  bool decided_ = false;
  detected_encoding found_;
  bool has_nul_ = false;
  bool valid_utf8_ = true;
  std::string carried_;  // the start of a UTF-8 sequence cut off at the end of a piece
};

// The detection over a whole file's bytes at once.
detected_encoding detect_encoding(std::string_view bytes, const std::wstring& fallback);

}  // namespace corvasta
