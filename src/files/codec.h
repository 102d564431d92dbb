#pragma once
// One ICU converter for a named encoding, converting between its bytes and the program's
// wide text (UTF-32). The stop callbacks are installed in both directions, so any
// unmappable, incomplete or illegal sequence ends a conversion with an error status
// instead of being substituted. Opened once per command and reset between files; owned by
// its user; one thread.

#include <unicode/ucnv.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvasta::converter {

// The decoding state of a codec at one point of a text: the converter's own state (a shift
// state, a partial sequence) and the units converted but not yet delivered. Decoding
// started again from it, with the bytes that follow that point, gives the same text. A
// state never saved is the initial one (the converter holds nothing).
class decode_state {
 public:
  decode_state() = default;
  ~decode_state();
  decode_state(decode_state&& other) noexcept;
  decode_state& operator=(decode_state&& other) noexcept;
  decode_state(const decode_state&) = delete;
  decode_state& operator=(const decode_state&) = delete;

 private:
  friend class codec;
  UConverter* converter_ = nullptr;
  std::vector<UChar> pending_;
};

// ICU statuses the program acts on.
inline constexpr std::int32_t status_ok = U_ZERO_ERROR;
inline constexpr std::int32_t status_file_not_found = U_FILE_ACCESS_ERROR;           // 4
inline constexpr std::int32_t status_buffer_overflow = U_BUFFER_OVERFLOW_ERROR;      // 15
inline constexpr std::int32_t status_unsupported = U_UNSUPPORTED_ERROR;              // 16

class codec {
 public:
  codec() = default;
  virtual ~codec();
  codec(const codec&) = delete;
  codec& operator=(const codec&) = delete;

  // Opens the converter for name (an empty name opens ICU's default converter). True when
  // the status is success or a warning (ICU warns about ambiguous aliases).
  bool open(const std::wstring& name);
  void close();
  bool is_open() const { return named_ != nullptr; }

  std::int32_t status() const { return status_; }
  void set_status(std::int32_t status) { status_ = status; }
  // Forgets any partial sequence, in both directions.
  void reset();
  // ICU's kind of converter (UConverterType); UCNV_UNSUPPORTED_CONVERTER when none is open.
  int converter_type() const;
  int min_char_size() const;
  int max_char_size() const;
  // The converter's own name for its encoding ("UTF-16" for "utf-16" or "UTF16").
  std::string canonical_name() const;

  // Decodes bytes into wide characters, advancing both pointers. A sequence split at the
  // end of the input is kept for the next call unless flush is set. Leaves the ICU status
  // (15 when the target filled up). A lone surrogate that the encoding itself allows (UTF-7
  // can carry one) is passed on as it is. Places of the target after the last character
  // delivered may have been written over.
  void decode(const char*& source, const char* source_end, wchar_t*& target, wchar_t* target_end, bool flush);
  // Encodes wide characters into bytes, the same way (the same about the target, too).
  void encode(const wchar_t*& source, const wchar_t* source_end, char*& target, char* target_end, bool flush);
  // The decoding state now, and decoding from a saved one again. False (with the status
  // set) when the converter cannot be copied.
  bool save_decode_state(decode_state& state);
  bool restore_decode_state(const decode_state& state);
  // Decodes a whole buffer in one go; the status tells whether it succeeded.
  std::wstring decode_all(std::string_view bytes);

  // UTF-8 is converted straight between bytes and UTF-32 wherever that gives exactly what
  // ICU gives (on by default; off: everything goes through ICU, for comparing). Kept when
  // another encoding is opened.
  void set_direct_utf8(bool on) { direct_utf8_ = on; }
  bool direct_utf8() const { return direct_utf8_; }
  // Whether bytes may be counted instead of decoded (see count_valid_utf8): the converter
  // is for UTF-8 and the direct way is on.
  bool counts_utf8() const { return is_utf8_ && direct_utf8_; }
  // Whether decoding holds nothing: no partial sequence, no units waiting to be delivered.
  bool holds_nothing_decoded();
  // Counts the characters of whole valid UTF-8 sequences from source, at most limit of
  // them, advancing source past them. Stops before anything else (an invalid byte, a
  // sequence split at source_end): those are the converter's to judge.
  static std::int64_t count_valid_utf8(const char*& source, const char* source_end, std::int64_t limit);

 private:
  // UTF-16 text between the converter and the program's UTF-32: units converted but not
  // yet taken, kept from one call to the next.
  struct Pivot {
    Pivot() = default;
    Pivot(const Pivot&) = delete;  // its pointers point into its own buffer
    Pivot& operator=(const Pivot&) = delete;
    UChar buffer[4096];
    UChar* source = buffer;
    UChar* target = buffer;
    void compact();
    void clear();
  };

  void decode_valid_utf8(const char*& source, const char* source_end, wchar_t*& target, wchar_t* target_end);
  void encode_valid_utf8(const wchar_t*& source, const wchar_t* source_end, char*& target, char* target_end);
  bool holds_nothing_encoded();

  UConverter* named_ = nullptr;
  bool is_utf8_ = false;
  bool direct_utf8_ = true;
  // The last encoding call of ICU ended with a full target: ICU may hold bytes of a
  // character it could only partly write, which its next call writes first.
  bool encode_overflow_ = false;
  std::int32_t status_ = status_ok;
  Pivot decode_pivot_;
  Pivot encode_pivot_;
};

}  // namespace corvasta::converter

namespace corvasta::converter {

// Opens codec for name or throws conversion_error with its status; an unknown name (ICU's
// "file not found") is reported as 16, "Unsupported encoding?".
void open_or_throw(codec& codec, const std::wstring& name);

}  // namespace corvasta::converter
