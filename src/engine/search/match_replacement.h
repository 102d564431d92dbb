#pragma once
// Turning one match into the text that replaces it: the one place that does it, for Replace
// All, its dry run, the preview's shown changes and Test Replace alike, so that none of them
// can promise another text than the run writes.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/search/search_expression.h"
#include "engine/search/search_spec.h"

namespace corvasta {

class MatchReplacement {
 public:
  // spec and expression must outlive it. kept: the starts of the matches that stay as they
  // are (the changes unticked in a preview), ascending; null when every match is replaced.
  MatchReplacement(const SearchSpec& spec, const SearchExpression& expression,
                   const std::vector<std::int64_t>* kept = nullptr)
      : spec_(spec),
        expression_(expression),
        literal_((spec.format_flags & boost::regex_constants::format_literal) != 0),
        kept_(kept) {
    if (kept_ != nullptr) next_kept_ = kept_->begin();
  }

  // Whether the match beginning at start stays as it is. Asked in ascending order of start,
  // once for each match.
  bool keeps(std::int64_t start) {
    if (kept_ == nullptr) return false;
    while (next_kept_ != kept_->end() && *next_kept_ < start) ++next_kept_;
    return next_kept_ != kept_->end() && *next_kept_ == start;
  }

  // Writes the replacement of match (a boost::match_results) to out: the replacement as
  // typed when it is literal, else the replacement formatted with the match's groups. An
  // output with append(data, size) takes a literal replacement in one piece.
  template <typename Match, typename Out>
  Out write(const Match& match, Out out) const {
    if (!literal_) return match.format(out, spec_.replacement, spec_.format_flags, expression_.regex());
    if constexpr (requires { out.append(spec_.replacement.data(), spec_.replacement.size()); }) {
      out.append(spec_.replacement.data(), spec_.replacement.size());
      return out;
    } else {
      return std::copy(spec_.replacement.begin(), spec_.replacement.end(), out);
    }
  }

  template <typename Match>
  std::wstring text(const Match& match) const {
    std::wstring replaced;
    write(match, std::back_inserter(replaced));
    return replaced;
  }

 private:
  const SearchSpec& spec_;
  const SearchExpression& expression_;
  bool literal_;
  const std::vector<std::int64_t>* kept_;
  std::vector<std::int64_t>::const_iterator next_kept_;
};

}  // namespace corvasta
