#pragma once
// The attributes the program filters and marks files by, in their Linux form:
//   hidden    - the name starts with "." or is listed in the folder's ".hidden" file (one
//               name per line, the convention of the Linux file managers);
//   read-only - the file has no write permission bit at all, or the current user may not
//               write it;
//   system    - a symbolic link (the program works on its target; the link stays a link).
// Only regular files are ever files for the program: FIFOs, sockets, devices and dangling
// links are "other" and never opened. Paths are the engine's: wide, "/" separators.
// Everything here is synchronous and runs on the calling thread; nothing is cached.

#include <chrono>
#include <compare>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvasta {

// The file in each folder that lists its hidden names. It is the program's own record and
// never a file the program searches or replaces.
inline constexpr const wchar_t* hidden_list_file_name = L".hidden";
// A new list is written under a name with this prefix (then the process number) and renamed
// over the list at once; a process killed between the two leaves it behind.
inline constexpr const wchar_t* hidden_list_leftover_prefix = L".hidden.tmp-";

// Deletes those of paths (leftover lists, named with hidden_list_leftover_prefix) whose
// process no longer runs.
void remove_leftover_lists(const std::vector<std::wstring>& paths);

enum class file_kind {
  regular,    // a regular file, or a symbolic link to one
  directory,  // a folder, or a symbolic link to one
  other,      // FIFO, socket, device, dangling link
};

struct file_attributes {
  file_kind kind = file_kind::other;  // of the target when the entry is a symbolic link
  bool hidden = false;
  bool read_only = false;
  bool system = false;
};

// The attributes of what is at path, or nothing when there is no entry at all. Reads the
// folder's .hidden each call; use folder_listing to walk a folder.
std::optional<file_attributes> get_file_attributes(const std::wstring& path);

// The birth time of the file (following a symbolic link), or its modification time where
// the file system records no birth time; nothing when the file cannot be examined.
std::optional<std::chrono::system_clock::time_point> file_creation_time(const std::wstring& path);

// Lists the file's name in its folder's .hidden (creating that file if needed; a name
// already listed, or starting with ".", leaves it as it is). False when the .hidden file
// cannot be read or replaced, or the name cannot be listed (it holds a line break); the
// caller carries on, the file merely stays visible.
bool hide_file(const std::wstring& path);

// The same for many files at once: each folder's .hidden is rewritten once (a run that
// made many backups in one folder pays for one list, not one per backup). False when any
// could not be listed. added, when given, receives the paths whose names were not listed
// before and now are.
bool hide_files(const std::vector<std::wstring>& paths, std::vector<std::wstring>* added = nullptr);

// Where a folder's hidden names are kept: the folder that holds its list (by device and
// inode) and the list's name there. Folders that share one list through a symbolic link
// give the same place. The list file itself is no identity: each write puts a new file in
// its place. Without a list, or one whose link leads nowhere, it is the folder and ".hidden";
// a folder that cannot be examined gives device and inode 0 and the list's path as name.
struct hidden_list_place {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  auto operator<=>(const hidden_list_place&) const = default;
};
hidden_list_place hidden_list_place_of(const std::wstring& folder);

// Whether the file's name is a line of its folder's .hidden (the program lists its backups
// there; a name starting with "." is hidden without being listed).
bool is_listed_hidden(const std::wstring& path);

// Takes the file's name out of its folder's .hidden. A .hidden left without any name is
// deleted: the names it held were all taken out by the program. A .hidden that is a
// symbolic link is never deleted; its target is written instead. False when the .hidden
// file cannot be read, replaced or deleted.
bool unhide_file(const std::wstring& path);
bool unhide_files(const std::vector<std::wstring>& paths);
// Whether a name or path ends like a backup's: "-" and two digits.
bool named_like_a_backup(std::wstring_view name);
// The names of the folder's .hidden that end like a backup's and that nothing has any
// more, as paths: a stale name would hide a later file of the user's.
std::vector<std::wstring> gone_backup_names(const std::wstring& folder);

// The entries of one folder, sorted by name in byte order (so walks are repeatable),
// without "." and "..". Holds the folder open and its .hidden names while it lives;
// attributes are read on demand. A folder that cannot be opened lists nothing.
class folder_listing {
 public:
  explicit folder_listing(const std::wstring& folder);
  ~folder_listing();
  folder_listing(const folder_listing&) = delete;
  folder_listing& operator=(const folder_listing&) = delete;

  bool is_open() const { return m_fd >= 0; }
  std::size_t size() const { return m_entries.size(); }
  const std::wstring& name(std::size_t index) const { return m_entries[index].name; }
  // Nothing when the entry has gone since the folder was read.
  std::optional<file_attributes> attributes(std::size_t index) const;
  // False when the folder's listing says the entry is neither a folder nor a link (a walk
  // looking for folders need not read its attributes).
  bool may_be_folder(std::size_t index) const { return m_entries[index].may_be_folder; }

 private:
  struct entry {
    std::string bytes;
    std::wstring name;
    bool may_be_folder = true;
  };
  int m_fd = -1;
  std::vector<entry> m_entries;
  std::set<std::string> m_hidden_names;
};

}  // namespace corvasta
