/*
 * Compiles each ticked rule that has a search text into a copy of the base spec carrying the
 * rule's own text, replacement and boxes, and keeps it in list order with the match flags its
 * expression needs.
 */
#include "engine/search/rule_list_walk.h"

#include "engine/search/compiled_search.h"

namespace corvasta {

RuleListWalk::RuleListWalk(const SearchSpec& base, std::uint32_t option_flags,
                           const std::vector<ReplacementRule>& rules) {
  for (std::size_t row = 0; row < rules.size(); ++row) {
    const ReplacementRule& rule = rules[row];
    // Row still counts the rules skipped here, so an error names the rule's place in the whole
    // list.
    if (!rule.ticked || rule.search.empty()) continue;
    SearchSpec spec = base;
    spec.pattern = rule.search;
    spec.replacement = rule.replacement;
    spec.whole_words = rule.whole_words;
    spec.syntax_options = MakeSyntaxOptions(rule.regex, rule.match_case, option_flags);
    try {
      SearchExpression expression = CompileSearch(spec);
      const MatchFlags flags = expression.match_flags(spec.match_flags);
      rules_.push_back({row, std::move(spec), std::move(expression), flags});
    } catch (const boost::regex_error& error) {
      throw RuleCompileError{row, error};
    }
  }
}

}  // namespace corvasta
