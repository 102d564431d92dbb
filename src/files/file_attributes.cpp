/*
 * Reads file attributes on a POSIX system and maintains the per-folder .hidden lists that file
 * managers use to hide names. A symbolic link counts as system, a dot name or a name listed in the
 * folder's .hidden counts as hidden, and write permission decides read-only. Hiding and unhiding
 * group paths by folder, read that folder's .hidden, edit its lines and write the whole list back
 * through system_calls().replace_list; when .hidden is a symbolic link, the link's target is
 * written. folder_listing reads a folder's names once, sorted, and keeps its descriptor and hidden
 * names so that attributes can be asked for entry by entry.
 */
#include "files/file_attributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cwctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "files/system_calls.h"

namespace corvasta {
namespace {

// The list's file name, looked up relative to a folder descriptor or joined to a folder path.
constexpr const char* hidden_list_name = ".hidden";

struct split_path {
  std::string folder;
  std::string name;
};

// Splits at the last slash: "a/b/c" gives "a/b" and "c", "/x" gives "/" and "x", and a bare "x"
// gives "." and "x"; a trailing slash leaves an empty name.
split_path split(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// A name as a line of .hidden: the file managers ignore a CR before the LF, so do we.
std::string_view line_name(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Splits on LF only, and the text after the last LF is a line even when empty: "a\nb\n" gives "a",
// "b" and "", and empty content gives one empty line.
std::vector<std::string_view> split_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = content.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(content.substr(start));
      return lines;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
}

// Blank lines are dropped and repeated names collapse into one entry of the set.
std::set<std::string> names_of(std::string_view content) {
  std::set<std::string> names;
  for (std::string_view line : split_lines(content)) {
    line = line_name(line);
    if (!line.empty()) names.emplace(line);
  }
  return names;
}

// A .hidden as read: whether it exists, its stat (passed on so a replacement can keep the owner
// and mode) and its bytes.
struct hidden_list {
  bool exists = false;
  struct stat status {};
  std::string content;
};

// Reads the folder's .hidden. Only a regular file is read (a FIFO of that name would
// block); false when it exists but cannot be read.
bool read_hidden_list(int folder_fd, hidden_list& list) {
  // O_NONBLOCK keeps the open itself from hanging on a FIFO, which the regular-file test then
  // rejects; O_NOCTTY keeps a terminal from becoming the controlling terminal.
  FileDescriptor fd(::openat(folder_fd, hidden_list_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // A missing list is not a failure: the result is true with exists left false and the content
  // empty; any other open error gives false.
  if (fd.get() < 0) return errno == ENOENT;
  if (::fstat(fd.get(), &list.status) != 0 || !S_ISREG(list.status.st_mode)) return false;
  list.exists = true;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A read of zero bytes is end of file, so the whole list has been read.
    if (got == 0) return true;
    if (got < 0) {
      // A read interrupted by a signal is retried rather than counted as a failure.
      if (errno == EINTR) continue;
      return false;
    }
    list.content.append(buffer, static_cast<std::size_t>(got));
  }
}

// Tests the entry itself without following it, so a dangling link still counts as a link.
bool is_link(int folder_fd, const char* name) {
  struct stat own {};
  return ::fstatat(folder_fd, name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
}

// Replaces the folder's .hidden with content: written to a new file in the folder, synced,
// then renamed over, so a reader sees the old list or the new one, never a part of it.
// An existing list keeps its owner (where allowed) and permission bits. A .hidden that is
// a symbolic link (a list shared by several folders) stays a link: its target is replaced.
bool replace_hidden_list(int folder_fd, const std::string& folder_path, const hidden_list& old_list,
                         std::string_view content) {
  // Null tells replace_list that there was no old list whose owner and mode it should keep.
  const struct stat* old_status = old_list.exists ? &old_list.status : nullptr;
  if (!is_link(folder_fd, hidden_list_name))
    return system_calls().replace_list(folder_fd, hidden_list_name, old_status, content) == 0;
  // realpath resolves every link along the way, so a chain of links leads to the final target.
  char* resolved = ::realpath((folder_path + "/" + hidden_list_name).c_str(), nullptr);
  if (resolved == nullptr) return false;  // a dangling link is left as it is
  // The realpath result is absolute, so split yields the target's own folder and name.
  const split_path target = split(resolved);
  ::free(resolved);
  // Opening the target's folder lets replace_list write its new file beside the target and rename
  // it over the target.
  FileDescriptor target_folder(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return target_folder.get() >= 0 &&
         system_calls().replace_list(target_folder.get(), target.name, old_status, content) == 0;
}

// Opens directories only, read-only and closed on exec; returns -1 on failure.
int open_folder(const std::string& folder) { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The attributes of the entry `path` (relative to folder_fd, or absolute) whose own name
// is `name`.
std::optional<file_attributes> attributes_at(int folder_fd, const char* path, std::string_view name,
                                             const std::set<std::string>& hidden_names) {
  struct stat own {};
  // Examines the entry itself first; a failure here means it is missing or unreachable, and no
  // attributes are given.
  if (::fstatat(folder_fd, path, &own, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  file_attributes result;
  result.system = S_ISLNK(own.st_mode);
  // Example: ".profile" is hidden in any folder, while "notes" is hidden only when the folder's
  // .hidden lists it.
  result.hidden = (!name.empty() && name.front() == '.') || hidden_names.count(std::string(name)) != 0;
  struct stat target = own;
  // For a link whose target cannot be examined, only system and hidden are set here.
  if (result.system && ::fstatat(folder_fd, path, &target, 0) != 0) return result;  // dangling
  if (S_ISREG(target.st_mode))
    result.kind = file_kind::regular;
  else if (S_ISDIR(target.st_mode))
    result.kind = file_kind::directory;
  else
    return result;
  // Root may write anything, so a file made read-only by its permission bits is only
  // recognised by the bits themselves.
  result.read_only = (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                     ::faccessat(folder_fd, path, W_OK, AT_EACCESS) != 0;
  return result;
}

}  // namespace

// The folder's list is read first, then the path itself is examined relative to the current
// directory; an unreadable folder or list just means no listed names.
std::optional<file_attributes> get_file_attributes(const std::wstring& path) {
  const std::string bytes = to_utf8(path);
  const split_path parts = split(bytes);
  std::set<std::string> hidden_names;
  FileDescriptor folder(open_folder(parts.folder));
  hidden_list list;
  if (folder.get() >= 0 && read_hidden_list(folder.get(), list)) hidden_names = names_of(list.content);
  return attributes_at(AT_FDCWD, bytes.c_str(), parts.name, hidden_names);
}

std::optional<std::chrono::system_clock::time_point> file_creation_time(const std::wstring& path) {
  struct statx status {};
  // Asks for both the birth time and the modification time, and below falls back to the
  // modification time when the file system does not report a birth time.
  if (::statx(AT_FDCWD, to_utf8(path).c_str(), 0, STATX_BTIME | STATX_MTIME, &status) != 0) return std::nullopt;
  const struct statx_timestamp* time = nullptr;
  if (status.stx_mask & STATX_BTIME)
    time = &status.stx_btime;
  else if (status.stx_mask & STATX_MTIME)
    time = &status.stx_mtime;
  else
    return std::nullopt;
  // Seconds and nanoseconds are added, then converted to the system clock's tick: 1 s plus
  // 500000000 ns becomes 1.5 s.
  const auto since_epoch = std::chrono::seconds(time->tv_sec) + std::chrono::nanoseconds(time->tv_nsec);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

namespace {

// The paths' names grouped by folder, folders in the order they first appear.
std::vector<std::pair<std::string, std::vector<std::string>>> names_by_folder(const std::vector<std::wstring>& paths) {
  // A linear search over the groups keeps the order of first appearance: paths /a/x, /b/y and /a/z
  // give /a with x and z, then /b with y.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const std::wstring& path : paths) {
    split_path parts = split(to_utf8(path));
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == parts.folder; });
    if (group == groups.end()) group = groups.insert(groups.end(), {parts.folder, {}});
    group->second.push_back(std::move(parts.name));
  }
  return groups;
}

// Lists names in the folder's .hidden and appends to added each name it newly listed; false when
// any name cannot be listed, or when the list cannot be read or written.
bool hide_names(const std::string& folder_path, const std::vector<std::string>& names,
                std::vector<std::string>& added) {
  bool ok = true;
  std::vector<std::string> to_list;
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == ".." || name.find('\n') != std::string::npos)
      ok = false;  // cannot be listed: the file merely stays visible
    else if (name.front() != '.')  // a dot name is hidden already
      to_list.push_back(name);
  }
  // Only dot names or names that cannot be listed were given, so nothing is read or written.
  if (to_list.empty()) return ok;
  FileDescriptor folder(open_folder(folder_path));
  if (folder.get() < 0) return false;
  hidden_list list;
  if (!read_hidden_list(folder.get(), list)) return false;
  std::set<std::string> listed = names_of(list.content);
  std::string content = list.content;
  for (const std::string& name : to_list) {
    // A name already listed, or repeated in names, is skipped.
    if (!listed.insert(name).second) continue;
    // A list without a final LF gets one first, so the new name starts its own line.
    if (!content.empty() && content.back() != '\n') content += '\n';
    content += name;
    content += '\n';
    added.push_back(name);
  }
  // Every name was already listed, so the file is left untouched.
  if (content == list.content) return ok;
  if (!replace_hidden_list(folder.get(), folder_path, list, content)) {
    // A failed write listed nothing, so the report of added names is cleared.
    added.clear();
    return false;
  }
  return ok;
}

// Removes from the folder's .hidden every line naming one of names; true when there was nothing to
// remove.
bool unhide_names(const std::string& folder_path, const std::vector<std::string>& names) {
  std::set<std::string> wanted;
  for (const std::string& name : names)
    if (!name.empty() && name.find('\n') == std::string::npos) wanted.insert(name);  // others were never listed
  if (wanted.empty()) return true;
  FileDescriptor folder(open_folder(folder_path));
  if (folder.get() < 0) return false;
  hidden_list list;
  if (!read_hidden_list(folder.get(), list)) return false;
  // There is no list, so there is nothing to remove.
  if (!list.exists) return true;

  std::string content;
  bool removed = false;
  bool names_left = false;
  bool first = true;
  for (std::string_view line : split_lines(list.content)) {
    // Matching ignores a trailing CR, so a line "name\r" is removed as well.
    if (wanted.count(std::string(line_name(line))) != 0) {
      removed = true;
      continue;
    }
    if (!line_name(line).empty()) names_left = true;
    // Kept lines are joined again with LF and keep their CR; a final empty line keeps the trailing
    // LF, so "a\nb\n" without b becomes "a\n".
    if (!first) content += '\n';
    content += line;
    first = false;
  }
  // No listed name matched, so the list stays as it is.
  if (!removed) return true;
  // An emptied list goes, unless it is a link: the list it shares is the user's.
  if (!names_left && !is_link(folder.get(), hidden_list_name))
    return ::unlinkat(folder.get(), hidden_list_name, 0) == 0 || errno == ENOENT;
  return replace_hidden_list(folder.get(), folder_path, list, content);
}

}  // namespace

// Deletes leftover list files whose name holds, after the prefix, the number of a process that no
// longer exists. A number that is not positive, or a process that still runs or cannot be
// signalled for another reason, keeps the file.
void remove_leftover_lists(const std::vector<std::wstring>& paths) {
  const std::wstring prefix = hidden_list_leftover_prefix;
  for (const std::wstring& path : paths) {
    const std::size_t name = path.rfind(L'/') + 1;  // npos + 1 = 0: a bare name
    if (path.compare(name, prefix.size(), prefix) != 0) continue;
    // wcstol reads the digits right after the prefix; when there are no digits it gives 0, which
    // is skipped.
    const long pid = std::wcstol(path.c_str() + name + prefix.size(), nullptr, 10);
    // Signal 0 only tests whether the process exists; only ESRCH means there is none.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(to_utf8(path).c_str());
  }
}

bool hide_files(const std::vector<std::wstring>& paths, std::vector<std::wstring>* added) {
  bool ok = true;
  for (const auto& [folder, names] : names_by_folder(paths)) {
    std::vector<std::string> added_names;
    // hide_names is evaluated before ok, so an earlier failure never stops the later folders from
    // being processed.
    ok = hide_names(folder, names, added_names) && ok;
    if (added != nullptr)
      for (const std::string& name : added_names) added->push_back(from_utf8(folder + "/" + name));
  }
  return ok;
}

// Finds the file that really holds a folder's list, following a .hidden link: the device and inode
// of the folder that contains it, and its name there. When the folder cannot be opened or
// examined, device and inode are 0 and the name is the plain folder/.hidden path.
hidden_list_place hidden_list_place_of(const std::wstring& folder) {
  const std::string folder_path = to_utf8(folder);
  const hidden_list_place unknown{0, 0, folder_path + "/" + hidden_list_name};
  std::string list_folder = folder_path;
  std::string list_name = hidden_list_name;
  FileDescriptor fd(open_folder(folder_path));
  if (fd.get() < 0) return unknown;
  if (is_link(fd.get(), hidden_list_name)) {
    // A dangling link leaves the place at the folder's own .hidden.
    if (char* resolved = ::realpath((folder_path + "/" + hidden_list_name).c_str(), nullptr)) {
      split_path target = split(resolved);
      ::free(resolved);
      list_folder = std::move(target.folder);
      list_name = std::move(target.name);
    }
  }
  struct stat status {};
  if (::stat(list_folder.c_str(), &status) != 0) return unknown;
  return hidden_list_place{status.st_dev, status.st_ino, list_name};
}

// True only when the folder's .hidden can be read and lists the name; a dot name that is not
// listed gives false.
bool is_listed_hidden(const std::wstring& path) {
  const split_path parts = split(to_utf8(path));
  FileDescriptor folder(open_folder(parts.folder));
  hidden_list list;
  return folder.get() >= 0 && read_hidden_list(folder.get(), list) && names_of(list.content).count(parts.name) != 0;
}

// Matches names that end in a dash and two digits and are longer than that suffix: "a-01" matches,
// "-01" and "a-1" do not.
bool named_like_a_backup(std::wstring_view name) {
  const std::size_t n = name.size();
  return n > 3 && name[n - 3] == L'-' && std::iswdigit(name[n - 2]) && std::iswdigit(name[n - 1]);
}

// Returns, as full paths, the listed names that look like backups and no longer exist; an
// unreadable folder or list gives none.
std::vector<std::wstring> gone_backup_names(const std::wstring& folder) {
  std::vector<std::wstring> gone;
  const std::string native = to_utf8(folder);
  FileDescriptor fd(open_folder(native));
  hidden_list list;
  if (fd.get() < 0 || !read_hidden_list(fd.get(), list)) return gone;
  for (const std::string& name : names_of(list.content)) {
    struct stat info {};
    // Only ENOENT counts as gone; any other stat error leaves the name out.
    if (named_like_a_backup(from_utf8(name)) && ::fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      gone.push_back(folder + L"/" + from_utf8(name));
  }
  return gone;
}

bool unhide_files(const std::vector<std::wstring>& paths) {
  bool ok = true;
  for (const auto& [folder, names] : names_by_folder(paths)) ok = unhide_names(folder, names) && ok;
  return ok;
}

bool hide_file(const std::wstring& path) { return hide_files({path}); }

bool unhide_file(const std::wstring& path) { return unhide_files({path}); }

// Reads the folder's names once, sorted, and keeps the folder open so that attributes can later be
// read relative to it.
folder_listing::folder_listing(const std::wstring& folder) {
  FileDescriptor fd(open_folder(to_utf8(folder)));
  if (fd.get() < 0) return;
  // The directory stream closes the descriptor it gets, so it reads through a copy.
  const int stream_fd = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  if (stream_fd < 0) return;
  // fdopendir takes ownership of stream_fd on success, so it is closed by hand only when fdopendir
  // fails.
  DIR* stream = ::fdopendir(stream_fd);
  if (stream == nullptr) {
    ::close(stream_fd);
    return;
  }
  std::vector<std::pair<std::string, unsigned char>> names;
  while (const dirent* item = ::readdir(stream)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name, item->d_type);
  }
  ::closedir(stream);
  // Pairs sort by the bytes of the name, not by locale collation.
  std::sort(names.begin(), names.end());
  m_entries.reserve(names.size());
  for (auto& [name, type] : names) {
    std::wstring wide = from_utf8(name);
    // Folders, links and what the file system does not say may lead to a folder.
    const bool may_be_folder = type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
    m_entries.push_back({std::move(name), std::move(wide), may_be_folder});
  }
  hidden_list list;
  if (read_hidden_list(fd.get(), list)) m_hidden_names = names_of(list.content);
  // The descriptor is kept only once everything has succeeded; an early return lets FileDescriptor
  // close it and leaves the listing empty.
  m_fd = fd.release();
}

folder_listing::~folder_listing() {
  // Closes the descriptor kept by the constructor, if there is one.
  if (m_fd >= 0) ::close(m_fd);
}

// There is no bounds check, so index must be below the count of entries; the entry's name serves
// both as the path relative to m_fd and as the name tested for hiding.
std::optional<file_attributes> folder_listing::attributes(std::size_t index) const {
  const std::string& name = m_entries[index].bytes;
  return attributes_at(m_fd, name.c_str(), name, m_hidden_names);
}

}  // namespace corvasta
