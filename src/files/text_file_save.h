#pragma once
// Saving a whole text as a file of the user's (the Test page's Save As, Save Log) so that
// the file holds its old contents or the new, never a part: the text is encoded whole
// first, then written to a new file beside the target, synced and renamed over it.

#include <string>

namespace corvasta {

// How a text is written.
struct TextFileFormat {
  std::wstring encoding;          // a converter name
  bool byte_order_mark = false;   // U+FEFF goes first
  bool crlf_line_breaks = false;  // each LF of the text is written as CR LF
};

// The bytes of the text in the format. Throws conversion_error for an unknown encoding or
// a character the encoding cannot hold.
std::string encode_text(const std::wstring& text, const TextFileFormat& format);

// Replaces the file at path with the text, or makes it (mode 0666 less the umask). A
// symbolic link stays a link: the file it leads to is replaced. The replaced file keeps
// its permission bits and, where allowed, its owner. Throws conversion_error (see
// encode_text) before anything is touched, and file_error for path with the errno value
// when the file is not replaced: a full disk, a folder where no file can be made, a target
// that is not a regular file (EISDIR for a folder) or that the user made read-only (as the
// settings file, see refusal_to_replace). The file at path then holds what it held.
void save_text_file(const std::wstring& path, const std::wstring& text, const TextFileFormat& format);

}  // namespace corvasta
