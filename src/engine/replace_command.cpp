#include "engine/replace_command.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "config/app_settings.h"
#include "config/file_replace.h"
#include "engine/backup_listing.h"
#include "engine/file_metadata.h"
#include "engine/file_interrupted.h"
#include "engine/file_swap.h"
#include "engine/format_validation.h"
#include "engine/log_report.h"
#include "engine/required_bytes.h"
#include "engine/temporary_files.h"
#include "engine/text_file_writer.h"
#include "files/exceptions.h"
#include "files/file_attributes.h"
#include "files/text_loader.h"
#include "config/utf8_text.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

std::int64_t position_of(const mapfile_iterator<wchar_t>& it, const wchar_t*) { return it.position(); }
std::int64_t position_of(const wchar_t* it, const wchar_t* base) { return it - base; }

// Lets the regular-expression library format a replacement straight into the writer.
class WriterOutput {
 public:
  using iterator_category = std::output_iterator_tag;
  using value_type = void;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = void;

  explicit WriterOutput(TextFileWriter& writer) : writer_(&writer) {}
  WriterOutput& operator=(wchar_t unit) {
    writer_->Put(unit);
    return *this;
  }
  WriterOutput& operator*() { return *this; }
  WriterOutput& operator++() { return *this; }
  WriterOutput& operator++(int) { return *this; }

 private:
  TextFileWriter* writer_;
};

// Copies the decoded text from position from to position to, a view at a time.
void copy_text(wide_mapfile& text, std::int64_t from, std::int64_t to, TextFileWriter& writer) {
  while (from < to) {
    text.element(from);  // maps the view holding from (throws when it cannot)
    const std::int64_t chunk_end = std::min(to, text.view_end());
    writer.Put(text.view_data() + (from - text.view_begin()), static_cast<std::size_t>(chunk_end - from));
    from = chunk_end;
  }
}

// Writes the text with every match replaced into the writer; returns the number of matches.
// Before the first match nothing is written: a file without one is never copied. The cancel
// is asked after each match, which costs nothing next to finding one (and at each view).
template <typename It>
std::uint64_t write_replaced(It begin, It end, const wchar_t* base, const SearchSpec& spec,
                             const SearchExpression& expression, wide_mapfile& text, TextFileWriter& writer,
                             CommandContext& context) {
  using MatchIterator = boost::regex_iterator<It, wchar_t, Regex::traits_type>;
  const bool literal = (spec.format_flags & rc::format_literal) != 0;
  std::uint64_t count = 0;
  std::int64_t written_to = 0;
  for (MatchIterator it(begin, end, expression.regex(), spec.match_flags), last; it != last; ++it) {
    ThrowIfCancelRequested(context);
    const auto& match = *it;
    copy_text(text, written_to, position_of(match[0].first, base), writer);
    if (literal)
      writer.Put(spec.replacement.data(), spec.replacement.size());
    else
      match.format(WriterOutput(writer), spec.replacement, spec.format_flags, expression.regex());
    written_to = position_of(match[0].second, base);
    ++count;
  }
  if (count > 0) copy_text(text, written_to, position_of(end, base), writer);
  return count;
}

// A text that one view holds whole is searched through plain pointers, which the
// expression engine walks faster than the mapped-file iterator.
std::uint64_t write_replaced(text_loader& loader, const SearchSpec& spec, const SearchExpression& expression,
                             bool fast_paths, TextFileWriter& writer, CommandContext& context) {
  wide_mapfile& text = loader.m_mapDst;
  const std::int64_t length = loader.decoded_length;
  if (length > 0 && text.view_begin() == 0 && text.view_end() >= length && text.view_data() != nullptr) {
    const wchar_t* base = text.view_data();
    if (fast_paths && !expression.required_ignores_case() &&
        !ContainsText(base, static_cast<std::size_t>(length), expression.required_text()))
      return 0;
    return write_replaced(base, base + length, base, spec, expression, text, writer, context);
  }
  return write_replaced(loader.begin(), loader.end(), nullptr, spec, expression, text, writer, context);
}

// The temporary file of the file in progress: deleted if the file fails.
struct TempGuard {
  TemporaryFiles& temps;
  TextFileWriter& writer;
  bool armed = true;
  ~TempGuard() {
    if (!armed) return;
    writer.Abandon();
    temps.discard();
  }
};

// The files a run has replaced, by device and inode. A file reached again under another
// name (a symbolic link and its target) must not be replaced twice: its second backup
// would be put back over the first by Undo, and the original would be lost.
class ReplacedFiles {
 public:
  bool contains(const mapfile_platform::opened_file& file) const {
    return files_.count(Identity{file.device, file.inode}) != 0;
  }
  // Records the file now at path (the new version, whichever name reaches it).
  void add(const std::wstring& path) {
    struct stat info {};
    if (::stat(to_utf8(path).c_str(), &info) == 0) files_.insert(Identity{info.st_dev, info.st_ino});
  }

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  std::set<Identity> files_;
};

void report_unchanged(LogSink& log, const std::wstring& path) {
  if ((settings().flags & option_bit::quiet_unchanged) == 0)
    log.Write(path + L": 0 replacements made", log_normal, true);
}

// Busy state and progress bar of a run, undone however the run ends.
struct RunState {
  explicit RunState(CommandContext& context, std::int32_t files) : context(context) {
    context.SetBusy(true);
    progress_show(true);
    progress_set_range(0, files);
  }
  ~RunState() {
    if (progress_shown) progress_show(false);
    if (busy) context.SetBusy(false);
  }
  void hide_progress() {
    progress_show(false);
    progress_shown = false;
  }
  CommandContext& context;
  bool busy = true;
  bool progress_shown = true;
};

struct FileResult {
  std::uint64_t changes = 0;
  bool stop = false;  // no temporary file could be made: no later file is processed
};

// What a run shares between its files.
struct RunFiles {
  text_loader& loader;
  TextFileWriter& writer;
  TemporaryFiles& temps;
  const ReplacedFiles& replaced;
  const RequiredBytes* prefilter;  // null when the fast paths are off
  CommandContext& context;
  BackupListing& listing;
  const std::function<std::vector<std::wstring>()>& upcoming;  // backup names the next files would get
};

void report_lost_attributes(LogSink& log, const std::wstring& path, const std::vector<LostAttribute>& lost) {
  for (const LostAttribute& attribute : lost)
    log.Write(path + L": the extended attribute " + from_utf8(attribute.name) + L" could not be kept: " +
                  system_message(attribute.error),
              log_warning, true);
}

FileResult replace_in_file(FileEntry& entry, const SearchSpec& spec, const SearchExpression& expression,
                           RunFiles& run) {
  LogSink& log = the_log();
  text_loader& loader = run.loader;
  TextFileWriter& writer = run.writer;
  TemporaryFiles& temps = run.temps;
  loader.open_source(entry.path);
  if (run.replaced.contains(loader.source_opened())) {
    loader.close_source();  // replaced already under another name
    report_unchanged(log, entry.path);
    return {0, false};
  }
  // A file whose bytes prove that it holds no match is not decoded.
  const bool ruled_out =
      run.prefilter != nullptr && loader.source_read_whole() && run.prefilter->rules_out(loader.source_bytes());
  if (ruled_out)
    loader.close_source();
  else
    loader.decode();
  entry.target = loader.source_opened().through_link ? resolve_target(entry.path) : entry.path;

  TempFile& temp = temps.get(folder_of(entry.target));
  if (temp.fd < 0) {
    log.Write(file_error(temp.folder, temp.error).message(), log_error, true);
    return {0, true};
  }
  if (ruled_out) {
    temps.kept_for(entry.path);
    report_unchanged(log, entry.path);
    return {0, false};
  }
  TempGuard guard{temps, writer};
  const int writer_fd = ::fcntl(temp.fd, F_DUPFD_CLOEXEC, 0);
  if (writer_fd < 0) throw file_error(temp.shown_name(), errno);
  writer.Attach(writer_fd, temp.shown_name());
  writer.UseForm(loader.form);

  const std::uint64_t count = write_replaced(loader, spec, expression, run.prefilter != nullptr, writer, run.context);
  loader.m_mapDst.close();
  loader.close_source();

  if (count == 0) {
    writer.Abandon();     // nothing was written
    guard.armed = false;  // the temporary file serves the next file of the folder
    temps.kept_for(entry.path);
    report_unchanged(log, entry.path);
    return {0, false};
  }

  // The new file takes on the old one's owner, attributes and permissions, and is complete
  // on the disk before it replaces the original. Without the old permissions it would not
  // be the same file to its users: that is a failure of the file.
  FileDescriptor original(::open(to_utf8(entry.target).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (original.get() < 0) throw file_error(entry.path, errno);
  std::vector<LostAttribute> lost;
  if (const int error = copy_metadata(original.get(), temp.fd, lost)) throw file_error(entry.path, error);
  writer.Close(true);

  entry.backup = MakeBackupName(entry.target, ReplaceCommand::backup_in_use);
  run.listing.before_swap(entry.backup, run.upcoming);
  if (const auto failure = swap_in(temp, entry.target, entry.backup)) {
    entry.backup.clear();
    throw file_error(failure->name, failure->error);
  }
  run.listing.swapped(entry.backup);
  guard.armed = false;
  temps.consumed();
  entry.written = stamp_of(entry.target);
  log.Write(entry.path + L": " + std::to_wstring(count) + L" replacements made", log_normal, true);
  report_lost_attributes(log, entry.path, lost);
  return {count, false};
}

// The commands alive now, which own the backups recorded in them. Never destroyed: the
// process-wide undo store destroys its commands at exit, after other statics may be gone.
std::set<const ReplaceCommand*>& live_commands() {
  static auto* commands = new std::set<const ReplaceCommand*>;
  return *commands;
}

}  // namespace

ReplaceCommand::ReplaceCommand(const std::vector<std::wstring>& paths, SearchSpec spec) : spec_(std::move(spec)) {
  files_.reserve(paths.size());
  for (const std::wstring& path : paths) files_.push_back(FileEntry{path, {}, {}, {}});
  live_commands().insert(this);
}

ReplaceCommand::~ReplaceCommand() { live_commands().erase(this); }

bool ReplaceCommand::backup_in_use(const std::wstring& backup) {
  for (const ReplaceCommand* command : live_commands())
    for (const FileEntry& entry : command->files_)
      if (entry.backup == backup) return true;
  return false;
}

std::vector<std::wstring> ReplaceCommand::upcoming_backup_names(std::size_t index) const {
  std::vector<std::wstring> names;
  const std::wstring folder = folder_of(files_[index].path);
  for (std::size_t i = index + 1; i < files_.size() && names.size() < upcoming_names_listed; ++i) {
    if (folder_of(files_[i].path) != folder) break;
    if (auto name = first_free_backup_name(files_[i].path)) names.push_back(std::move(*name));
  }
  return names;
}

ReplaceCommand::ReplaceCommand(std::vector<FileEntry> files, SearchSpec spec, std::time_t last_run,
                               std::uint32_t files_changed)
    : files_(std::move(files)), spec_(std::move(spec)), last_run_(last_run), files_changed_(files_changed) {
  live_commands().insert(this);
}

std::optional<SearchExpression> PrepareSearch(const SearchSpec& spec, text_loader& loader, LogSink& log) {
  try {
    converter::open_or_throw(loader.converter, spec.encoding);
  } catch (const converter::conversion_error& error) {
    log.Write(error.message(), log_error, true);
    return std::nullopt;
  }
  return CompileSearch(spec);
}

SearchExpression CompileSearch(const SearchSpec& spec) {
  SearchExpression expression;
  expression.Build(spec.pattern, spec.whole_words, spec.syntax_options);  // regex_error propagates
  if (const auto problem = validate_format(spec.replacement, spec.format_flags))
    throw std::invalid_argument(to_utf8(problem->text));  // the formatter would overflow the stack
  return expression;
}

bool ReplaceCommand::Execute(CommandContext& context) {
  LogSink& log = the_log();
  log.ShowLog();
  log.Write(L"=== BEGIN REPLACE COMMAND ===", log_normal, true);
  WriteCommandHeader(log, spec_);

  last_run_ = std::time(nullptr);
  bool result = false;
  std::uint64_t modified = 0, changes = 0;
  {
    RunState run(context, static_cast<std::int32_t>(files_.size()));
    text_loader loader;
    loader.decode_on_demand = fast_paths_;
    StopLoaderOnCancel(loader, context);
    if (std::optional<SearchExpression> prepared = PrepareSearch(spec_, loader, log)) {
      const SearchExpression& expression = *prepared;
      TextFileWriter writer(spec_.encoding);  // one writer serves every file, like the loader
      ReplacedFiles replaced;
      TemporaryFiles temps;
      const RequiredBytes prefilter(expression.required_text(), expression.required_ignores_case(),
                                    expression.regex(), loader.converter);
      BackupListing listing;
      std::size_t i = 0;
      const std::function<std::vector<std::wstring>()> upcoming = [&] { return upcoming_backup_names(i); };
      RunFiles run_files{loader,  writer,  temps,   replaced, fast_paths_ ? &prefilter : nullptr,
                         context, listing, upcoming};
      for (i = 0; i < files_.size() && !context.CheckCancel(); ++i) {
        FileEntry& entry = files_[i];
        try {
          const FileResult file = replace_in_file(entry, spec_, expression, run_files);
          if (file.stop) break;
          if (file.changes > 0) {
            replaced.add(entry.path);
            result = true;
            ++modified;
            changes += file.changes;
          }
          progress_set_pos(static_cast<std::int32_t>(i + 1));
        } catch (const FileInterrupted&) {
          // Its temporary file is gone and the file is as it was; the run ends as a cancel.
          WriteFileInterrupted(log, entry.path);
          break;
        } catch (const errors::BaseException& error) {
          WriteFileFailure(log, entry.path, error.message());
        } catch (const std::exception& error) {
          WriteFileFailure(log, entry.path, from_utf8(error.what()));
        }
      }
      temps.release();
      listing.finish();
    }
    run.hide_progress();
    if (context.CheckCancel()) log.Write(L"\nCommand interrupted!", log_warning, true);
    WriteRunTotals(log, files_.size(), modified, changes);
    run.busy = false;
    context.SetBusy(false);
  }
  files_changed_ = static_cast<std::uint32_t>(modified);
  log.Write(L"=== END REPLACE COMMAND ===", log_normal, true);
  log.ScrollToEnd();
  return result;
}

void ReplaceCommand::Undo(CommandContext& context) {
  if (context.IsBusy()) return;  // never inside another command
  LogSink& log = the_log();
  log.ShowLog();
  log.Write(L"=== BEGIN UNDO COMMAND ===", log_normal, true);
  WriteCommandHeader(log, spec_);
  context.SetBusy(true);
  std::uint32_t restored = 0;
  std::vector<std::wstring> restored_backups;
  left_files_ = false;
  for (FileEntry& entry : files_) {
    if (context.CheckCancel()) break;
    if (entry.backup.empty()) continue;
    if (keep_changed_files_ && (!entry.written || stamp_of(entry.target) != entry.written)) {
      log.Write(entry.path + L": changed since the Replace All, not restored; the backup stays: \"" + entry.backup +
                    L"\"",
                log_error, true);
      left_files_ = true;
      continue;
    }
    // One rename puts the old version back and discards the current content.
    if (rename_file(entry.backup, entry.target) == 0) {
      restored_backups.push_back(entry.backup);
      log.Write(entry.path + L": restored", log_normal, true);
      ++restored;
    } else {
      log.Write(L"Failed to rename \"" + entry.backup + L"\" to \"" + entry.path + L"\"", log_error, true);
    }
    entry.backup.clear();
    entry.written.reset();
  }
  unhide_files(restored_backups);
  if (context.CheckCancel()) log.Write(L"Undo interrupted", log_warning, true);
  log.Write(L"Total files restored: " + std::to_wstring(restored), log_normal, true);
  context.SetBusy(false);
  log.Write(L"=== END UNDO COMMAND ===", log_normal, true);
  log.ScrollToEnd();
}

std::uint32_t ReplaceCommand::DeleteBackups(CommandContext& context, bool log_each) {
  std::uint32_t deleted = 0;
  std::vector<std::wstring> deleted_backups;
  for (FileEntry& entry : files_) {
    if (context.CheckCancel()) break;
    if (entry.backup.empty()) continue;
    if (log_each) the_log().Write(entry.backup + L": ", log_normal, false);
    if (const int error = delete_file(entry.backup)) {
      if (log_each) the_log().Write(system_message(error), log_error, true);
    } else {
      deleted_backups.push_back(entry.backup);
      if (log_each) the_log().Write(L"Deleted", log_normal, true);
      ++deleted;
    }
    entry.backup.clear();
    entry.written.reset();
  }
  unhide_files(deleted_backups);
  return deleted;
}

}  // namespace corvasta
