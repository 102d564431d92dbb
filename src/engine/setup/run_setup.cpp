/*
 * Turns a RunDescription into what the engine runs: checked search settings, a gathered file set,
 * and Replace All or preview commands over it. check() runs the search, replacement and filter
 * checks in that order and stops at the first problem. search_spec() derives the search settings
 * from the mode bits and option flags. gather() creates the file_set that run_spec() later reads
 * for the root folder, filters and subfolder choice, so commands made before gather() get no paths
 * and no filter settings.
 */
#include "engine/setup/run_setup.h"

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/setup/filter_validation.h"
#include "engine/search/format_validation.h"
#include "engine/dry_run/preview_command.h"
#include "engine/undo/replace_command.h"
#include "engine/search/search_expression.h"
#include "files/encoding_detection.h"
#include "files/encodings.h"

namespace corvasta {
namespace {

bool has_mode(const RunDescription& run, std::uint32_t bit) { return (run.modes & bit) != 0; }

std::wstring converter_name(const std::wstring& shown) {
  // An empty shown name stands for the first encoding whose name starts with the locale's encoding
  // text, and that name is then resolved like a chosen one.
  return resolve_encoding_name(shown.empty() ? first_encoding_starting_with(locale_encoding_text()) : shown);
}

}  // namespace

RunSetup::RunSetup(RunDescription run) : run_(std::move(run)) {}
RunSetup::~RunSetup() = default;

std::optional<RunProblem> RunSetup::check() const {
  if (auto problem = check_search()) return problem;
  if (auto problem = check_replacement()) return problem;
  return check_filters();
}

std::optional<RunProblem> RunSetup::check_search() const {
  // A plain-text search, or an empty one, has no expression that could fail to compile, so only
  // regex mode is checked here.
  if (!has_mode(run_, mode_bit::regex) || run_.search.empty()) return std::nullopt;
  try {
    SearchExpression check;
    check.Build(run_.search, false, MakeSyntaxOptions(true, false, run_.option_flags));
  } catch (const boost::regex_error& error) {
    // The position boost reports in the expression is passed on so a front end can place the caret
    // at the fault.
    return RunProblem{RunField::search, L"Please correct the regular expression", from_utf8(error.what()),
                      error.position()};
  }
  return std::nullopt;
}

// A replacement nested deeper than the formatter can take is refused before it runs.
std::optional<RunProblem> RunSetup::check_replacement() const {
  // The flags come from search_spec(), so the literal_replacement mode and the option flags decide
  // how the text is read, as they will in the run.
  const std::optional<FormatProblem> problem = validate_format(run_.replacement, search_spec().format_flags);
  if (!problem) return std::nullopt;
  return RunProblem{RunField::replacement, problem->title, problem->text, problem->position};
}

std::optional<RunProblem> RunSetup::check_filters() const {
  // Each filter text is paired with its field so the problem points at the right box; the include
  // filter is checked first.
  const std::pair<const std::wstring*, RunField> filters[] = {{&run_.include_filter, RunField::include_filter},
                                                              {&run_.exclude_filter, RunField::exclude_filter}};
  for (const auto& [text, field] : filters) {
    if (std::optional<FilterProblem> problem = validate_filter(*text, run_.option_flags))
      return RunProblem{field, problem->title, problem->text, problem->position};
  }
  return std::nullopt;
}

SearchSpec RunSetup::search_spec() const {
  SearchSpec spec;
  spec.pattern = run_.search;
  spec.replacement = run_.replacement;
  spec.encoding = converter_name(run_.encoding);
  // A fallback is set only when the encoding resolves to automatic detection; an empty fallback
  // becomes default_fallback_encoding.
  if (is_automatic_encoding(spec.encoding))
    spec.fallback_encoding =
        resolve_encoding_name(run_.fallback_encoding.empty() ? default_fallback_encoding : run_.fallback_encoding);
  spec.syntax_options =
      MakeSyntaxOptions(has_mode(run_, mode_bit::regex), has_mode(run_, mode_bit::match_case), run_.option_flags);
  spec.match_flags =
      MakeMatchFlags(has_mode(run_, mode_bit::dot_matches_null), has_mode(run_, mode_bit::dot_matches_newline));
  spec.format_flags = MakeFormatFlags(has_mode(run_, mode_bit::literal_replacement), run_.option_flags);
  spec.whole_words = has_mode(run_, mode_bit::whole_words);
  spec.quiet_unchanged = (run_.option_flags & option_bit::quiet_unchanged) != 0;
  return spec;
}

namespace {

// The folders that lie below no other of the list (by path: the list is of paths).
std::vector<std::wstring> top_folders_of(std::vector<std::wstring> folders) {
  // Sorting puts a folder before the longer paths that start with it, so each one is compared only
  // with the last folder kept. For example, {"/a/b", "/a", "/ab", "/a"} sorts to "/a", "/a",
  // "/a/b", "/ab": the second "/a" is dropped as equal, "/a/b" is dropped because '/' follows the
  // prefix, and "/ab" is kept because 'b' follows it.
  std::sort(folders.begin(), folders.end());
  std::vector<std::wstring> tops;
  for (const std::wstring& folder : folders) {
    const bool below = !tops.empty() && folder.size() > tops.back().size() &&
                       folder.compare(0, tops.back().size(), tops.back()) == 0 &&
                       (tops.back().back() == L'/' || folder[tops.back().size()] == L'/');
    if (!below && (tops.empty() || folder != tops.back())) tops.push_back(folder);
  }
  return tops;
}

}  // namespace

SearchSpec RunSetup::run_spec() const {
  SearchSpec spec = search_spec();
  spec.top_folders = top_folders_of(run_.folders);
  // files_ is null until gather() runs; the spec then keeps its default root, filters and
  // subfolder setting.
  if (files_) {
    spec.root_folder = files_->root_folder();
    spec.include_filter = files_->include_filter();
    spec.exclude_filter = files_->exclude_filter();
    spec.search_subfolders = files_->subfolders();
  }
  return spec;
}

RunSetup::Gathered RunSetup::gather(CommandContext& context) {
  files_ = std::make_unique<file_set>(context, run_.option_flags);
  files_->leave_out(BackupNames::is_recorded_backup);  // a backup left visible is no file to search
  files_->gather(run_.folders, run_.include_filter, run_.exclude_filter, run_.subfolders);
  // Cancellation is tested before emptiness, so a cancelled gathering that found nothing reports
  // cancelled.
  if (files_->cancelled()) return Gathered::cancelled;
  return files_->paths().empty() ? Gathered::none_matched : Gathered::files;
}

const std::vector<std::wstring>& RunSetup::paths() const {
  // An empty static vector lets paths() return a reference even before gather().
  static const std::vector<std::wstring> none;
  return files_ ? files_->paths() : none;
}

std::unique_ptr<ReplaceCommand> RunSetup::replace_command() {
  SearchSpec spec = run_spec();
  // take_paths() moves the list into the command instead of copying it.
  std::vector<std::wstring> paths = files_ ? files_->take_paths() : std::vector<std::wstring>{};
  auto command = std::make_unique<ReplaceCommand>(std::move(paths), std::move(spec));
  if (files_) command->set_leftover_lists(files_->leftover_lists());
  return command;
}

// The given paths are copied and files_ is left as it is, so this overload can be called again
// over the same gathering.
std::unique_ptr<ReplaceCommand> RunSetup::replace_command(const std::vector<std::wstring>& paths) const {
  auto command = std::make_unique<ReplaceCommand>(paths, run_spec());
  if (files_) command->set_leftover_lists(files_->leftover_lists());
  return command;
}

std::unique_ptr<PreviewCommand> RunSetup::preview_command(DiffSink& diffs) const {
  // paths() is passed without being taken, so a later replace_command() can still take them.
  return std::make_unique<PreviewCommand>(paths(), run_spec(), diffs);
}

std::unique_ptr<PreviewCommand> RunSetup::preview_command(MatchSink& matches) const {
  return std::make_unique<PreviewCommand>(paths(), run_spec(), matches);
}

}  // namespace corvasta
