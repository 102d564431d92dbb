#include "engine/dry_run/preview_command.h"

#include <optional>
#include <utility>

#include "config/utf8_text.h"
#include "engine/run/file_search.h"
#include "engine/run/log_report.h"
#include "engine/run/run_state.h"
#include "files/exceptions.h"
#include "files/text_file_writer.h"
#include "files/text_loader.h"

namespace corvasta {
namespace {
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

// What the dry run makes of a file's changes: each replacement is encoded into nothing, so
// that one the encoding cannot hold fails the file as it would fail Replace All, and is
// told to the diff and the match list, where given.
class DryRunChanges : public ChangeSink {
 public:
  DryRunChanges(TextFileWriter& encoder, UnifiedDiff* diff, std::vector<MatchSpan>* matches)
      : encoder_(encoder), diff_(diff), matches_(matches) {}
  void Unchanged(wide_mapfile&, std::int64_t, std::int64_t) override {}
  void Changed(std::int64_t start, std::int64_t end, std::wstring_view replacement) override {
    encoder_.Put(replacement.data(), replacement.size());
    if (diff_ != nullptr) diff_->Replace(start, end, replacement);
    if (matches_ != nullptr) matches_->push_back(MatchSpan{start, end});
  }

 private:
  TextFileWriter& encoder_;
  UnifiedDiff* diff_;
  std::vector<MatchSpan>* matches_;
};

// Replaces the matches of the decoded file into nothing; returns how many there are. The
// diff goes to diffs and the matches to matches, where given. An interrupted file shows
// nothing.
std::uint64_t preview_file(const std::wstring& path, FileSearch& search, DiffSink* diffs,
                           std::vector<MatchSpan>* matches) {
  TextFileWriter& encoder = search.writer();
  if (!encoder.Open(L"/dev/null")) throw file_error(L"/dev/null", errno);
  encoder.UseForm(search.loader().form);
  SectionText text(search.loader());
  HeldDiff held;
  std::optional<UnifiedDiff> diff;
  if (diffs != nullptr) diff.emplace(text, path, held);
  DryRunChanges changes(encoder, diff ? &*diff : nullptr, matches);
  std::uint64_t count = 0;
  try {
    count = search.replace(changes);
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
  std::uint64_t modified = 0, changes = 0, binary = 0;
  {
    RunState run(context, static_cast<std::int32_t>(paths_.size()));
    FileSearch search(spec_, context, {.fast_paths = fast_paths_});
    if (search.prepare(log)) {
      for (std::size_t i = 0; i < paths_.size() && !context.CheckCancel(); ++i) {
        const std::wstring& path = paths_[i];
        std::uint64_t count = 0;
        FileStamp read;
        std::vector<MatchSpan> matches;
        std::wstring encoding;
        const FileStepEnd end = FileSearch::attempt([&] {
          search.open(path);
          read = search.opened().stamp;
          const FileSearch::Next next = search.next();
          if (next == FileSearch::Next::binary) {
            ++binary;
            if (matches_ == nullptr) WriteBinaryFile(log, path);
          }
          if (next == FileSearch::Next::search) {
            encoding = search.shown_file_encoding();
            search.decode();
            count = preview_file(path, search, diffs_, matches_ ? &matches : nullptr);
          }
          if (count > 0) search.changed().add(search.opened());
          search.close();
        });
        if (end.kind == FileStepEnd::Kind::interrupted) {
          if (matches_ == nullptr) WriteFileInterrupted(log, path);  // the run ends as a cancel does
          break;
        }
        if (end.kind == FileStepEnd::Kind::failed) {
          search.close();
          fail(path, end.message);
          continue;
        }
        progress_set_pos(static_cast<std::int32_t>(i + 1));
        if (count == 0) continue;
        if (matches_ != nullptr) matches_->FileMatched(path, read, std::move(matches), encoding);
        result = true;
        ++modified;
        changes += count;
      }
    }
    run.hide_progress();
    if (matches_ != nullptr) return result;
    if (context.CheckCancel()) log.Write(L"\nCommand interrupted!", log_warning, true);
    WriteRunTotals(log, paths_.size() - binary, modified, changes);
  }
  log.ScrollToEnd();
  return result;
}

}  // namespace corvasta
