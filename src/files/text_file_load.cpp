/*
 * Loads a whole text file into memory through a text_loader. Files over the size limit and binary
 * files are refused. The result holds the decoded text, the stamp taken before reading, and the
 * encoding and byte order mark that were found.
 */
#include "files/text_file_load.h"

#include <cerrno>
#include <optional>

#include "files/text_loader.h"

namespace corvasta {

file_too_large::file_too_large(std::int64_t size_limit) : BaseException(load_limit_message(size_limit), EFBIG) {}

std::wstring load_limit_message(std::int64_t size_limit) {
  // Integer division drops any remainder: a limit of 1048576 gives "Cannot load files > 1024 KB".
  return L"Cannot load files > " + std::to_wstring(size_limit / 1024) + L" KB";
}

binary_file::binary_file() : BaseException(L"Binary file: it holds NUL bytes and is no UTF-16 text. Runs under Automatic leave it as it is.", 0) {}

LoadedText load_text_file(const std::wstring& path, const std::wstring& encoding, std::int64_t size_limit,
                          const std::wstring& fallback) {
  text_loader loader;
  loader.set_encoding(encoding, fallback);
  // Taken before the read: a change made while the file is read shows as a change later.
  const std::optional<FileStamp> before = stamp_of(path);
  // When stat fails or the path is not a regular file there is no stamp, and this early size test
  // is skipped.
  if (before && before->size > static_cast<std::uint64_t>(size_limit)) throw file_too_large(size_limit);
  loader.open_source(path);
  if (loader.source_is_binary()) throw binary_file();
  loader.decode();
  // The file may have grown since it was measured.
  if (loader.source_size > static_cast<std::uint64_t>(size_limit)) throw file_too_large(size_limit);
  LoadedText loaded;
  loaded.text.reserve(static_cast<std::size_t>(loader.decoded_length));
  for (auto it = loader.begin(); it != loader.end(); ++it) loaded.text += *it;
  // Without a stamp, a default FileStamp is stored.
  loaded.stamp = before.value_or(FileStamp{});
  loaded.encoding = loader.form.encoding.empty() ? loader.file_encoding() : loader.form.encoding;
  loaded.byte_order_mark = loader.form.byte_order_mark;
  return loaded;
}

}  // namespace corvasta
