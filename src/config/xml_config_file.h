#pragma once
// The configuration file on disk: where it lives, reading it whole, and replacing it so that
// a crash or a full disk never leaves a half-written file behind.
//
// Paths are wide text; U+DC80 to U+DCFF stand for single bytes of a name that is not UTF-8,
// so any existing path survives the trip to the file system and back. A "\" in a
// configuration path counts as "/", as it does when the document is saved.

#include "config/xml_document.h"

#include <optional>
#include <string>
#include <string_view>

namespace xmldoc {

// The full path of the configuration file `file_name`. A name holding a "/" is the path as
// given. Otherwise the file lives in the per-user configuration folder ($XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config), in a folder named after the vendor's first
// word (none when the vendor is empty) and then one named after the application; the
// folders that are missing are created (mode 0700). When no configuration folder is known,
// or one of the folders can't be created, the result is the bare name (relative to the
// current folder).
std::wstring resolve_config_path(std::wstring_view file_name, std::wstring_view vendor,
                                 std::wstring_view application);

// The whole content of the file at path, or nothing when there is no file there. Throws
// SystemException (context: the path) when the file exists but can't be read, or is not a
// regular file: such a file must not pass for a missing one, or it would be replaced.
std::optional<std::string> read_config_file(std::wstring_view path);

// Saves the document to path through a temporary file in the same folder, which is synced
// and then renamed over the old file: readers, and the next start after a crash, find the
// old file or the new one, never a truncated one. The new file keeps the old file's
// permission bits and, where allowed, its owner; a symbolic link is followed, so the link
// stays a link. An existing file that is not writable, or not a regular file, is left as it
// is. Throws SystemException (context: the path); the old file is then unchanged.
void save_replacing(XMLDocument& document, std::wstring_view path);

}  // namespace xmldoc
