/*
 * Writes and parses the line-based record of one run. begin writes the whole record under a ".new"
 * name, renames it into place and keeps a descriptor open for appending. listed, backup_made,
 * forgotten and ended each append lines through append, which keeps the first failure in error_
 * instead of throwing. read_lines reads the file whole and parses it line by line; every parse
 * error is thrown through damaged as std::invalid_argument, which read_readable turns into an
 * early stop. Text fields are escaped by add_text and unescaped by text_of.
 */
#include "engine/undo/run_record.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <map>
#include <utility>

#include "config/file_replace.h"
#include "config/utf8_text.h"
#include "files/absolute_path.h"

namespace corvasta {
namespace {

// begin writes its buffer out once it reaches 1 MiB (1 << 20 bytes), but only after P and K lines;
// the B lines are written by the final flush.
constexpr std::size_t flush_at = 1 << 20;

// Only backslash, tab and line break are escaped, so a tab can separate fields and a line break
// can end a line: a text holding a tab is written as backslash followed by "t".
void add_text(std::string& line, const std::wstring& text) {
  for (char c : to_utf8(text)) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      default: line += c;
    }
  }
}

// Decimal numbers separated by single spaces, for example {3, 42} gives "3 42"; numbers_of reads
// them back and checks their count.
void add_numbers(std::string& line, std::initializer_list<std::uint64_t> numbers) {
  bool first = true;
  for (std::uint64_t n : numbers) {
    if (!first) line += ' ';
    line += std::to_string(n);
    first = false;
  }
}

// Valid from any folder: another process reads the record.
void add_path(std::string& line, const std::wstring& path) { add_text(line, absolute_path(path)); }

[[noreturn]] void damaged(const std::string& what) { throw std::invalid_argument(what); }

std::wstring text_of(std::string_view field) {
  // Most texts are paths without an escape: decoded as they are.
  if (field.find('\\') == std::string_view::npos) return from_utf8(field);
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes += field[i];
      continue;
    }
    // A backslash as the field's last byte has no escape letter after it.
    if (++i == field.size()) damaged("a text ends in \\");
    switch (field[i]) {
      case '\\': bytes += '\\'; break;
      case 't': bytes += '\t'; break;
      case 'n': bytes += '\n'; break;
      default: damaged("a text holds an unknown escape");
    }
  }
  return from_utf8(bytes);
}

// Empty parts are kept: "a\t\tb" gives three parts, and an empty text gives one empty part, which
// number_of then refuses.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::uint64_t number_of(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole field must be digits: an empty field, "12a", a sign or a value beyond 64 bits is
  // refused.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    damaged("\"" + std::string(digits) + "\" is no number");
  return value;
}

std::vector<std::uint64_t> numbers_of(std::string_view field, std::size_t count) {
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : split(field, ' ')) numbers.push_back(number_of(part));
  // For example "1 2 3" where four numbers are expected throws "a line holds 3 numbers".
  if (numbers.size() != count) damaged("a line holds " + std::to_string(numbers.size()) + " numbers");
  return numbers;
}

// Writes a stamp that is absent as a default FileStamp. The written stamp has no device. The count
// is always written, so this writes six, seven or eight fields, while the reader also accepts
// five.
std::string backup_line(std::size_t index, const FileEntry& entry) {
  const FileStamp kept = entry.kept.value_or(FileStamp{});
  const FileStamp written = entry.written.value_or(FileStamp{});
  std::string line = "B " + std::to_string(index) + '\t';
  add_path(line, entry.target);
  line += '\t';
  add_path(line, entry.backup);
  line += '\t';
  add_numbers(line, {kept.device, kept.inode, kept.size, static_cast<std::uint64_t>(kept.modified_ns)});
  line += '\t';
  add_numbers(line, {written.inode, written.size, static_cast<std::uint64_t>(written.modified_ns)});
  line += '\t';
  add_numbers(line, {entry.replacements});
  // A backup read back from a record of before hashes were kept has none, and keeps its
  // line of five or six fields. The file's own encoding follows the hashes.
  if (entry.kept_content && entry.written_content) {
    line += '\t';
    add_numbers(line, {*entry.kept_content, *entry.written_content});
    if (!entry.encoding.empty()) {
      line += '\t';
      add_text(line, entry.encoding);
    }
  }
  return line + '\n';
}

}  // namespace

RunRecord::~RunRecord() { close(); }

void RunRecord::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Resets the kept error first, so a failed earlier record does not block a fresh one.
void RunRecord::begin(const std::vector<FileEntry>& files, const KeptMatches& kept_matches) {
  close();
  error_ = 0;
  changed_ = true;
  // Written whole under another name first, so that a record is never seen half begun.
  const std::string fresh = path_ + ".new";
  // Mode 0600: only the owner can read or write the record.
  FileDescriptor out(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    error_ = errno;
    return;
  }
  std::string buffer;
  const auto flush = [&] {
    // Only the first error is kept; later flushes still run and clear the buffer.
    if (!write_all(out.get(), buffer) && error_ == 0) error_ = errno;
    buffer.clear();
  };
  for (const FileEntry& entry : files) {
    buffer += "P ";
    add_path(buffer, entry.path);
    buffer += '\n';
    if (buffer.size() >= flush_at) flush();
  }
  for (const auto& [index, starts] : kept_matches) {
    // An empty list would write "K n" with an empty second field, which the reader refuses as no
    // number.
    if (starts.empty()) continue;
    buffer += "K " + std::to_string(index) + '\t';
    for (std::size_t i = 0; i < starts.size(); ++i) buffer += (i == 0 ? "" : " ") + std::to_string(starts[i]);
    buffer += '\n';
    if (buffer.size() >= flush_at) flush();
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!files[i].backup.empty()) buffer += backup_line(i, files[i]);
  flush();
  // Replaces any older record in one step, and only when every write succeeded.
  if (error_ == 0 && ::rename(fresh.c_str(), path_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    ::unlink(fresh.c_str());
    return;
  }
  // O_APPEND makes every later line land after the lines begin wrote.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) error_ = errno;
}

void RunRecord::append(const std::string& line) {
  changed_ = true;
  // Opens lazily when begin was not called in this process. Once an error is kept while closed, no
  // reopen is tried; a write error on an open descriptor still lets later writes be tried.
  if (fd_ < 0 && error_ == 0) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  if (fd_ >= 0 && !write_all(fd_, line) && error_ == 0) error_ = errno;
}

void RunRecord::listed(const std::vector<std::wstring>& names) {
  std::string lines;
  for (const std::wstring& name : names) {
    lines += "L ";
    add_path(lines, name);
    lines += '\n';
  }
  // No names means nothing is appended, so changed_ stays as it was.
  if (!lines.empty()) append(lines);
}

void RunRecord::backup_made(std::size_t index, const FileEntry& entry) { append(backup_line(index, entry)); }


void RunRecord::forgotten(std::size_t index) { append("F " + std::to_string(index) + '\n'); }

void RunRecord::ended() { append("E\n"); }

RunRecord::Contents RunRecord::read_lines(bool stop_at_damage) const {
  Contents contents;
  // Read whole, then taken line by line in place: a run of many thousands of files has a
  // record of as many lines, read each time its files are needed.
  std::string bytes;
  {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // A missing record is not an error: the result is empty with found left false.
      if (errno == ENOENT) return contents;
      throw std::runtime_error("Cannot read " + path_ + ": " + std::strerror(errno));
    }
    contents.found = true;
    struct stat status {};
    // Reserving the file's size avoids growing the buffer while reading.
    if (::fstat(fd, &status) == 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal is retried.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("Cannot read " + path_ + ": " + std::strerror(error));
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }
  const auto index_of = [&contents](std::string_view digits) {
    const std::uint64_t n = number_of(digits);
    // Only files whose P line came earlier can be named, so B, F and K lines must follow the P
    // line of their file.
    if (n >= contents.files.size()) damaged("a line names file " + std::string(digits) + ", which the run has not");
    return static_cast<std::size_t>(n);
  };
  const auto take = [&](std::string_view line) {
    // A line is one letter, then a space and the rest; "E" alone is accepted, with an empty rest.
    if (line.size() < 1 || (line.size() > 1 && line[1] != ' ')) damaged("a line is not understood");
    const std::string_view rest = line.size() > 2 ? line.substr(2) : std::string_view();
    switch (line[0]) {
      case 'P': contents.files.emplace_back().path = text_of(rest); break;
      case 'L': contents.listed.push_back(text_of(rest)); break;
      case 'F': {
        forget_backup_of(contents.files[index_of(rest)]);
        break;
      }
      case 'B': {
        const std::vector<std::string_view> fields = split(rest, '\t');
        // The replacements' count came later (a record from before has five fields), the
        // hashes after it (six fields before), and the file's own encoding last.
        if (fields.size() < 5 || fields.size() > 8)
          damaged("a backup line holds " + std::to_string(fields.size()) + " fields");
        // A second B line for the same file overwrites the fields the earlier one set.
        FileEntry& entry = contents.files[index_of(fields[0])];
        entry.target = text_of(fields[1]);
        entry.backup = text_of(fields[2]);
        const auto kept = numbers_of(fields[3], 4);
        const auto written = numbers_of(fields[4], 3);
        entry.kept = FileStamp{.device = kept[0], .inode = kept[1], .size = kept[2],
                               .modified_ns = static_cast<std::int64_t>(kept[3])};
        entry.written = FileStamp{.inode = written[0], .size = written[1],
                                  .modified_ns = static_cast<std::int64_t>(written[2])};
        // A five-field line from before counts were kept gets 0 replacements.
        entry.replacements = fields.size() >= 6 ? numbers_of(fields[5], 1)[0] : 0;
        // Cleared so that a B line without hashes does not inherit the hashes of an earlier B line
        // for the same file.
        entry.kept_content.reset();
        entry.written_content.reset();
        if (fields.size() >= 7) {
          const auto hashes = numbers_of(fields[6], 2);
          entry.kept_content = hashes[0];
          entry.written_content = hashes[1];
        }
        entry.encoding = fields.size() == 8 ? text_of(fields[7]) : std::wstring();
        break;
      }
      case 'K': {
        const std::vector<std::string_view> fields = split(rest, '\t');
        if (fields.size() != 2) damaged("a line of kept matches holds " + std::to_string(fields.size()) + " fields");
        std::vector<std::int64_t>& starts = contents.kept_matches[index_of(fields[0])];
        for (std::string_view part : split(fields[1], ' ')) starts.push_back(static_cast<std::int64_t>(number_of(part)));
        break;
      }
      // The end is not required to be the last line: F lines may be appended after it.
      case 'E': contents.ended = true; break;  // forgotten backups may follow
      default: damaged("a line is not understood");
    }
  };
  // One entry for each "P" line, made in place.
  std::size_t searched = bytes.starts_with("P ") ? 1 : 0;
  for (std::size_t at = bytes.find("\nP "); at != std::string::npos; at = bytes.find("\nP ", at + 1)) ++searched;
  contents.files.reserve(searched);
  contents.listed.reserve(searched);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    try {
      // A last line without its line break was cut in the middle of its write.
      if (end == std::string::npos) damaged("its last line is cut short");
      take(std::string_view(bytes).substr(at, end - at));
    } catch (const std::invalid_argument&) {
      // Only parse errors are caught here: with stop_at_damage, the lines before the first bad one
      // are returned. Read errors always propagate.
      if (stop_at_damage) return contents;
      throw;
    }
    at = end + 1;
  }
  return contents;
}

RunRecord::Contents RunRecord::read() const { return read_lines(false); }

RunRecord::Contents RunRecord::read_whole() const {
  Contents contents = read();
  // Both checks throw the same exception type as a parse error, so callers see a single kind of
  // damage.
  if (!contents.found) damaged("it is missing");
  if (!contents.ended) damaged("it is cut short: the run's end is not in it");
  return contents;
}

RunRecord::Contents RunRecord::read_readable() const { return read_lines(true); }

// Errors of both unlinks are ignored: a missing file or a missing ".new" file is fine.
void RunRecord::remove() {
  close();
  ::unlink(path_.c_str());
  ::unlink((path_ + ".new").c_str());
}

// The one parser of records reads them: a record that read() refuses holds no name either.
std::vector<std::wstring> RunRecord::backup_names() const {
  std::vector<std::wstring> names;
  // Uses read(), so a damaged record throws instead of giving a partial list of names.
  for (FileEntry& entry : read().files)
    if (!entry.backup.empty()) names.push_back(std::move(entry.backup));
  return names;
}

}  // namespace corvasta
