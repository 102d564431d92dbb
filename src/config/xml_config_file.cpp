#include "config/xml_config_file.h"

#include "config/utf8_text.h"

#include "config/xml_exceptions.h"
#include "config/xml_utf8.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace xmldoc {
namespace {

std::string system_text(int code) { return std::generic_category().message(code); }

std::wstring slashed(std::wstring_view path) {
  std::wstring out(path);
  std::replace(out.begin(), out.end(), L'\\', L'/');
  return out;
}

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// $XDG_CONFIG_HOME, or the home folder's ".config"; empty when neither is known. A relative
// $XDG_CONFIG_HOME is ignored, as the base directory convention asks.
std::string config_home() {
  const char* xdg = ::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  std::string home;
  if (const char* env = ::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
      home = found->pw_dir;
  }
  if (home.empty()) return {};
  if (home.back() != '/') home += '/';
  return home + ".config";
}

bool is_folder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates every missing folder of `folder` (which ends with "/"), from the top down.
bool make_folders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (is_folder(prefix)) continue;
    if (::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && is_folder(prefix))) return false;
  }
  return true;
}


std::string unique_suffix() {
  static std::atomic<unsigned> counter{0};
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The file a save must replace: the target of a symbolic link, so that the link survives.
std::string replacement_target(const std::string& native) {
  struct stat info;
  if (::lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(native.c_str(), nullptr)) {
      std::string target = resolved;
      ::free(resolved);
      return target;
    }
  }
  return native;
}

void sync_folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The rename is already done; a folder that can't be synced only weakens the guarantee.
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::wstring path_from_native(std::string_view bytes) { return corvasta::from_utf8(bytes); }

std::wstring resolve_config_path(std::wstring_view file_name, std::wstring_view vendor,
                                 std::wstring_view application) {
  const std::wstring name = slashed(file_name);
  if (name.find(L'/') != std::wstring::npos) return name;

  std::string base = config_home();
  if (base.empty()) return name;
  std::wstring folder = slashed(path_from_native(base));
  if (folder.back() != L'/') folder += L'/';
  if (!vendor.empty()) {
    folder += vendor.substr(0, vendor.find(L' '));
    folder += L'/';
  }
  folder += application;
  folder += L'/';
  if (!make_folders(detail::encode_path(folder))) return name;
  return folder + name;
}

std::optional<std::string> read_config_file(std::wstring_view path) {
  const std::string native = detail::encode_path(slashed(path));
  // Non-blocking, so that a FIFO in the file's place can't hang the start-up.
  const FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw SystemException(system_text(errno), native);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw SystemException(system_text(errno), native);
  if (!S_ISREG(info.st_mode)) throw SystemException("Not a regular file", native);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SystemException(system_text(errno), native);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void save_replacing(XMLDocument& document, std::wstring_view path) {
  const std::string native = detail::encode_path(slashed(path));
  const std::string target = replacement_target(native);

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) throw SystemException("Not a regular file", native);
    // A file the user made read-only stays as it is, as it would if it were written in place.
    // No write bit at all (chmod a-w) counts for root too.
    if ((old.st_mode & 0222) == 0) throw SystemException(system_text(EACCES), native);
    if (::access(target.c_str(), W_OK) != 0) throw SystemException(system_text(errno), native);
  }

  // O_EXCL: a name that exists (another instance saving at this moment) is never reused.
  std::string temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temporary = target + unique_suffix();
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) throw SystemException(system_text(errno), native);
  const FileDescriptor fd(raw);
  if (exists) {
    // Owner first: changing it may clear the set-id bits that the mode then restores.
    // Where changing the owner is not allowed, the new file stays the user's own.
    [[maybe_unused]] const int owner_kept = ::fchown(fd.get(), old.st_uid, old.st_gid);
    ::fchmod(fd.get(), old.st_mode & 07777);
  }

  // Written through the descriptor made with O_EXCL, never reopened by name; a failure
  // leaves the old file alone.
  try {
    document.save_to(fd.get(), native);
    if (::fsync(fd.get()) != 0) throw SystemException(system_text(errno), native);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw SystemException(system_text(error), native);
  }
  sync_folder_of(target);
}

}  // namespace xmldoc
