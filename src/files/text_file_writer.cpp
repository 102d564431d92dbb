/*
 * Text is gathered by Put into a 65,536-unit buffer; Flush or a long Put encodes it through codec_
 * into bytes_, and write_bytes either appends the bytes to an attached string or writes them at
 * offset written_, hashing everything written. Open, Attach and AttachBytes each first Abandon the
 * previous target and reset the counters and hash. Close makes the final flush that ends the
 * encoder's state, then an optional fsync, then the close.
 */
#include "files/text_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/utf8_text.h"
#include "files/exceptions.h"
#include "files/mapfile_platform.h"
#include "files/system_calls.h"

namespace corvasta {

TextFileWriter::TextFileWriter(const std::wstring& encoding)
    : encoding_(encoding),
      form_encoding_(encoding),
      text_(new wchar_t[text_buffer_units]),
      cur_(text_.get()),
      end_(text_.get() + text_buffer_units) {
  converter::open_or_throw(codec_, encoding);
  // Room for a full text buffer at the codec's largest character size: a maximum of 3 bytes gives
  // 3 << 16 = 196,608 bytes.
  bytes_size_ = static_cast<std::size_t>(codec_.max_char_size()) << 16;
}

void TextFileWriter::UseForm(const text_form& form) {
  const std::wstring& wanted = form.encoding.empty() ? encoding_ : form.encoding;
  if (wanted != form_encoding_) {
    codec_.close();
    // Cleared before the open, so a throw leaves no encoding recorded and the next UseForm opens
    // again; bytes_ is dropped only when its size changes and is made again at the next flush.
    form_encoding_.clear();
    converter::open_or_throw(codec_, wanted);
    form_encoding_ = wanted;
    const std::size_t size = static_cast<std::size_t>(codec_.max_char_size()) << 16;
    if (size != bytes_size_) bytes_.reset();
    bytes_size_ = size;
  }
  if (form.byte_order_mark) Put(L'\xFEFF');
}

TextFileWriter::~TextFileWriter() { Abandon(); }

bool TextFileWriter::Open(const std::wstring& path) {
  Abandon();
  name_ = path;
  written_ = 0;
  writeback_started_ = 0;
  content_.reset();
  fd_ = ::open(to_utf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  return fd_ >= 0;
}

void TextFileWriter::Attach(int fd, const std::wstring& path) {
  Abandon();
  name_ = path;
  written_ = 0;
  writeback_started_ = 0;
  content_.reset();
  fd_ = fd;
}

void TextFileWriter::AttachBytes(std::string& bytes, const std::wstring& name) {
  Abandon();
  name_ = name;
  written_ = 0;
  writeback_started_ = 0;
  content_.reset();
  memory_ = &bytes;
}

void TextFileWriter::Put(const wchar_t* text, std::size_t count) {
  if (count >= direct_put_units) {  // encoded from where it is, sparing the copy
    // Buffered text goes out first, so it keeps its place before the text encoded directly.
    Flush(false);
    encode_and_write(text, text + count, false);
    return;
  }
  while (count > 0) {
    if (cur_ == end_) Flush(false);
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(end_ - cur_));
    std::memcpy(cur_, text, n * sizeof(wchar_t));
    cur_ += n, text += n, count -= n;
  }
}

void TextFileWriter::write_bytes(const char* data, std::size_t length) {
  content_.add(data, length);
  if (memory_ != nullptr) {
    memory_->append(data, length);
    written_ += length;
    return;
  }
  // At an explicit offset: the descriptor may share its position with another (a dup).
  if (const int error = mapfile_platform::write_at(fd_, written_, data, length)) throw file_error(name_, error);
  written_ += length;
  // A large file is handed to the disk as it is written, so that the sync before its swap
  // finds little left to do. Only a hint: the sync reports any failure.
  if (written_ - writeback_started_ >= writeback_chunk) {
    ::sync_file_range(fd_, static_cast<off_t>(writeback_started_), static_cast<off_t>(written_ - writeback_started_),
                      SYNC_FILE_RANGE_WRITE);
    writeback_started_ = written_;
  }
}

void TextFileWriter::Flush(bool final) {
  const wchar_t* const source_end = cur_;
  if (source_end == text_.get() && !final) return;
  // Reset before encoding, so a failure leaves the buffer empty rather than written twice.
  cur_ = text_.get();  // taken, whatever happens: a failure ends the file
  encode_and_write(text_.get(), source_end, final);
}

void TextFileWriter::encode_and_write(const wchar_t* source, const wchar_t* source_end, bool final) {
  if (!bytes_) bytes_.reset(new char[bytes_size_]);
  while (true) {
    char* target = bytes_.get();
    codec_.encode(source, source_end, target, bytes_.get() + bytes_size_, final);
    write_bytes(bytes_.get(), static_cast<std::size_t>(target - bytes_.get()));
    // bytes_ was full and has been written; encoding goes on from where the source was left.
    if (codec_.status() == converter::status_buffer_overflow) {
      codec_.set_status(converter::status_ok);
      continue;
    }
    if (codec_.status() > 0) throw converter::conversion_error(codec_.status());
    return;
  }
}

void TextFileWriter::Close(bool sync) {
  // Nothing attached or already closed: a no-op.
  if (fd_ < 0 && memory_ == nullptr) return;
  try {
    Flush(true);
  } catch (...) {
    Abandon();
    throw;
  }
  if (memory_ != nullptr) {
    memory_ = nullptr;
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  const bool synced = !sync || system_calls().fsync(fd) == 0;
  // Kept before close can overwrite errno; the descriptor is closed even after a failed sync, and
  // the sync error is reported first.
  const int sync_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced) throw file_error(name_, sync_error);
  if (!closed) throw file_error(name_, errno);
}

void TextFileWriter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  cur_ = text_.get();
  // Drops the encoder's pending state so the next target starts fresh; bytes already appended to
  // an attached string stay there.
  codec_.reset();
}

}  // namespace corvasta
