#pragma once
// The walk over one file's matches that Replace All and its dry run share. Where every
// match begins with a known text, the walk jumps from one occurrence of that text to the
// next and asks the expression for a match anchored there, instead of letting the
// expression engine step through every character; for searches where a match found that
// way could differ from the library's own walk (see JumpRefusal), the library walks.

#include <cstdint>
#include <optional>

#include "engine/search/file_interrupted.h"
#include "engine/search/required_text_finder.h"
#include "engine/search/search_spec.h"
#include "files/mapfile.h"

namespace corvasta {

// Why the matches of a search cannot be found by jumping between occurrences of its
// required text and give exactly what the library's own walk gives; null when they can.
const char* JumpRefusal(const SearchSpec& spec, const SearchExpression& expression);

class MatchWalk {
 public:
  // Without fast_paths the text is always searched the plain way: the library's iterator
  // over the whole text, read through its views, which every shortcut must agree with.
  // spec and expression must outlive the walk.
  MatchWalk(const SearchSpec& spec, const SearchExpression& expression, bool fast_paths);

  bool jumps() const { return finder_.has_value(); }
  const SearchSpec& spec() const { return spec_; }
  const SearchExpression& expression() const { return expression_; }

  // Calls visit(match, start, end) for each match in the first length characters of text,
  // in order, and returns how many there were. match is a boost::match_results over
  // const wchar_t* or mapfile_iterator<wchar_t>; start and end are positions in the text.
  // A cancel throws FileInterrupted: asked at each match, and at each view through the
  // text's before_view_change.
  template <typename Visit>
  std::uint64_t run(wide_mapfile& text, std::int64_t length, CommandContext& context, Visit&& visit);
  // The same over a text in memory.
  template <typename Visit>
  std::uint64_t run(const wchar_t* text, std::int64_t length, CommandContext& context, Visit&& visit);

 private:
  static std::int64_t position_of(const mapfile_iterator<wchar_t>& it, const wchar_t*) { return it.position(); }
  static std::int64_t position_of(const wchar_t* it, const wchar_t* base) { return it - base; }

  template <typename It, typename Visit>
  std::uint64_t iterate(It begin, It end, const wchar_t* base, CommandContext& context, Visit& visit);
  template <typename It, typename Next, typename Visit>
  std::uint64_t jump(It begin, It end, const wchar_t* base, Next next_candidate, CommandContext& context,
                     Visit& visit);
  template <typename It, typename Visit>
  std::uint64_t search_on(It begin, It end, std::int64_t from, const wchar_t* base, CommandContext& context,
                          Visit& visit);
  // The next candidate at or after from in a text read view by view; length when none.
  std::int64_t next_in_views(wide_mapfile& text, std::int64_t from, std::int64_t length);

  const SearchSpec& spec_;
  const SearchExpression& expression_;
  MatchFlags flags_;  // the match flags chosen, with those the expression needs
  bool fast_paths_;
  std::optional<RequiredTextFinder> finder_;  // set when the walk jumps
};

template <typename Visit>
std::uint64_t MatchWalk::run(wide_mapfile& text, std::int64_t length, CommandContext& context, Visit&& visit) {
  // A text that one view holds whole is read through plain pointers, which the expression
  // engine walks faster than the mapped-file iterator.
  if (fast_paths_ && length > 0 && text.view_begin() == 0 && text.view_end() >= length &&
      text.view_data() != nullptr)
    return run(text.view_data(), length, context, visit);
  const mapfile_iterator<wchar_t> begin(0, &text), end(length, &text);
  if (finder_)
    return jump(begin, end, nullptr, [&](std::int64_t from) { return next_in_views(text, from, length); }, context,
                visit);
  return iterate(begin, end, nullptr, context, visit);
}

template <typename Visit>
std::uint64_t MatchWalk::run(const wchar_t* text, std::int64_t length, CommandContext& context, Visit&& visit) {
  const wchar_t* end = text + length;
  if (!fast_paths_) return iterate(text, end, text, context, visit);
  if (finder_)
    return jump(text, end, text, [&](std::int64_t from) { return finder_->find(text + from, end) - text; }, context,
                visit);
  if (!expression_.required_ignores_case() &&
      !ContainsText(text, static_cast<std::size_t>(length), expression_.required_text()))
    return 0;
  return iterate(text, end, text, context, visit);
}

template <typename It, typename Visit>
std::uint64_t MatchWalk::iterate(It begin, It end, const wchar_t* base, CommandContext& context, Visit& visit) {
  using MatchIterator = boost::regex_iterator<It, wchar_t, Regex::traits_type>;
  std::uint64_t count = 0;
  for (MatchIterator it(begin, end, expression_.regex(), flags_), last; it != last; ++it) {
    ThrowIfCancelRequested(context);
    const auto& match = *it;
    visit(match, position_of(match[0].first, base), position_of(match[0].second, base));
    ++count;
  }
  return count;
}

// Every match begins with the required text, so the library's search from the end of the
// last match finds its match at the first candidate where an anchored search finds one: the
// same attempt at the same place, with the real start of the text as the backstop, so that
// ^, \b, \< and look-behinds see what lies before the candidate. A match is never empty,
// which leaves out the iterator's rules for empty matches.
template <typename It, typename Next, typename Visit>
std::uint64_t MatchWalk::jump(It begin, It end, const wchar_t* base, Next next_candidate, CommandContext& context,
                              Visit& visit) {
  namespace rc = boost::regex_constants;
  const std::int64_t length = end - begin;
  boost::match_results<It> match;
  std::uint64_t count = 0;
  std::int64_t from = 0;  // where the library's walk would search from: the last match's end
  while (true) {
    const std::int64_t candidate = next_candidate(from);
    if (candidate >= length) return count;
    bool found = false;
    try {
      found = boost::regex_search(begin + candidate, end, match, expression_.regex(),
                                  flags_ | rc::match_continuous, begin);
    } catch (const boost::regex_error&) {
      // The library gave up here (too many steps, or too deep). Whether its own search from
      // the last match gives up too is for that search to say: the rest is searched its way.
      return count + search_on(begin, end, from, base, context, visit);
    }
    if (!found) {
      from = candidate + 1;
      continue;
    }
    ThrowIfCancelRequested(context);
    const std::int64_t match_end = position_of(match[0].second, base);
    visit(match, position_of(match[0].first, base), match_end);
    ++count;
    from = match_end;
  }
}

// The library's iterator from position from on, as it continues after a match there.
template <typename It, typename Visit>
std::uint64_t MatchWalk::search_on(It begin, It end, std::int64_t from, const wchar_t* base,
                                   CommandContext& context, Visit& visit) {
  namespace rc = boost::regex_constants;
  boost::match_results<It> match;
  std::uint64_t count = 0;
  MatchFlags flags = flags_;
  while (boost::regex_search(begin + from, end, match, expression_.regex(), flags, begin)) {
    ThrowIfCancelRequested(context);
    from = position_of(match[0].second, base);
    visit(match, position_of(match[0].first, base), from);
    ++count;
    flags = flags_;
    if (match.length() == 0) flags |= rc::match_not_initial_null;
  }
  return count;
}

}  // namespace corvasta
