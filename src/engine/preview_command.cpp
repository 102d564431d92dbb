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
#include "engine/run_state.h"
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

// Goes through one loaded file's matches; returns how many there are. The diff goes to
// diffs and the matches to matches, where given. The replacements are encoded (into
// nothing) so that one the encoding cannot represent fails the file. A cancel is asked
// after each match and at each view; an interrupted file shows nothing.
std::uint64_t preview_file(const std::wstring& path, text_loader& loader, MatchWalk& walk, TextFileWriter& encoder,
                           DiffSink* diffs, std::vector<MatchSpan>* matches, CommandContext& context) {
  const SearchSpec& spec = walk.spec();
  const bool literal = (spec.format_flags & rc::format_literal) != 0;
  if (!encoder.Open(L"/dev/null")) throw file_error(L"/dev/null", errno);
  SectionText text(loader);
  HeldDiff held;
  std::optional<UnifiedDiff> diff;
  if (diffs != nullptr) diff.emplace(text, path, held);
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
                       if (diff) diff->Replace(start, end, replacement);
                       if (matches != nullptr) matches->push_back(MatchSpan{start, end});
                     });
    encoder.Close();
  } catch (...) {
    encoder.Abandon();
    throw;
  }
  if (diff) {
    diff->Finish();
    held.PassOn(*diffs);
  }
  return count;
}

}  // namespace

PreviewCommand::PreviewCommand(std::vector<std::wstring> paths, SearchSpec spec, DiffSink& diffs)
    : paths_(std::move(paths)), spec_(std::move(spec)), diffs_(&diffs) {}

PreviewCommand::PreviewCommand(std::vector<std::wstring> paths, SearchSpec spec, MatchSink& matches)
    : paths_(std::move(paths)), spec_(std::move(spec)), matches_(&matches) {}

bool PreviewCommand::Execute(CommandContext& context) {
  LogSink& log = the_log();
  if (matches_ == nullptr) log.ShowLog();
  const auto fail = [&](const std::wstring& path, const std::wstring& message) {
    if (matches_ != nullptr)
      matches_->FileFailed(path, message);
    else
      WriteFileFailure(log, path, message);
  };

  bool result = false;
  std::uint64_t modified = 0, changes = 0;
  {
    RunState run(context, static_cast<std::int32_t>(paths_.size()));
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
          loader.open_source(path);
          const FileStamp read = loader.source_opened().stamp;
          loader.decode();
          std::vector<MatchSpan> matches;
          const std::uint64_t count =
              preview_file(path, loader, walk, encoder, diffs_, matches_ ? &matches : nullptr, context);
          loader.m_mapDst.close();
          progress_set_pos(static_cast<std::int32_t>(i + 1));
          if (count == 0) continue;
          if (id) changed_files.insert(*id);
          if (matches_ != nullptr) matches_->FileMatched(path, read, std::move(matches));
          result = true;
          ++modified;
          changes += count;
        } catch (const FileInterrupted&) {
          if (matches_ == nullptr) WriteFileInterrupted(log, path);  // the run ends as a cancel does
          break;
        } catch (const errors::BaseException& error) {
          fail(path, error.message());
        } catch (const std::exception& error) {
          fail(path, from_utf8(error.what()));
        }
      }
    }
    run.hide_progress();
    if (matches_ != nullptr) return result;
    if (context.CheckCancel()) log.Write(L"\nCommand interrupted!", log_warning, true);
    WriteRunTotals(log, paths_.size(), modified, changes);
  }
  log.ScrollToEnd();
  return result;
}

}  // namespace corvasta
