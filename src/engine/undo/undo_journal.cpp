/*
 * Keeps the replace history on disk as an XML index of runs, plus one record file per run, behind
 * an exclusive file lock. Load reads the whole index, after converting a first-format journal
 * once. It then merges the index with the store's commands: a command whose version matches and is
 * not running is kept, and any other run is rebuilt unread from the index. Runs still marked
 * running are ended and the index is saved again. Begin and Save write the index through
 * write_index, and Save then deletes the records of runs that left it. Lock or TryLock must come
 * before Load and SetAside, and a successful Load before Begin or Save.
 */
#include "engine/undo/undo_journal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "config/version_info.h"
#include "config/xml_config_file.h"
#include "config/xml_document.h"
#include "engine/undo/replace_command.h"
#include "engine/undo/run_record.h"
#include "files/file_attributes.h"
#include "engine/run/file_swap.h"

namespace corvasta {
namespace {

using xmldoc::XMLDocument;
using xmldoc::XMLNode;

constexpr char old_journal_name[] = "undo-journal.xml";  // every run whole in one file
// The name the first-format journal takes once converted; Load also renames to it when a
// conversion stopped before its own rename.
constexpr char converted_name[] = "undo-journal.xml.converted";
constexpr char index_name[] = "undo-history.xml";
constexpr char runs_folder_name[] = "undo-runs";
// The lock is the flock held on this file's open descriptor, not the file's existence, so the file
// is never removed.
constexpr char lock_name[] = "undo-journal.lock";
// journal_root compares these exactly with the root's format attribute: "1" is accepted only for
// the old journal, "2" only for the index.
constexpr wchar_t old_format[] = L"1";
constexpr wchar_t index_format[] = L"2";

std::string error_text(int error) { return std::strerror(error); }

// HOME when set and non-empty; otherwise the password database's home for the real user id. It is
// empty when neither gives one, which default_folder passes on as an empty folder and Lock turns
// into a JournalError.
std::string home_folder() {
  if (const char* home = ::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  // getpwuid_r puts the entry's strings in this buffer; an entry too large for it makes the call
  // fail, and the function returns empty.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and every missing one above it (mode 0700); 0 or an errno value.
int make_folders(const std::string& folder) {
  // Checks each prefix ending before a '/' after the first character, then the whole path. For
  // "/a/b/c" that is "/a", "/a/b", then "/a/b/c" when find gives npos.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    // EEXIST together with a folder now present means another process made it between the check
    // and mkdir, which counts as success.
    if (!is_folder(prefix) && ::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && is_folder(prefix)))
      return errno;
    // Tested after the whole path is handled, so the last component is created before the loop
    // ends.
    if (slash == std::string::npos) return 0;
  }
}

// Texts the XML layer carries unchanged: no NUL, surrogate or value beyond Unicode, and
// not only white space (which the reader drops).
bool carried_as_is(const std::wstring& text) {
  // An empty text starts as not only space, so it is carried as is: an empty element.
  bool only_space = !text.empty();
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    // Tab, line feed, vertical tab, form feed, carriage return and space count as white space;
    // L"\t \n" ends up not carried and is written as hex.
    if (!(c == L' ' || (c >= 9 && c <= 13))) only_space = false;
  }
  return !only_space;
}

// Appends the children of one element in order, without walking them for each new one
// (a run can hold many thousand files).
class Children {
 public:
  // last_ starts null and each added element becomes last_, so every insert goes after the
  // previous one in a single step.
  Children(XMLDocument& document, XMLNode* parent) : document_(document), parent_(parent) {}
  XMLNode* add(const wchar_t* name) {
    last_ = document_.insert_after(parent_, last_, std::make_unique<xmldoc::XMLElement>(name));
    return last_;
  }
  XMLDocument& document() { return document_; }

 private:
  XMLDocument& document_;
  XMLNode* parent_;
  XMLNode* last_ = nullptr;
};

void add_text(Children& children, const wchar_t* name, const std::wstring& text) {
  XMLNode* element = children.add(name);
  if (carried_as_is(text)) {
    element->assign_text(text);
    return;
  }
  // Each UTF-8 byte becomes two uppercase digits, high half first: a text of one space is byte
  // 0x20, written "20" with hex="1". Reader::text reverses this and accepts uppercase digits only.
  static const char digits[] = "0123456789ABCDEF";
  std::wstring hex;
  for (unsigned char byte : to_utf8(text)) {
    hex.push_back(static_cast<wchar_t>(digits[byte >> 4]));
    hex.push_back(static_cast<wchar_t>(digits[byte & 15]));
  }
  element->set_attribute(L"hex", L"1");
  element->assign_text(hex);
}

// Numbers are kept as decimal attributes, which Reader::number parses back with from_chars.
void add_number(XMLNode* element, const wchar_t* name, std::uint64_t value) {
  element->set_attribute(name, std::to_wstring(value));
}

// Reading: anything missing or malformed makes the whole journal damaged.
class Reader {
 public:
  // read_journal_file catches invalid_argument and turns it into a JournalError that names the
  // damaged file.
  [[noreturn]] static void damaged(const std::string& what) { throw std::invalid_argument(what); }

  // Returns the first child of that name, so any later duplicates are ignored. Only a required
  // child that is missing throws.
  static const XMLNode* child(const XMLNode* parent, const wchar_t* name, bool required = true) {
    for (const XMLNode* node = parent->first_child(); node != nullptr; node = node->next_sibling())
      if (node->name() == name) return node;
    if (required) damaged("<" + to_utf8(parent->name()) + "> lacks <" + to_utf8(name) + ">");
    return nullptr;
  }

  static std::wstring text(const XMLNode* parent, const wchar_t* name, bool required = true) {
    const XMLNode* element = child(parent, name, required);
    return element == nullptr ? std::wstring() : text(element);
  }
  // An element's text, as add_text wrote it.
  static std::wstring text(const XMLNode* element) {
    const std::wstring& name = element->name();
    const std::wstring* hex = element->attribute(L"hex");
    // Without hex="1" the element's text is taken as written; any other value of hex is not
    // decoded.
    if (hex == nullptr || *hex != L"1") return element->text();
    const std::wstring& digits = element->text();
    if (digits.size() % 2 != 0) damaged("odd hexadecimal text in <" + to_utf8(name) + ">");
    std::string bytes;
    // Pairs of digits rebuild the bytes, which from_utf8 turns back into the text; nibble throws
    // on any lowercase or other character.
    for (std::size_t i = 0; i < digits.size(); i += 2) bytes.push_back(static_cast<char>(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
    return from_utf8(bytes);
  }

  template <typename Number>
  static Number number(const XMLNode* element, const wchar_t* name) {
    const std::wstring* value = element->attribute(name);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about "<" + a temporary at -O3.
    std::string element_name = "<";
    element_name.append(to_utf8(element->name())).append(">");
    if (value == nullptr) damaged(element_name + " lacks " + to_utf8(name));
    const std::string digits = to_utf8(*value);
    Number result{};
    // from_chars rejects a sign for unsigned types, leading spaces and '+', and reports
    // result_out_of_range for a value beyond Number's range.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // The whole text must be digits. For "12a", 12 is parsed but end stops before 'a', so the
    // journal is damaged; the empty check catches a missing value.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
      damaged(element_name + " has " + to_utf8(name) + "=\"" + digits + "\"");
    return result;
  }

 private:
  static int nibble(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    damaged("a hexadecimal text holds another character");
  }
};

// Every text is required except FallbackEncoding. Flags supplies the numbers, and TopFolder
// elements may repeat and are read in document order.
SearchSpec read_spec(const XMLNode* run) {
  using R = Reader;
  SearchSpec spec;
  spec.pattern = R::text(run, L"Pattern");
  spec.replacement = R::text(run, L"Replacement");
  spec.encoding = R::text(run, L"Encoding");
  spec.fallback_encoding = R::text(run, L"FallbackEncoding", false);  // only where each file has its own
  spec.root_folder = R::text(run, L"RootFolder");
  spec.include_filter = R::text(run, L"IncludeFilter");
  spec.exclude_filter = R::text(run, L"ExcludeFilter");
  const XMLNode* flags = R::child(run, L"Flags");
  spec.syntax_options = R::number<SyntaxOptions>(flags, L"syntax");
  spec.match_flags = static_cast<MatchFlags>(R::number<std::uint64_t>(flags, L"match"));
  spec.format_flags = static_cast<MatchFlags>(R::number<std::uint64_t>(flags, L"format"));
  spec.whole_words = R::number<int>(flags, L"words") != 0;
  spec.search_subfolders = R::number<int>(flags, L"subfolders") != 0;
  // Written since runs carry it; absent from older journals, whose runs report every file.
  spec.quiet_unchanged = flags->attribute(L"quiet") != nullptr && R::number<int>(flags, L"quiet") != 0;
  for (const XMLNode* field = run->first_child(); field != nullptr; field = field->next_sibling())
    if (field->name() == L"TopFolder") spec.top_folders.push_back(R::text(field));
  return spec;
}

// Reading finds fields by name, so their order matters only for TopFolder, whose elements keep the
// list's order. An empty fallback encoding is left out and reads back empty.
void add_spec(Children& fields, const SearchSpec& spec) {
  add_text(fields, L"Pattern", spec.pattern);
  add_text(fields, L"Replacement", spec.replacement);
  add_text(fields, L"Encoding", spec.encoding);
  if (!spec.fallback_encoding.empty()) add_text(fields, L"FallbackEncoding", spec.fallback_encoding);
  add_text(fields, L"RootFolder", spec.root_folder);
  add_text(fields, L"IncludeFilter", spec.include_filter);
  add_text(fields, L"ExcludeFilter", spec.exclude_filter);
  XMLNode* flags = fields.add(L"Flags");
  add_number(flags, L"syntax", spec.syntax_options);
  add_number(flags, L"match", static_cast<std::uint64_t>(spec.match_flags));
  add_number(flags, L"format", static_cast<std::uint64_t>(spec.format_flags));
  add_number(flags, L"words", spec.whole_words ? 1 : 0);
  add_number(flags, L"subfolders", spec.search_subfolders ? 1 : 0);
  add_number(flags, L"quiet", spec.quiet_unchanged ? 1 : 0);
  for (const std::wstring& folder : spec.top_folders) add_text(fields, L"TopFolder", folder);
}

// Which front end made the run; journals from before it was kept do not say.
std::wstring made_by_of(const XMLNode* run) {
  const std::wstring* by = run->attribute(L"by");
  return by == nullptr ? std::wstring() : *by;
}

// A run of the journal written before each run had a file of its own, with every file.
std::unique_ptr<ReplaceCommand> read_old_run(const XMLNode* run) {
  using R = Reader;
  SearchSpec spec = read_spec(run);
  std::vector<FileEntry> files;
  for (const XMLNode* file = run->first_child(); file != nullptr; file = file->next_sibling()) {
    if (file->name() != L"File") continue;
    FileEntry entry;
    entry.path = R::text(file, L"Path");
    entry.backup = R::text(file, L"Backup", false);
    if (!entry.backup.empty()) {
      entry.target = R::text(file, L"Target");
      if (const XMLNode* written = R::child(file, L"Written", false)) {
        // The journal keeps the three fields that undo compares (see looks_unchanged).
        FileStamp stamp;
        stamp.size = R::number<std::uint64_t>(written, L"size");
        // The modification time is written unsigned and cast back, so the signed value round-trips
        // bit for bit.
        stamp.modified_ns = static_cast<std::int64_t>(R::number<std::uint64_t>(written, L"modified"));
        stamp.inode = R::number<std::uint64_t>(written, L"inode");
        entry.written = stamp;
      }
      if (const XMLNode* kept = R::child(file, L"Kept", false)) {
        FileStamp stamp;
        stamp.device = R::number<std::uint64_t>(kept, L"device");
        stamp.inode = R::number<std::uint64_t>(kept, L"inode");
        stamp.size = R::number<std::uint64_t>(kept, L"size");
        stamp.modified_ns = static_cast<std::int64_t>(R::number<std::uint64_t>(kept, L"modified"));
        entry.kept = stamp;
      } else {
        // Written before backups were recorded with their identity: the backup is taken
        // as it is found now.
        entry.kept = stamp_of(entry.backup);
      }
    }
    files.push_back(std::move(entry));
  }
  // The run's time and changed count come from attributes of the Run element itself.
  return std::make_unique<ReplaceCommand>(std::move(files), std::move(spec),
                                          static_cast<std::time_t>(R::number<std::int64_t>(run, L"time")),
                                          R::number<std::uint32_t>(run, L"changed"));
}

std::vector<std::unique_ptr<ReplaceCommand>> read_old_list(const XMLNode* root, const wchar_t* name) {
  std::vector<std::unique_ptr<ReplaceCommand>> commands;
  // A missing Undo or Redo list makes the old journal damaged; children that are not Run are
  // skipped.
  const XMLNode* list = Reader::child(root, name);
  for (const XMLNode* run = list->first_child(); run != nullptr; run = run->next_sibling())
    if (run->name() == L"Run") commands.push_back(read_old_run(run));
  return commands;
}

// The journal's root element in bytes read from its file, of the format given.
const XMLNode* journal_root(XMLDocument& document, const std::string& bytes, const wchar_t* format_wanted) {
  // The XML layer ends a text at its first NUL; a journal holds none.
  if (bytes.find('\0') != std::string::npos) Reader::damaged("a NUL byte");
  document.parse(bytes);
  const XMLNode* root = document.root();
  while (root != nullptr && root->name() != L"UndoJournal") root = root->next_sibling();
  if (root == nullptr) Reader::damaged("no <UndoJournal> element");
  // Only comment nodes may follow the root; anything else means damaged.
  for (const XMLNode* after = root->next_sibling(); after != nullptr; after = after->next_sibling())
    if (after->name() != L"comment") Reader::damaged("more after </UndoJournal>");
  const std::wstring* format = root->attribute(L"format");
  if (format == nullptr || *format != format_wanted)
    Reader::damaged("format \"" + (format ? to_utf8(*format) : std::string()) + "\" is not known");
  return root;
}

// Reads a journal file with the reader given; a file that is missing gives false.
template <typename Read>
bool read_journal_file(const std::string& path, const wchar_t* format, Read read) {
  std::optional<std::string> bytes;
  try {
    bytes = xmldoc::read_config_file(from_utf8(path));
  } catch (const xmldoc::XMLException& error) {
    throw JournalError("Cannot read the undo journal " + path + ": " + error.message());
  }
  // No bytes means no file, and the caller treats that as an empty history.
  if (!bytes) return false;
  try {
    XMLDocument document;
    read(journal_root(document, *bytes, format));
  } catch (const xmldoc::XMLException& error) {
    throw JournalError("The undo journal " + path + " is damaged: " + error.message() +
                           (error.context().empty() ? "" : " at \"" + error.context() + "\""),
                       path);
  } catch (const std::invalid_argument& error) {
    throw JournalError("The undo journal " + path + " is damaged: " + error.what(), path);
  }
  return true;
}

}  // namespace

// XDG_STATE_HOME is used only when it is absolute; a relative value falls back to HOME. With a
// maker named "A B" the folder is base + "/A" + the program's folder.
std::string UndoJournal::default_folder() {
  std::string base;
  if (const char* state = ::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const std::string home = home_folder();
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  const std::string company = to_utf8(version_info().company_name);
  const std::string vendor = company.substr(0, company.find(' '));
  if (!vendor.empty()) base += "/" + vendor;
  return base + "/Corvasta";
}

UndoJournal::UndoJournal(std::string folder)
    : folder_(std::move(folder)),
      index_path_(folder_ + "/" + index_name),
      runs_folder_(folder_ + "/" + runs_folder_name) {}

UndoJournal::~UndoJournal() { Unlock(); }

// A no-op while the lock is held. The non-blocking attempt runs first, so waiting is called only
// when the lock is busy; the blocking flock is then retried across signal interruptions.
void UndoJournal::Lock(const std::function<void()>& waiting) {
  if (lock_fd_ >= 0) return;
  if (folder_.empty()) throw JournalError("No folder for the undo journal: neither XDG_STATE_HOME nor HOME is set");
  if (const int error = make_folders(folder_))
    throw JournalError("Cannot create the folder of the undo journal " + folder_ + ": " + error_text(error));
  const std::string lock_path = folder_ + "/" + lock_name;
  // O_CREAT with 0600 makes the lock file on first use, readable by the user alone.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) throw JournalError("Cannot open " + lock_path + ": " + error_text(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK && waiting) waiting();
    int result;
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // On failure the descriptor is closed, so lock_fd_ stays -1 and a later Lock starts afresh.
    if (result != 0) {
      const int error = errno;
      ::close(fd);
      throw JournalError("Cannot lock " + lock_path + ": " + error_text(error));
    }
  }
  lock_fd_ = fd;
}

// Gives false rather than throwing on any failure: no folder, no lock file, or a lock held
// elsewhere.
bool UndoJournal::TryLock() {
  if (lock_fd_ >= 0) return true;
  if (folder_.empty() || make_folders(folder_) != 0) return false;
  const int fd = ::open((folder_ + "/" + lock_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lock_fd_ = fd;
  return true;
}

void UndoJournal::Unlock() {
  // Closing the descriptor drops the flock, so the destructor releases the lock too.
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
  lock_fd_ = -1;
}

std::int64_t UndoJournal::index_time() const {
  struct stat info {};
  if (::stat(index_path_.c_str(), &info) != 0) return 0;
  // Seconds and nanoseconds are joined into one count: 1 s and 500000000 ns give 1500000000.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::shared_ptr<RunRecord> UndoJournal::record_for(std::uint64_t id) {
  // Id 7 gives "undo-runs/run-7.txt" under the folder; every call makes a new record object for
  // that file.
  auto record = std::make_shared<RunRecord>(runs_folder_ + "/run-" + std::to_string(id) + ".txt");
  record->id = id;
  return record;
}

void UndoJournal::convert_old_journal() {
  const std::string old_path = folder_ + "/" + old_journal_name;
  std::vector<std::unique_ptr<ReplaceCommand>> undo, redo;
  // A missing old journal returns false and nothing is converted.
  const bool found = read_journal_file(old_path, old_format, [&](const XMLNode* root) {
    undo = read_old_list(root, L"Undo");
    redo = read_old_list(root, L"Redo");
  });
  if (!found) return;
  UndoStore converted;
  UndoStore::CommandList undo_list, redo_list;
  // New ids come from next_id_, which Load has already raised past the records on disk, so
  // conversion overwrites none.
  for (auto* list : {&undo, &redo})
    for (auto& command : *list) {
      command->set_record(record_for(next_id_++));
      // Each run's files are written to its own record at once. A failure throws before the index
      // is written, so the old file stays and is converted again at the next Load.
      command->record()->begin(command->files());
      command->record()->ended();
      if (command->record()->failed())
        throw JournalError("Cannot convert the undo journal " + old_path + ": " + command->record()->path() + ": " +
                           error_text(command->record()->error()));
      (list == &undo ? undo_list : redo_list).push_back(std::move(command));
    }
  converted.Adopt(std::move(undo_list), std::move(redo_list));
  // loaded_ is set first because write_index is the same step Save uses after a Load.
  loaded_ = true;
  write_index(converted, nullptr);
  // Converted once: the old file is kept aside, never read again.
  ::rename(old_path.c_str(), (folder_ + "/" + converted_name).c_str());
}

std::string UndoJournal::SetAside(const std::string& damaged_file) {
  if (lock_fd_ < 0) throw std::logic_error("the undo journal is set aside without its lock");
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside =
        damaged_file + ".damaged-" + stamp + (attempt == 0 ? "" : "-" + std::to_string(attempt));
    if (::renameat2(AT_FDCWD, damaged_file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      // loaded_ is cleared, so Begin and Save refuse to run until a Load reads the new history.
      loaded_ = false;
      return aside;
    }
    if (errno != EEXIST)
      throw JournalError("Cannot set the damaged undo journal " + damaged_file + " aside: " + error_text(errno));
  }
  throw JournalError("Cannot set the damaged undo journal " + damaged_file + " aside: " + error_text(EEXIST));
}

// The number after the highest of the records in the runs' folder: a new history never
// writes over a record of one set aside.
std::uint64_t UndoJournal::first_free_id() const {
  // Only names of exactly "run-<digits>.txt" count: %n must reach the end of the name, so
  // "run-5.txt.bak" is ignored. Records run-3 and run-9 give 10; a missing folder gives 1.
  std::uint64_t next = 1;
  DIR* folder = ::opendir(runs_folder_.c_str());
  if (folder == nullptr) return next;
  while (const dirent* entry = ::readdir(folder)) {
    unsigned long long id = 0;
    int length = 0;
    if (std::sscanf(entry->d_name, "run-%llu.txt%n", &id, &length) == 1 &&
        static_cast<std::size_t>(length) == std::strlen(entry->d_name))
      next = std::max<std::uint64_t>(next, id + 1);
  }
  ::closedir(folder);
  return next;
}

void UndoJournal::Load(UndoStore& store) {
  if (lock_fd_ < 0) throw std::logic_error("the undo journal is read without its lock");
  if (const int error = make_folders(runs_folder_))
    throw JournalError("Cannot create the folder of the undo journal " + runs_folder_ + ": " + error_text(error));
  struct stat info {};
  // With no index, next_id_ is first raised past records that a set-aside history left, then an
  // old journal is converted if there is one. With neither, the index stays missing and the
  // history is empty.
  if (::stat(index_path_.c_str(), &info) != 0 && errno == ENOENT) {
    next_id_ = std::max(next_id_, first_free_id());
    convert_old_journal();
  } else if (::stat((folder_ + "/" + old_journal_name).c_str(), &info) == 0) {
    // Converted, and stopped before it could be put aside.
    ::rename((folder_ + "/" + old_journal_name).c_str(), (folder_ + "/" + converted_name).c_str());
  }

  // The index is read whole before the store is touched: a damaged one changes nothing.
  struct Entry {
    std::uint64_t id;
    Held state;
    SearchSpec spec;
    std::time_t time;
    std::uint32_t changed, kept;
    bool undone;
    std::wstring made_by;
  };
  std::vector<Entry> entries;
  // next is only ever raised, never lowered, so ids given out by this process are not reused.
  read_journal_file(index_path_, index_format, [&](const XMLNode* root) {
    next_id_ = std::max<std::uint64_t>(next_id_, Reader::number<std::uint64_t>(root, L"next"));
    // Undo is read before Redo, and undone marks which list each entry goes to.
    for (const bool undone : {false, true}) {
      const XMLNode* runs = Reader::child(root, undone ? L"Redo" : L"Undo");
      for (const XMLNode* run = runs->first_child(); run != nullptr; run = run->next_sibling())
        if (run->name() == L"Run")
          entries.push_back(Entry{Reader::number<std::uint64_t>(run, L"id"),
                                  Held{Reader::number<std::uint64_t>(run, L"version"),
                                       Reader::number<int>(run, L"running") != 0},
                                  read_spec(run), static_cast<std::time_t>(Reader::number<std::int64_t>(run, L"time")),
                                  Reader::number<std::uint32_t>(run, L"changed"),
                                  Reader::number<std::uint32_t>(run, L"kept"), undone,
                                  made_by_of(run)});
    }
  });

  // The commands this process holds, by their run's id: kept when the journal holds them
  // as this process left them.
  std::map<std::uint64_t, std::unique_ptr<ReplaceCommand>> held;
  UndoStore::CommandList unrecorded;  // ran while the journal could not be used: recorded at the next Save
  // Taking the lists leaves the store empty until Adopt. An unrecorded command from the redo list
  // is not carried over.
  UndoStore::CommandList undo = store.TakeUndo(), redo = store.TakeRedo();
  for (auto* list : {&undo, &redo})
    for (auto& command : *list) {
      if (command->record())
        held[command->record()->id] = std::move(command);
      else if (list == &undo)
        unrecorded.push_back(std::move(command));
    }
  std::map<std::uint64_t, Held> in_index;
  std::vector<ReplaceCommand*> stopped;
  UndoStore::CommandList new_undo, new_redo;
  for (Entry& entry : entries) {
    in_index[entry.id] = entry.state;
    UndoStore::CommandList& list = entry.undone ? new_redo : new_undo;
    // A command held by this process is kept only when the index has it not running and at the
    // same version. Otherwise it is rebuilt from the index with an unread record, and the old
    // command is dropped with held.
    const auto mine = held.find(entry.id);
    if (mine != held.end() && !entry.state.running &&
        mine->second->record()->version == entry.state.version) {
      list.push_back(std::move(mine->second));
      held.erase(mine);
      continue;
    }
    auto record = record_for(entry.id);
    record->version = entry.state.version;
    auto command = std::make_unique<ReplaceCommand>(std::move(entry.spec), entry.time, entry.changed, entry.kept,
                                                    std::move(record));
    command->set_made_by(std::move(entry.made_by));
    // The pointer stays valid after the move into list, since only the unique_ptr moves.
    if (entry.state.running) stopped.push_back(command.get());
    list.push_back(std::move(command));
  }
  // Unrecorded runs go after the journal's runs, as the newest undo steps; Save gives them
  // records.
  for (auto& command : unrecorded) new_undo.push_back(std::move(command));
  in_index_ = std::move(in_index);
  loaded_ = true;
  store.Adopt(std::move(new_undo), std::move(new_redo));
  // Each stopped run is ended, commands left with nothing are dropped, and Save rewrites the index
  // with none running and deletes the records of dropped runs.
  if (stopped.empty()) return;
  for (ReplaceCommand* command : stopped) end_stopped_run(*command);
  store.DropEmpty();
  Save(store);
}

// A run whose process stopped before it ended: it keeps the backups that its swaps made
// (each recorded just before its swap, so the record may name one never made), and the
// names it listed in .hidden for backups never made are taken out.
void UndoJournal::end_stopped_run(ReplaceCommand& command) {
  RunRecord& record = *command.record();
  // Up to the line its process was writing when it stopped (a backup line is written
  // whole before its swap).
  RunRecord::Contents contents;
  // When the record cannot be read, the run is left as it is and nothing is rewritten.
  try {
    contents = record.read_readable();
  } catch (const std::exception&) {
    return;  // left as it is; an Undo reports it
  }
  std::vector<FileEntry> files = std::move(contents.files);
  std::uint32_t made = 0;
  for (FileEntry& entry : files) {
    if (entry.backup.empty()) continue;
    // A backup counts in made only when it checks as the one made; any other is passed to
    // forget_backup_of.
    if (still_the_backup_made(entry)) {
      ++made;
      continue;
    }
    forget_backup_of(entry);
  }
  std::vector<std::wstring> never_made;
  for (const std::wstring& name : contents.listed)
    if (!name_exists(name)) never_made.push_back(name);
  if (!never_made.empty()) unhide_files(never_made);
  // The record is rewritten from the surviving entries, so its version changes at the next index
  // write.
  record.begin(files, contents.kept_matches);  // the record anew, with only the backups that exist
  record.ended();
  command.Reload(std::move(files), made, contents.kept_matches);
}

void UndoJournal::Begin(const UndoStore& store, ReplaceCommand& command) {
  if (!loaded_) throw std::logic_error("the undo journal is written without having been read");
  // A redo keeps the record and id it already has; only a command without a record gets the next
  // id.
  if (!command.record()) command.set_record(record_for(next_id_++));
  if (command.made_by().empty()) command.set_made_by(front_end_);
  // The index is written with this command as running before any file changes, so a process that
  // stops mid-run leaves a run Load can end.
  write_index(store, &command);
}

void UndoJournal::Save(const UndoStore& store, const ReplaceCommand* running) {
  if (!loaded_) throw std::logic_error("the undo journal is written without having been read");
  // A command that ran before the journal could be used gets its record now.
  for (const auto* list : {&store.undo_list(), &store.redo_list()})
    for (const auto& command : *list)
      if (!command->record()) {
        command->set_record(record_for(next_id_++));
        if (command->made_by().empty()) command->set_made_by(front_end_);
        command->record()->begin(command->files(), command->kept_matches());
        command->record()->ended();
      }
  // A copy, because write_index replaces in_index_. Records are deleted only after the new index
  // is written, so a failed write throws with the old index and every record still in place.
  const std::map<std::uint64_t, Held> before = in_index_;
  write_index(store, running);
  for (const auto& [id, state] : before)
    if (in_index_.count(id) == 0) record_for(id)->remove();
}

void UndoJournal::write_index(const UndoStore& store, const ReplaceCommand* running) {
  XMLDocument document;
  XMLNode* root = document.add_element(nullptr, L"UndoJournal");
  root->set_attribute(L"application", L"Corvasta");
  root->set_attribute(L"format", index_format);
  std::map<std::uint64_t, Held> in_index;
  const auto add_list = [&](const wchar_t* name, const UndoStore::CommandList& commands, bool with_running) {
    Children runs(document, document.add_element(root, name));
    const auto add = [&](const ReplaceCommand& command, bool is_running) {
      RunRecord& record = *command.record();
      // The version rises only when the record changed since the last write, so Load sees another
      // process's edits as a version difference.
      if (record.take_changed()) ++record.version;
      XMLNode* run = runs.add(L"Run");
      add_number(run, L"id", record.id);
      add_number(run, L"version", record.version);
      // A run under way started now: a run stopped before it ended shows when it ran.
      add_number(run, L"time", static_cast<std::uint64_t>(is_running ? std::time(nullptr) : command.last_run()));
      add_number(run, L"changed", command.files_changed());
      add_number(run, L"kept", command.backups_kept());
      add_number(run, L"running", is_running ? 1 : 0);
      if (!command.made_by().empty()) run->set_attribute(L"by", command.made_by());
      Children fields(document, run);
      add_spec(fields, command.spec());
      // Collected here and stored in in_index_ only after the file is written.
      in_index[record.id] = Held{record.version, is_running};
    };
    for (const auto& command : commands)
      if (command.get() != running && command->record()) add(*command, false);
    if (with_running && running != nullptr) add(*running, true);
  };
  add_list(L"Undo", store.undo_list(), true);
  add_list(L"Redo", store.redo_list(), false);
  // Written after every id has been given out, so the next id follows them all.
  root->set_attribute(L"next", std::to_wstring(next_id_));
  const std::string bytes = document.to_bytes();

  const int folder_fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) throw JournalError("Cannot write the undo journal " + index_path_ + ": " + error_text(errno));
  FileDescriptor folder(folder_fd);
  // A new journal is the user's alone: it names their files.
  struct stat old {};
  // An existing index passes its mode and owner on to the replacement; a new one gets 0600 and the
  // user's own ids.
  if (::fstatat(folder_fd, index_name, &old, 0) != 0) {
    old.st_mode = 0600;
    old.st_uid = ::getuid();
    old.st_gid = ::getgid();
  }
  // replace_file_contents gives 0 or an errno value. On failure in_index_ is left as it was.
  if (const int error = replace_file_contents(folder_fd, index_name, &old, bytes))
    throw JournalError("Cannot write the undo journal " + index_path_ + ": " + error_text(error));
  in_index_ = std::move(in_index);
}

}  // namespace corvasta
