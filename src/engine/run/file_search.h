#pragma once
// The steps every kind of run takes with each file, whatever becomes of its new text:
// Replace All and Replace ticked write it into a temporary file, the dry run tells it as a
// diff, the preview as match positions. All of them open the file the same way (through a
// symbolic link, refusing special files), skip a file the run changed already under another
// name, let the byte prefilter rule out a file that cannot hold a match, decode the file,
// walk its matches and turn each into its replacement text, with the same failure texts.
// So a preview promises what Replace All then does. One thread.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/search/file_interrupted.h"
#include "engine/search/match_walk.h"
#include "engine/search/required_bytes.h"
#include "engine/search/search_expression.h"
#include "engine/search/search_spec.h"
#include "files/command_sinks.h"
#include "files/mapfile_platform.h"
#include "files/text_file_writer.h"
#include "files/text_loader.h"

namespace corvasta {

// What becomes of one file's new text.
class ChangeSink {
 public:
  virtual ~ChangeSink() = default;
  // The text [from, to) that stays as it is: before each change, and after the last one up
  // to the end of the text. A file without a change gets none.
  virtual void Unchanged(wide_mapfile& text, std::int64_t from, std::int64_t to) = 0;
  // The match [start, end) and the text that replaces it.
  virtual void Changed(std::int64_t start, std::int64_t end, std::wstring_view replacement) = 0;
};

// The files a run has changed, by device and inode. A file reached again under another
// name (a symbolic link and its target, a hard link) must not be changed twice: its second
// backup would be put back over the first by Undo, and the original would be lost.
class ChangedFiles {
 public:
  bool contains(const mapfile_platform::opened_file& file) const {
    return files_.count({file.device, file.inode}) != 0;
  }
  // Whether the file now at path is one the run has changed.
  bool holds(const std::wstring& path) const;
  // Records the file now at path (the new version, whichever name reaches it).
  void add(const std::wstring& path);
  void add(const mapfile_platform::opened_file& file) { files_.insert({file.device, file.inode}); }

 private:
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
};

// How one file's step ended.
struct FileStepEnd {
  enum class Kind { done, interrupted, failed } kind = Kind::done;
  std::wstring message;  // why it failed
};

class FileSearch {
 public:
  // Off: every file is decoded into a section and searched in full, the way the shortcuts
  // (the prefilter, direct UTF-8, decoding on demand, the walk's jumps) must agree with.
  struct Options {
    bool fast_paths = true;
    std::uint32_t view_granularity = mapfile_platform::allocation_granularity;
  };

  // spec must outlive it; context is asked for a cancel at each view and each match.
  FileSearch(const SearchSpec& spec, CommandContext& context, Options options);
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // Opens the run's converter and compiles its search. A converter that cannot be opened
  // is written to the log in red, and gives false; a search that does not compile throws
  // boost::regex_error, a replacement nested too deep std::invalid_argument.
  bool prepare(LogSink& log);

  enum class Next {
    search,           // decode it and replace its matches
    changed_already,  // the run changed it under another name: nothing more to do
    ruled_out,        // its bytes prove it holds no match
    binary,           // read in its own encoding, it proved to be no text: left alone
  };
  // Opens the file at path (its stamp is opened().stamp) and tells what comes next.
  void open(const std::wstring& path);
  Next next();
  // The encoding the open file is read in when each file has its own, where the report
  // names it (any but UTF-8); empty otherwise.
  std::wstring shown_file_encoding() const;
  const mapfile_platform::opened_file& opened() const { return loader_.source_opened(); }
  void decode();
  // Walks the decoded text and gives sink each change; kept: the starts of the matches
  // that stay as they are (ascending), or null. Returns the number of matches replaced.
  // Throws FileInterrupted on a cancel, and what decoding throws.
  std::uint64_t replace(ChangeSink& sink, const std::vector<std::int64_t>* kept = nullptr);
  void close();

  // Runs one file's step, turning what it throws into how it ended: a cancel inside the
  // file, or a failure with the text every kind of run reports.
  template <typename Step>
  static FileStepEnd attempt(Step&& step);

  text_loader& loader() { return loader_; }
  // Encodes the new text: each sink writes into it (a temporary file, or nothing at all for
  // a dry run, where it still fails a file whose replacement the encoding cannot hold).
  TextFileWriter& writer() { return *writer_; }
  ChangedFiles& changed() { return changed_; }
  const SearchExpression& expression() const { return *expression_; }
  const SearchSpec& spec() const { return spec_; }

 private:
  static std::wstring message_of(const std::exception& error);
  // The prefilter of the encoding the open file is read in; null with the fast paths off.
  const RequiredBytes* prefilter();

  const SearchSpec& spec_;
  CommandContext& context_;
  Options options_;
  text_loader loader_;
  std::optional<TextFileWriter> writer_;  // made once the encoding is known to open
  std::optional<SearchExpression> expression_;
  // The prefilter of each encoding files are read in (one, unless each file has its own),
  // made when a file first needs it; none where the expression requires no text.
  std::map<std::wstring, std::optional<RequiredBytes>> prefilters_;
  std::optional<MatchWalk> walk_;
  ChangedFiles changed_;
};

template <typename Step>
FileStepEnd FileSearch::attempt(Step&& step) {
  try {
    step();
    return {};
  } catch (const FileInterrupted&) {
    return {FileStepEnd::Kind::interrupted, {}};
  } catch (const std::exception& error) {
    return {FileStepEnd::Kind::failed, message_of(error)};
  }
}

}  // namespace corvasta
