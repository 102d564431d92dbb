#include "engine/preview_command.h"

#include <sys/stat.h>

#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "config/utf8_text.h"
#include "engine/file_interrupted.h"
#include "engine/log_report.h"
#include "engine/match_walk.h"
#include "engine/replace_command.h"
#include "files/exceptions.h"
#include "files/text_file_writer.h"
#include "files/text_loader.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

// The decoded text of the loaded file, read through its section.
class SectionText : public DiffText {
 public:
  explicit SectionText(text_loader& loader) : loader_(loader) {}
  std::int64_t length() const override { return loader_.decoded_length; }
  wchar_t at(std::int64_t position) const override { return loader_.m_mapDst.element(position); }

 private:
  text_loader& loader_;
};

// Holds a file's diff until the file is known to be good: a file that fails halfway shows
// only its error.
class HeldDiff : public DiffSink {
 public:
  void File(const std::wstring& path) override { path_ = path; }
  void Line(DiffLineKind kind, std::wstring_view text) override { lines_.emplace_back(kind, std::wstring(text)); }
  void PassOn(DiffSink& sink) const {
    if (lines_.empty()) return;
    sink.File(path_);
    for (const auto& [kind, text] : lines_) sink.Line(kind, text);
  }

 private:
  std::wstring path_;
  std::vector<std::pair<DiffLineKind, std::wstring>> lines_;
};

// Device and inode: a file reached again under another name (a symbolic link and its
// target) changes once, as in Replace All.
std::optional<std::pair<dev_t, ino_t>> identity(const std::wstring& path) {
  struct stat info {};
  if (::stat(to_utf8(path).c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

// Diffs one loaded file; returns the number of matches. The replacements are encoded
// (into nothing) so that one the encoding cannot represent fails the file. A cancel is
// asked after each match and at each view; an interrupted file shows nothing.
std::uint64_t preview_file(const std::wstring& path, text_loader& loader, MatchWalk& walk, TextFileWriter& encoder,
                           DiffSink& diffs, CommandContext& context) {
  const SearchSpec& spec = walk.spec();
  const bool literal = (spec.format_flags & rc::format_literal) != 0;
  if (!encoder.Open(L"/dev/null")) throw file_error(L"/dev/null", errno);
  SectionText text(loader);
  HeldDiff held;
  UnifiedDiff diff(text, path, held);
  std::uint64_t count = 0;
  try {
    count = walk.run(loader.m_mapDst, loader.decoded_length, context,
                     [&](const auto& match, std::int64_t start, std::int64_t end) {
                       std::wstring replacement;
                       if (literal)
                         replacement = spec.replacement;
                       else
                         match.format(std::back_inserter(replacement), spec.replacement, spec.format_flags,
                                      walk.expression().regex());
                       encoder.Put(replacement.data(), replacement.size());
                       diff.Replace(start, end, replacement);
                     });
    encoder.Close();
  } catch (...) {
    encoder.Abandon();
    throw;
  }
  diff.Finish();
  held.PassOn(diffs);
  return count;
}

}  // namespace

PreviewCommand::PreviewCommand(std::vector<std::wstring> paths, SearchSpec spec, DiffSink& diffs)
    : paths_(std::move(paths)), spec_(std::move(spec)), diffs_(diffs) {}

bool PreviewCommand::Execute(CommandContext& context) {
  LogSink& log = the_log();
  log.ShowLog();
  context.SetBusy(true);
  struct NotBusy {
    CommandContext& context;
    ~NotBusy() { context.SetBusy(false); }
  } not_busy{context};

  bool result = false;
  std::uint64_t modified = 0, changes = 0;
  text_loader loader;
  StopLoaderOnCancel(loader, context);
  if (std::optional<SearchExpression> prepared = PrepareSearch(spec_, loader, log)) {
    const SearchExpression& expression = *prepared;
    TextFileWriter encoder(spec_.encoding);
    MatchWalk walk(spec_, expression, fast_paths_);
    std::set<std::pair<dev_t, ino_t>> changed_files;
    for (std::size_t i = 0; i < paths_.size() && !context.CheckCancel(); ++i) {
      const std::wstring& path = paths_[i];
      try {
        const auto id = identity(path);
        if (id && changed_files.count(*id) != 0) continue;
        loader.load(path);
        const std::uint64_t count = preview_file(path, loader, walk, encoder, diffs_, context);
        loader.m_mapDst.close();
        if (count == 0) continue;
        if (id) changed_files.insert(*id);
        result = true;
        ++modified;
        changes += count;
      } catch (const FileInterrupted&) {
        WriteFileInterrupted(log, path);  // the run ends as a cancel does
        break;
      } catch (const errors::BaseException& error) {
        WriteFileFailure(log, path, error.message());
      } catch (const std::exception& error) {
        WriteFileFailure(log, path, from_utf8(error.what()));
      }
    }
  }
  if (context.CheckCancel()) log.Write(L"\nCommand interrupted!", log_warning, true);
  WriteRunTotals(log, paths_.size(), modified, changes);
  log.ScrollToEnd();
  return result;
}

}  // namespace corvasta
