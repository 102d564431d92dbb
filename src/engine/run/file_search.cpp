/*
 * FileSearch takes each file through open, next, decode, replace and close, after one successful
 * prepare that builds the expression, writer and walk these steps use. next() settles the cheap
 * cases first (a file already changed, binary data, a file not read whole) before consulting the
 * byte prefilter. ChangedFiles keys files by device and inode, so two names of one file match.
 */
#include "engine/run/file_search.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/utf8_text.h"
#include "engine/search/compiled_search.h"
#include "engine/search/match_replacement.h"
#include "files/exceptions.h"

namespace corvasta {

bool ChangedFiles::holds(const std::wstring& path) const {
  struct stat info {};
  // Stat is skipped while nothing has been recorded; a path that cannot be stat'ed counts as not
  // held.
  return !files_.empty() && ::stat(to_utf8(path).c_str(), &info) == 0 &&
         files_.count({info.st_dev, info.st_ino}) != 0;
}

void ChangedFiles::add(const std::wstring& path) {
  struct stat info {};
  if (::stat(to_utf8(path).c_str(), &info) == 0) files_.insert({info.st_dev, info.st_ino});
}

FileSearch::FileSearch(const SearchSpec& spec, CommandContext& context, Options options)
    : spec_(spec), context_(context), options_(options) {
  // The one fast-paths switch turns on both decoding on demand and direct UTF-8 conversion.
  loader_.decode_on_demand = options.fast_paths;
  loader_.converter.set_direct_utf8(options.fast_paths);
  loader_.granularity = options.view_granularity;
  StopLoaderOnCancel(loader_, context);
}

bool FileSearch::prepare(LogSink& log) {
  try {
    loader_.set_encoding(spec_.encoding, spec_.fallback_encoding);
  } catch (const converter::conversion_error& error) {
    log.Write(error.message(), log_error, true);
    return false;
  }
  // The expression is built before the walk, which holds a reference to it; the writer takes the
  // encoding just set on the loader.
  expression_.emplace(CompileSearch(spec_));
  writer_.emplace(loader_.file_encoding());
  writer_->SetDirectUtf8(loader_.converter.direct_utf8());
  walk_.emplace(spec_, *expression_, options_.fast_paths);
  return true;
}

const RequiredBytes* FileSearch::prefilter() {
  if (!options_.fast_paths) return nullptr;
  // try_emplace adds an empty entry only on the first lookup for this encoding, so each
  // RequiredBytes is built once.
  auto [place, made] = prefilters_.try_emplace(loader_.file_encoding());
  if (made)
    place->second.emplace(expression_->required_texts(), expression_->required_ignores_case(), expression_->regex(),
                          loader_.converter);
  return &*place->second;
}

std::wstring FileSearch::shown_file_encoding() const {
  if (!loader_.automatic() || loader_.file_encoding() == L"UTF-8") return {};
  return loader_.file_encoding();
}

void FileSearch::open(const std::wstring& path) { loader_.open_source(path); }

FileSearch::Next FileSearch::next() {
  if (changed_.contains(loader_.source_opened())) return Next::changed_already;
  if (loader_.source_is_binary()) return Next::binary;
  // A source not read whole skips the prefilter, which needs all of its bytes.
  if (!loader_.source_read_whole()) return Next::search;
  const RequiredBytes* bytes_filter = prefilter();
  if (bytes_filter != nullptr && bytes_filter->rules_out(loader_.source_bytes(), loader_.source_checked_utf8()))
    return Next::ruled_out;
  return Next::search;
}

void FileSearch::decode() { loader_.decode(); }


std::uint64_t FileSearch::replace(ChangeSink& sink, const std::vector<std::int64_t>* kept) {
  wide_mapfile& text = loader_.m_mapDst;
  MatchReplacement replacement(spec_, *expression_, kept);
  std::wstring replaced;  // one buffer for every match's replacement
  // The start of text not yet given to the sink; it moves to each replaced match's end.
  std::int64_t unchanged_from = 0;
  std::uint64_t left = 0;
  const std::uint64_t count = walk_->run(
      text, loader_.decoded_length, context_, [&](const auto& match, std::int64_t start, std::int64_t end) {
        // A kept match leaves unchanged_from in place, so its text goes out with the next
        // Unchanged span.
        if (replacement.keeps(start)) {
          ++left;  // stays with the text around it
          return;
        }
        if (unchanged_from < start) sink.Unchanged(text, unchanged_from, start);
        replaced.clear();
        replacement.write(match, std::back_inserter(replaced));
        sink.Changed(start, end, replaced);
        unchanged_from = end;
      });
  // The tail goes out only if something was replaced: 3 matches with 1 kept gives left 1, a tail
  // and a result of 2.
  if (count > left && unchanged_from < loader_.decoded_length)
    sink.Unchanged(text, unchanged_from, loader_.decoded_length);
  return count - left;
}

void FileSearch::close() {
  // The decoded text's mapping is closed before the source file.
  loader_.m_mapDst.close();
  loader_.close_source();
}

std::wstring FileSearch::message_of(const std::exception& error) {
  if (const auto* described = dynamic_cast<const errors::BaseException*>(&error)) return described->message();
  return from_utf8(error.what());
}

}  // namespace corvasta
