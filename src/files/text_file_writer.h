#pragma once
// Writes wide text into a file in an encoding, through a fixed buffer of 65,536 wide
// characters that is encoded and written whenever it fills, so memory use does not depend
// on the length of the text. Every write is checked: a failure throws file_error for the
// file's name, an unencodable character throws conversion_error; the caller then discards
// the file. It may write into memory instead of a file. Owned by one command; one thread.

#include <cstdint>
#include <memory>
#include <string>

#include "files/codec.h"
#include "files/content_hash.h"
#include "files/text_loader.h"

namespace corvasta {

class TextFileWriter {
 public:
  static constexpr std::size_t text_buffer_units = 65536;
  // A text put at once that is at least this long is encoded where it is, not copied first.
  static constexpr std::size_t direct_put_units = text_buffer_units / 4;

  // Opens the codec for the encoding (throws conversion_error for an unknown name).
  explicit TextFileWriter(const std::wstring& encoding);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // Creates or truncates path (mode 0666 less the umask). False when it cannot be opened;
  // errno tells why.
  bool Open(const std::wstring& path);
  // Takes over an open file descriptor; the writer closes it.
  void Attach(int fd, const std::wstring& path);
  // Appends the encoded bytes to bytes instead of writing a file, so that a whole text is
  // encoded before any file is touched. Close ends it; bytes must outlive the writer's use.
  void AttachBytes(std::string& bytes, const std::wstring& name);
  // Writes the file now open in the form its old version had: the byte order that the
  // encoding's converter picked on reading, and the byte-order mark if there was one.
  // Call before the first Put. Throws conversion_error when the form's encoding is unknown.
  void UseForm(const text_form& form);

  void Put(wchar_t unit) {
    if (cur_ == end_) Flush(false);
    *cur_++ = unit;
  }
  void Put(const wchar_t* text, std::size_t count);
  // Encodes and writes what the buffer holds; final also ends the encoder's state (the
  // closing escape of a stateful encoding), even when the buffer is empty.
  void Flush(bool final);
  // Final flush, then sync the file to the disk when sync is set, then close. Throws like
  // Flush, and file_error when the sync or close fails; the file is closed either way.
  void Close(bool sync = false);
  // Closes without writing what is left (after a failure).
  void Abandon();

  const std::wstring& name() const { return name_; }
  // The hash of every byte written since the file was opened or attached (read it after
  // Close, when the last bytes are written).
  std::uint64_t content_hash() const { return content_.value(); }
  // Off: UTF-8 is encoded through ICU alone (for comparing; see codec::set_direct_utf8).
  void SetDirectUtf8(bool on) { codec_.set_direct_utf8(on); }

 private:
  void write_bytes(const char* data, std::size_t length);
  // Encodes the text and writes its bytes; throws like Flush.
  void encode_and_write(const wchar_t* source, const wchar_t* source_end, bool final);

  int fd_ = -1;
  std::string* memory_ = nullptr;  // the bytes written to instead of fd_, when attached
  static constexpr std::uint64_t writeback_chunk = 8 << 20;
  std::uint64_t written_ = 0;            // bytes written to the file so far
  std::uint64_t writeback_started_ = 0;  // bytes before this were handed to the disk
  ContentHash content_;                  // of the bytes written
  std::wstring name_;
  std::wstring encoding_;       // the encoding the writer was made with
  std::wstring form_encoding_;  // the encoding its codec is open for now
  converter::codec codec_;
  std::unique_ptr<wchar_t[]> text_;
  wchar_t* cur_ = nullptr;
  wchar_t* end_ = nullptr;
  std::unique_ptr<char[]> bytes_;  // made at the first flush
  std::size_t bytes_size_ = 0;
};

}  // namespace corvasta
