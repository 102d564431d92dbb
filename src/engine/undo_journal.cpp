/*
 * Keeps the undo and redo lists between processes as an XML file in a per-user state folder,
 * guarded by an exclusive flock on a separate lock file. Lock makes the folders and waits for the
 * lock. Load parses the file, turns anything missing or malformed into a JournalError, and only
 * then hands both lists to the store. Save is allowed only after a successful Load: it serializes
 * both lists and replaces the file's contents. Texts the XML layer would alter are stored as
 * hexadecimal UTF-8, and relative file paths are made absolute before they are written.
 */
#include "engine/undo_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <vector>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "config/version_info.h"
#include "config/xml_config_file.h"
#include "config/xml_document.h"
#include "engine/replace_command.h"

namespace corvasta {
namespace {

using xmldoc::XMLDocument;
using xmldoc::XMLNode;

constexpr char journal_name[] = "undo-journal.xml";
constexpr char lock_name[] = "undo-journal.lock";
constexpr wchar_t format_version[] = L"1";

std::string error_text(int error) { return std::strerror(error); }

std::string home_folder() {
  // HOME wins even when the passwd entry differs. An empty HOME counts as unset.
  if (const char* home = ::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  // If 16384 bytes is too small for the entry, getpwuid_r fails and the home folder is taken as
  // unknown.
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
  // The search starts at index 1 to skip a leading slash: "/a/b" tries "/a" first, then the whole
  // path once find gives npos.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    // EEXIST for an existing folder covers another process creating it between the check and
    // mkdir. Any other failure returns its errno.
    if (!is_folder(prefix) && ::mkdir(prefix.c_str(), 0700) != 0 && !(errno == EEXIST && is_folder(prefix)))
      return errno;
    if (slash == std::string::npos) return 0;
  }
}

// Texts the XML layer carries unchanged: no NUL, surrogate or value beyond Unicode, and
// not only white space (which the reader drops).
bool carried_as_is(const std::wstring& text) {
  // Empty text starts with only_space false, so it counts as carried as is. " \t" stays all space,
  // returns false, and is written in hexadecimal.
  bool only_space = !text.empty();
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    if (!(c == L' ' || (c >= 9 && c <= 13))) only_space = false;
  }
  return !only_space;
}

// Appends the children of one element in order, without walking them for each new one
// (a run can hold many thousand files).
class Children {
 public:
  Children(XMLDocument& document, XMLNode* parent) : document_(document), parent_(parent) {}
  XMLNode* add(const wchar_t* name) {
    // Inserting after the remembered last child keeps each append from walking the earlier
    // siblings.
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
  // Each UTF-8 byte becomes two uppercase digits: "é", bytes C3 A9, is written as "C3A9", and a
  // lone space as "20". The hex="1" attribute tells Reader::text to decode it.
  static const char digits[] = "0123456789ABCDEF";
  std::wstring hex;
  for (unsigned char byte : to_utf8(text)) {
    hex.push_back(static_cast<wchar_t>(digits[byte >> 4]));
    hex.push_back(static_cast<wchar_t>(digits[byte & 15]));
  }
  element->set_attribute(L"hex", L"1");
  element->assign_text(hex);
}

// Makes paths valid from any folder: a relative one is taken from the current folder, which
// is asked once (a journal lists every file of a run).
class AbsolutePaths {
 public:
  std::wstring operator()(const std::wstring& path) {
    // Empty and absolute paths pass unchanged.
    if (path.empty() || path.front() == L'/') return path;
    // The current folder is asked only once per instance. If getcwd fails, folder_ stays empty and
    // relative paths are returned as given.
    if (!asked_) {
      asked_ = true;
      if (char* here = ::getcwd(nullptr, 0)) {
        folder_ = from_utf8(here);
        ::free(here);
        if (folder_.back() != L'/') folder_ += L'/';
      }
    }
    if (folder_.empty()) return path;
    std::wstring_view relative = path;
    while (relative.substr(0, 2) == L"./") relative.remove_prefix(2);
    return folder_ + std::wstring(relative);
  }

 private:
  bool asked_ = false;
  std::wstring folder_;  // with a final "/"; empty when it could not be learnt
};

void add_number(XMLNode* element, const wchar_t* name, std::uint64_t value) {
  element->set_attribute(name, std::to_wstring(value));
}

// Reading: anything missing or malformed makes the whole journal damaged.
class Reader {
 public:
  // Load turns this invalid_argument into a JournalError naming the journal.
  [[noreturn]] static void damaged(const std::string& what) { throw std::invalid_argument(what); }

  // Returns the first child with that name. A missing optional child gives null.
  static const XMLNode* child(const XMLNode* parent, const wchar_t* name, bool required = true) {
    for (const XMLNode* node = parent->first_child(); node != nullptr; node = node->next_sibling())
      if (node->name() == name) return node;
    if (required) damaged("<" + to_utf8(parent->name()) + "> lacks <" + to_utf8(name) + ">");
    return nullptr;
  }

  static std::wstring text(const XMLNode* parent, const wchar_t* name, bool required = true) {
    const XMLNode* element = child(parent, name, required);
    if (element == nullptr) return {};
    const std::wstring* hex = element->attribute(L"hex");
    // A missing hex attribute, or one other than "1", means the text is taken literally.
    if (hex == nullptr || *hex != L"1") return element->text();
    const std::wstring& digits = element->text();
    if (digits.size() % 2 != 0) damaged("odd hexadecimal text in <" + to_utf8(name) + ">");
    std::string bytes;
    // Each digit pair makes one byte, so "C3A9" gives C3 A9, which from_utf8 turns back into "é".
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
    // The whole attribute must parse. "12x", "-1" for an unsigned type, empty text and a value
    // beyond the type's range all count as damage.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
      damaged(element_name + " has " + to_utf8(name) + "=\"" + digits + "\"");
    return result;
  }

 private:
  static int nibble(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    // Only uppercase digits are accepted, as add_text writes them.
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    damaged("a hexadecimal text holds another character");
  }
};

void add_run(Children& runs, const ReplaceCommand& command) {
  XMLNode* run = runs.add(L"Run");
  add_number(run, L"time", static_cast<std::uint64_t>(command.last_run()));
  add_number(run, L"changed", command.files_changed());
  Children fields(runs.document(), run);
  const SearchSpec& spec = command.spec();
  add_text(fields, L"Pattern", spec.pattern);
  add_text(fields, L"Replacement", spec.replacement);
  add_text(fields, L"Encoding", spec.encoding);
  add_text(fields, L"RootFolder", spec.root_folder);
  add_text(fields, L"IncludeFilter", spec.include_filter);
  add_text(fields, L"ExcludeFilter", spec.exclude_filter);
  XMLNode* flags = fields.add(L"Flags");
  add_number(flags, L"syntax", spec.syntax_options);
  add_number(flags, L"match", static_cast<std::uint64_t>(spec.match_flags));
  add_number(flags, L"format", static_cast<std::uint64_t>(spec.format_flags));
  add_number(flags, L"words", spec.whole_words ? 1 : 0);
  add_number(flags, L"subfolders", spec.search_subfolders ? 1 : 0);
  // One instance per run, so the current folder is asked once per run rather than once per file.
  AbsolutePaths absolute;
  for (const FileEntry& entry : command.files()) {
    Children file(runs.document(), fields.add(L"File"));
    add_text(file, L"Path", absolute(entry.path));
    // A file without a backup keeps only its path. The reader then skips Target, Written and Kept
    // for it.
    if (entry.backup.empty()) continue;
    add_text(file, L"Target", absolute(entry.target));
    add_text(file, L"Backup", absolute(entry.backup));
    if (entry.written) {
      XMLNode* written = file.add(L"Written");
      add_number(written, L"size", entry.written->size);
      add_number(written, L"modified", static_cast<std::uint64_t>(entry.written->modified_ns));
      add_number(written, L"inode", entry.written->inode);
    }
    if (entry.kept) {
      XMLNode* kept = file.add(L"Kept");
      add_number(kept, L"device", entry.kept->device);
      add_number(kept, L"inode", entry.kept->inode);
      add_number(kept, L"size", entry.kept->size);
      add_number(kept, L"modified", static_cast<std::uint64_t>(entry.kept->modified_ns));
    }
  }
}

// The fields are found by name, so their order in the run does not matter. Every File child of the
// run becomes an entry, in document order.
std::unique_ptr<Command> read_run(const XMLNode* run) {
  using R = Reader;
  SearchSpec spec;
  spec.pattern = R::text(run, L"Pattern");
  spec.replacement = R::text(run, L"Replacement");
  spec.encoding = R::text(run, L"Encoding");
  spec.root_folder = R::text(run, L"RootFolder");
  spec.include_filter = R::text(run, L"IncludeFilter");
  spec.exclude_filter = R::text(run, L"ExcludeFilter");
  const XMLNode* flags = R::child(run, L"Flags");
  spec.syntax_options = R::number<SyntaxOptions>(flags, L"syntax");
  spec.match_flags = static_cast<MatchFlags>(R::number<std::uint64_t>(flags, L"match"));
  spec.format_flags = static_cast<MatchFlags>(R::number<std::uint64_t>(flags, L"format"));
  spec.whole_words = R::number<int>(flags, L"words") != 0;
  spec.search_subfolders = R::number<int>(flags, L"subfolders") != 0;
  std::vector<FileEntry> files;
  for (const XMLNode* file = run->first_child(); file != nullptr; file = file->next_sibling()) {
    if (file->name() != L"File") continue;
    FileEntry entry;
    entry.path = R::text(file, L"Path");
    // Backup is optional. When it is absent, the entry keeps only its path.
    entry.backup = R::text(file, L"Backup", false);
    if (!entry.backup.empty()) {
      entry.target = R::text(file, L"Target");
      if (const XMLNode* written = R::child(file, L"Written", false)) {
        // The journal keeps the three fields that undo compares (see looks_unchanged).
        FileStamp stamp;
        stamp.size = R::number<std::uint64_t>(written, L"size");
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
  return std::make_unique<ReplaceCommand>(std::move(files), std::move(spec),
                                          static_cast<std::time_t>(R::number<std::int64_t>(run, L"time")),
                                          R::number<std::uint32_t>(run, L"changed"));
}

// The list element is required. Children other than Run are skipped.
UndoStore::CommandList read_list(const XMLNode* root, const wchar_t* name) {
  UndoStore::CommandList commands;
  const XMLNode* list = Reader::child(root, name);
  for (const XMLNode* run = list->first_child(); run != nullptr; run = run->next_sibling())
    if (run->name() == L"Run") commands.push_back(read_run(run));
  return commands;
}

void add_list(XMLDocument& document, XMLNode* root, const wchar_t* name, const UndoStore::CommandList& commands) {
  Children runs(document, document.add_element(root, name));
  for (const auto& command : commands)
    if (const auto* replace = dynamic_cast<const ReplaceCommand*>(command.get())) add_run(runs, *replace);
}

}  // namespace

std::string UndoJournal::default_folder() {
  std::string base;
  // XDG_STATE_HOME is used only when it is absolute. Otherwise the folder is HOME/.local/state,
  // and with no home the empty result makes Lock fail.
  if (const char* state = ::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const std::string home = home_folder();
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  const std::string company = to_utf8(version_info().company_name);
  // Only the text before the first space of the company name is added as a folder level. An empty
  // name adds none.
  const std::string vendor = company.substr(0, company.find(' '));
  if (!vendor.empty()) base += "/" + vendor;
  return base + "/Corvasta";
}

UndoJournal::UndoJournal(std::string folder) : folder_(std::move(folder)), path_(folder_ + "/" + journal_name) {}

UndoJournal::~UndoJournal() {
  // Closing the descriptor releases the flock.
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void UndoJournal::Lock(const std::function<void()>& waiting) {
  // An existing lock is kept, so repeated Lock calls under a hold neither reopen nor wait.
  if (lock_fd_ >= 0) return;
  if (folder_.empty()) throw JournalError("No folder for the undo journal: neither XDG_STATE_HOME nor HOME is set");
  if (const int error = make_folders(folder_))
    throw JournalError("Cannot create the folder of the undo journal " + folder_ + ": " + error_text(error));
  const std::string lock_path = folder_ + "/" + lock_name;
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) throw JournalError("Cannot open " + lock_path + ": " + error_text(errno));
  // The non-blocking try comes first, so the waiting callback runs only when another process holds
  // the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK && waiting) waiting();
    int result;
    // The blocking flock is retried when a signal interrupts it.
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      const int error = errno;
      ::close(fd);
      throw JournalError("Cannot lock " + lock_path + ": " + error_text(error));
    }
  }
  lock_fd_ = fd;
}

void UndoJournal::Load(UndoStore& store) {
  // A logic_error is not a JournalError, so it passes through the keeper's handlers.
  if (lock_fd_ < 0) throw std::logic_error("the undo journal is read without its lock");
  std::optional<std::string> bytes;
  try {
    // When no bytes come back, both lists are adopted empty.
    bytes = xmldoc::read_config_file(from_utf8(path_));
  } catch (const xmldoc::XMLException& error) {
    throw JournalError("Cannot read the undo journal " + path_ + ": " + error.message());
  }
  UndoStore::CommandList undo, redo;
  if (bytes) {
    try {
      XMLDocument document;
      document.parse(*bytes);
      const XMLNode* root = document.root();
      while (root != nullptr && root->name() != L"UndoJournal") root = root->next_sibling();
      if (root == nullptr) Reader::damaged("no <UndoJournal> element");
      const std::wstring* format = root->attribute(L"format");
      if (format == nullptr || *format != format_version)
        Reader::damaged("format \"" + (format ? to_utf8(*format) : std::string()) + "\" is not known");
      // Both lists must parse before Adopt runs, so a damaged journal leaves the store's lists as
      // they were.
      undo = read_list(root, L"Undo");
      redo = read_list(root, L"Redo");
    } catch (const xmldoc::XMLException& error) {
      throw JournalError("The undo journal " + path_ + " is damaged: " + error.message() +
                         (error.context().empty() ? "" : " at \"" + error.context() + "\""));
    } catch (const std::invalid_argument& error) {
      throw JournalError("The undo journal " + path_ + " is damaged: " + error.what());
    }
  }
  store.Adopt(std::move(undo), std::move(redo));
  // Set only after a successful adoption, which is what Save checks.
  loaded_ = true;
}

void UndoJournal::Save(const UndoStore& store) {
  // Refuses to write a journal this process has not read, which would discard the runs other
  // processes recorded.
  if (!loaded_) throw std::logic_error("the undo journal is written without having been read");
  XMLDocument document;
  XMLNode* root = document.add_element(nullptr, L"UndoJournal");
  root->set_attribute(L"application", L"Corvasta");
  root->set_attribute(L"format", format_version);
  add_list(document, root, L"Undo", store.undo_list());
  add_list(document, root, L"Redo", store.redo_list());
  const std::string bytes = document.to_bytes();

  // The folder descriptor anchors both the stat of the existing journal and the replacement.
  const int folder_fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) throw JournalError("Cannot write the undo journal " + path_ + ": " + error_text(errno));
  FileDescriptor folder(folder_fd);
  // A new journal is the user's alone: it names their files.
  struct stat old {};
  // An existing journal passes its own mode and owner on to replace_file_contents.
  if (::fstatat(folder_fd, journal_name, &old, 0) != 0) {
    old.st_mode = 0600;
    old.st_uid = ::getuid();
    old.st_gid = ::getgid();
  }
  // A nonzero result is an errno value, reported through JournalError.
  if (const int error = replace_file_contents(folder_fd, journal_name, &old, bytes))
    throw JournalError("Cannot write the undo journal " + path_ + ": " + error_text(error));
}

}  // namespace corvasta
