/*
 * Finds, reads and replaces the configuration file on disk. resolve_config_path builds the
 * per-user folder from config_home and creates the missing folders with make_folders; on any
 * failure it falls back to the bare name. read_config_file loads the whole file and tells a
 * missing file apart from one that can't be read. save_replacing checks the existing target and
 * passes the document's bytes, with the old file's metadata, to replace_file_at. Each wide path is
 * given forward slashes and converted to UTF-8 before any system call.
 */
#include "config/xml_config_file.h"

#include "config/file_replace.h"
#include "config/utf8_text.h"

#include "config/xml_exceptions.h"
#include "config/xml_utf8.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace xmldoc {
namespace {

using corvasta::FileDescriptor;
using corvasta::refusal_to_replace;
using corvasta::replace_file_at;
using corvasta::replacement_target;




// $XDG_CONFIG_HOME, or the home folder's ".config"; empty when neither is known. A relative
// $XDG_CONFIG_HOME is ignored, as the base directory convention asks.
std::string config_home() {
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::string home;
  if (const char* env = ::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else {
    // Used only when HOME is unset or empty. If the fixed buffer is too small, getpwuid_r fails,
    // home stays empty and the result is the empty text.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
      home = found->pw_dir;
  }
  if (home.empty()) return {};
  // "/home/a" becomes "/home/a/.config", while a home of "/" gives "/.config".
  if (home.back() != '/') home += '/';
  return home + ".config";
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates every missing folder of `folder` (which ends with "/"), from the top down.
bool make_folders(const std::string& folder) {
  // The search starts at 1 to skip the root's slash. For "/h/a/App/" the prefixes are "/h", "/h/a"
  // and "/h/a/App". The trailing "/" is what makes the last folder a prefix.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (is_folder(prefix)) continue;
    // EEXIST on something that is now a folder counts as success, as when another process made it
    // between the check and mkdir. An existing non-folder fails.
    if (::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && is_folder(prefix))) return false;
  }
  return true;
}


}  // namespace


std::wstring resolve_config_path(std::wstring_view file_name, std::wstring_view vendor,
                                 std::wstring_view application) {
  const std::wstring name = detail::forward_slashes(file_name);
  // Because backslashes were turned into slashes, "sub\a.xml" is also taken as a path and returned
  // unchanged.
  if (name.find(L'/') != std::wstring::npos) return name;

  std::string base = config_home();
  if (base.empty()) return name;
  std::wstring folder = detail::forward_slashes(corvasta::from_utf8(base));
  if (folder.back() != L'/') folder += L'/';
  if (!vendor.empty()) {
    // "Acme Tools" gives "Acme". A vendor without a blank is used whole, since find then gives
    // npos.
    folder += vendor.substr(0, vendor.find(L' '));
    folder += L'/';
  }
  folder += application;
  folder += L'/';
  if (!make_folders(corvasta::to_utf8(folder))) return name;
  return folder + name;
}

std::optional<std::string> read_config_file(std::wstring_view path) {
  const std::string native = corvasta::to_utf8(detail::forward_slashes(path));
  // Non-blocking, so that a FIFO in the file's place can't hang the start-up.
  const FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    // Only these two errors mean "no file". Any other open failure throws, so the caller won't
    // replace the file.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw SystemException(detail::system_text(errno), native);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw SystemException(detail::system_text(errno), native);
  if (!S_ISREG(info.st_mode)) throw SystemException("Not a regular file", native);

  std::string bytes;
  // st_size is only a hint for the reservation. The loop reads until end of file either way.
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      throw SystemException(detail::system_text(errno), native);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void save_replacing(XMLDocument& document, std::wstring_view path) {
  const std::string native = corvasta::to_utf8(detail::forward_slashes(path));
  const std::string target = replacement_target(native);

  struct stat old;
  // Any stat failure is treated as no existing file, and no metadata is passed on.
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) throw SystemException("Not a regular file", native);
    // A nonzero result is an errno value that explains the refusal.
    if (const int refused = refusal_to_replace(target, old))
      throw SystemException(detail::system_text(refused), native);
  }
  // A failure leaves the old file alone.
  if (const int error = replace_file_at(target, exists ? &old : nullptr, document.to_bytes()))
    throw SystemException(detail::system_text(error), native);
}

}  // namespace xmldoc
