#pragma once
// The walk over one text's matches for a list of rules, in one pass: at each place the
// leftmost match of any ticked rule is taken, the rule higher in the list winning when two
// match at the same place, and the search goes on after it, so no replacement is searched
// again ("left" -> "right" with "right" -> "left" swaps them). Each rule keeps its next
// match found; only the rules whose next match the taken one overlapped search again. Empty
// matches follow the library's iterator: none right after an empty one at the same place.
// A list of one rule walks exactly as that rule's own search. Not yet used by the runs.

#include <boost/regex.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/search/file_interrupted.h"
#include "engine/search/replacement_rules.h"
#include "engine/search/search_expression.h"
#include "engine/search/search_spec.h"

namespace corvasta {

// A rule of the list that does not compile: its row (from 0, among all rules) and why.
struct RuleCompileError {
  std::size_t row;
  boost::regex_error error;
};

class RuleListWalk {
 public:
  // Compiles each ticked rule with its own boxes and the base's other settings (the dot
  // boxes, the option word's syntax in option_flags). Throws RuleCompileError.
  RuleListWalk(const SearchSpec& base, std::uint32_t option_flags, const std::vector<ReplacementRule>& rules);

  // The ticked rules in list order, as compiled: row is the rule's place in the whole list.
  struct Compiled {
    std::size_t row;
    SearchSpec spec;
    SearchExpression expression;
    MatchFlags flags;
  };
  const std::vector<Compiled>& rules() const { return rules_; }

  // Calls visit(rule, match, start, end) for each match in text, in order (rule indexes
  // rules()), and returns how many there were. A cancel throws FileInterrupted.
  template <typename Visit>
  std::uint64_t run(const wchar_t* text, std::int64_t length, CommandContext& context, Visit&& visit) const;

 private:
  std::vector<Compiled> rules_;
};

template <typename Visit>
std::uint64_t RuleListWalk::run(const wchar_t* text, std::int64_t length, CommandContext& context,
                                Visit&& visit) const {
  namespace rc = boost::regex_constants;
  struct Next {
    bool found = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    boost::match_results<const wchar_t*> match;
  };
  std::vector<Next> next(rules_.size());
  const wchar_t* const end = text + length;
  const auto search = [&](std::size_t rule, std::int64_t from, bool after_empty) {
    Next& found = next[rule];
    MatchFlags flags = rules_[rule].flags;
    if (after_empty) flags |= rc::match_not_initial_null;
    found.found = from <= length &&
                  boost::regex_search(text + from, end, found.match, rules_[rule].expression.regex(), flags, text);
    if (!found.found) return;
    found.start = found.match[0].first - text;
    found.end = found.match[0].second - text;
  };
  for (std::size_t rule = 0; rule < rules_.size(); ++rule) search(rule, 0, false);
  std::uint64_t count = 0;
  while (true) {
    std::size_t taken = rules_.size();
    for (std::size_t rule = 0; rule < rules_.size(); ++rule)
      if (next[rule].found && (taken == rules_.size() || next[rule].start < next[taken].start)) taken = rule;
    if (taken == rules_.size()) return count;
    ThrowIfCancelRequested(context);
    const std::int64_t from = next[taken].end;
    const bool empty = next[taken].start == from;
    visit(taken, next[taken].match, next[taken].start, from);
    ++count;
    // What the taken match overlapped is searched again after it; so is an empty match
    // waiting right where an empty one was just taken.
    for (std::size_t rule = 0; rule < rules_.size(); ++rule)
      if (next[rule].found && (next[rule].start < from || (empty && next[rule].start == from)))
        search(rule, from, empty);
  }
}

}  // namespace corvasta
