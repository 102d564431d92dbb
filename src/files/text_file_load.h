#pragma once
// Loading a whole text file of limited size for showing and editing (the Test page): the
// text decoded as every command decodes it, and the file's stamp, to tell later whether
// the file changed.

#include <cstdint>
#include <string>

#include "files/exceptions.h"
#include "files/file_stamp.h"

namespace corvasta {

struct LoadedText {
  std::wstring text;
  FileStamp stamp;       // the file as it was just before it was read
  std::wstring encoding;  // the converter name it was read in (found, under automatic_encoding)
  bool byte_order_mark = false;  // it began with one (never part of the text)
};

// A file that, read in its own encoding, proved to hold no text.
class binary_file : public errors::BaseException {
 public:
  binary_file();
};

// A file larger than the limit, refused; message() is load_limit_message's.
class file_too_large : public errors::BaseException {
 public:
  explicit file_too_large(std::int64_t size_limit);
};

// "Cannot load files > 256 KB" for a limit of 256 KB.
std::wstring load_limit_message(std::int64_t size_limit);

// The text of the file at path (following a symbolic link), decoded with the converter
// named encoding (automatic_encoding: its own, else fallback): CR LF, CR and LF stay as
// they are; a byte-order mark is not text. A file of more than size_limit bytes throws
// file_too_large before it is read, a binary one (automatic_encoding) binary_file;
// otherwise throws what text_loader throws (conversion_error for an unknown encoding or
// undecodable bytes, mapfile_error when the file cannot be opened).
LoadedText load_text_file(const std::wstring& path, const std::wstring& encoding, std::int64_t size_limit,
                          const std::wstring& fallback = {});

}  // namespace corvasta
