/*
 * Encodes the whole text into a string in memory through a TextFileWriter, then replaces the
 * target file with those bytes. Encoding finishes before the target is looked at, so a
 * conversion_error leaves the file untouched. An existing target is checked (regular file, not
 * refused) before replace_file_at writes, and its stat is passed along with the pwrite and fsync
 * calls.
 */
#include "files/text_file_save.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "files/exceptions.h"
#include "files/system_calls.h"
#include "files/text_file_writer.h"

namespace corvasta {

std::string encode_text(const std::wstring& text, const TextFileFormat& format) {
  std::string bytes;
  TextFileWriter writer(format.encoding);
  writer.AttachBytes(bytes, L"");
  if (format.byte_order_mark) writer.Put(L'\xFEFF');
  if (format.crlf_line_breaks) {
    std::wstring_view rest = text;
    // Each LF is cut out and CR LF put in its place, and the tail after the last LF is put after
    // the loop: for "a\nb" the writer gets "a", "\r\n", then "b".
    for (std::size_t feed; (feed = rest.find(L'\n')) != std::wstring_view::npos; rest.remove_prefix(feed + 1)) {
      writer.Put(rest.data(), feed);
      writer.Put(L"\r\n", 2);
    }
    writer.Put(rest.data(), rest.size());
  } else {
    writer.Put(text.data(), text.size());
  }
  writer.Close();
  return bytes;
}

void save_text_file(const std::wstring& path, const std::wstring& text, const TextFileFormat& format) {
  const std::string bytes = encode_text(text, format);
  const std::string target = replacement_target(to_utf8(path));
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    // A folder, a device or a pipe is never replaced by a file.
    if (!S_ISREG(old.st_mode)) throw file_error(path, S_ISDIR(old.st_mode) ? EISDIR : ENOTSUP);
    if (const int refused = refusal_to_replace(target, old)) throw file_error(path, refused);
  }
  const SystemCalls& calls = system_calls();
  if (const int error = replace_file_at(target, exists ? &old : nullptr, bytes, {calls.pwrite, calls.fsync}))
    throw file_error(path, error);
}

}  // namespace corvasta
