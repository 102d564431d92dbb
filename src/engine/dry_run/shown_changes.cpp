/*
 * Lists the first limit changes a spec would make in one file, read and decoded as a run reads it.
 * Each match the walk finds is turned into lines by the line reader, and a running count of added
 * lines gives each change its line number after earlier replacements.
 */
#include "engine/dry_run/shown_changes.h"

#include <algorithm>

#include "engine/dry_run/line_reader.h"
#include "engine/search/file_interrupted.h"
#include "engine/search/match_walk.h"
#include "engine/search/compiled_search.h"
#include "engine/search/match_replacement.h"
#include "files/codec.h"
#include "files/text_loader.h"

namespace corvasta {

ShownChanges show_changes(const std::wstring& path, const SearchSpec& spec, std::size_t limit,
                          CommandContext& context) {
  text_loader loader;
  StopLoaderOnCancel(loader, context);
  loader.set_encoding(spec.encoding, spec.fallback_encoding);
  const SearchExpression expression = CompileSearch(spec);
  MatchWalk walk(spec, expression, true);
  ShownChanges shown;
  loader.open_source(path);
  shown.read = loader.source_opened().stamp;
  if (loader.source_is_binary()) return shown;  // left alone by a run: nothing changes
  loader.decode();
  const MappedText text{loader.m_mapDst, loader.decoded_length};
  LineReader lines(text);
  MatchReplacement replacement(spec, expression);
  std::int64_t lines_added = 0;
  const std::uint64_t count =
      walk.run(loader.m_mapDst, loader.decoded_length, context,
               [&](const auto& match, std::int64_t start, std::int64_t end) {
                 // Past the limit the walk still runs, so its count includes every match and
                 // not_shown covers the rest.
                 if (shown.changes.size() == limit) return;
                 const std::wstring replaced_by = replacement.text(match);
                 shown.changes.push_back(lines.change(start, end, replaced_by, lines_added));
                 // Breaks added minus breaks removed: replacing "a\nb" with "ab" lowers later line
                 // numbers by one.
                 lines_added += std::count(replaced_by.begin(), replaced_by.end(), L'\n') - lines.line_breaks(start, end);
               });
  shown.not_shown = count - shown.changes.size();
  return shown;
}

}  // namespace corvasta
