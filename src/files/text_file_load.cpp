#include "files/text_file_load.h"

#include <cerrno>
#include <optional>

#include "files/text_loader.h"

namespace corvasta {

file_too_large::file_too_large(std::int64_t size_limit) : BaseException(load_limit_message(size_limit), EFBIG) {}

std::wstring load_limit_message(std::int64_t size_limit) {
  return L"Cannot load files > " + std::to_wstring(size_limit / 1024) + L" KB";
}

LoadedText load_text_file(const std::wstring& path, const std::wstring& encoding, std::int64_t size_limit) {
  text_loader loader;
  converter::open_or_throw(loader.converter, encoding);
  // Taken before the read: a change made while the file is read shows as a change later.
  const std::optional<FileStamp> before = stamp_of(path);
  if (before && before->size > static_cast<std::uint64_t>(size_limit)) throw file_too_large(size_limit);
  loader.load(path);
  // The file may have grown since it was measured.
  if (loader.source_size > static_cast<std::uint64_t>(size_limit)) throw file_too_large(size_limit);
  LoadedText loaded;
  loaded.text.reserve(static_cast<std::size_t>(loader.decoded_length));
  for (auto it = loader.begin(); it != loader.end(); ++it) loaded.text += *it;
  loaded.stamp = before.value_or(FileStamp{});
  return loaded;
}

}  // namespace corvasta
