#include "engine/search/match_walk.h"

#include <algorithm>
#include <string_view>

namespace corvasta {

const char* JumpRefusal(const SearchSpec& spec, const SearchExpression& expression) {
  namespace rc = boost::regex_constants;
  if (expression.required_text().empty()) return "no text begins every match";
  // Only the "." flags are known not to change where a search may start or what it sees.
  if ((spec.match_flags & ~MatchFlags(rc::match_not_dot_null | rc::match_not_dot_newline)) != 0)
    return "match flags beyond those of \".\"";
  // The library matches the Perl way (the first alternative that matches) for Perl and
  // literal expressions, and the POSIX way (the longest match) for the others.
  const auto syntax = expression.regex().flags();
  const auto kind = syntax & (boost::regbase::main_option_type | boost::regbase::no_perl_ex);
  const bool literal = (syntax & (boost::regbase::main_option_type | boost::regbase::literal)) == boost::regbase::literal;
  if (kind != 0 && !literal) return "an expression matched the POSIX way";
  if (!literal) {
    const std::wstring& text = expression.compiled_text();
    // \G is anchored at the end of the last match, which the anchored search does not know;
    // \K makes a match begin after its required text; the verbs (*SKIP), (*COMMIT) and the
    // like decide where the library's own walk tries next.
    for (const std::wstring_view construct : {L"\\G", L"\\K", L"(*"})
      if (text.find(construct) != std::wstring::npos) return "\\G, \\K or a backtracking verb in the expression";
  }
  // The text before a match, as the library's walk gives it, begins at the end of the last
  // match; an anchored search would give it from the candidate on.
  if ((spec.format_flags & rc::format_literal) == 0 &&
      (spec.replacement.find(L'`') != std::wstring::npos || spec.replacement.find(L"PREMATCH") != std::wstring::npos))
    return "a replacement that uses the text before the match";
  return nullptr;
}

MatchWalk::MatchWalk(const SearchSpec& spec, const SearchExpression& expression, bool fast_paths)
    : spec_(spec), expression_(expression), flags_(expression.match_flags(spec.match_flags)), fast_paths_(fast_paths) {
  if (fast_paths && JumpRefusal(spec, expression) == nullptr)
    finder_.emplace(expression.required_text(), expression.required_ignores_case(), expression.regex());
}

std::int64_t MatchWalk::next_in_views(wide_mapfile& text, std::int64_t from, std::int64_t length) {
  while (from < length) {
    text.element(from);  // maps the view holding from (a view change asks for a cancel)
    const wchar_t* view = text.view_data();
    const std::int64_t view_begin = text.view_begin();
    const wchar_t* stop = view + (std::min(length, text.view_end()) - view_begin);
    const wchar_t* found = finder_->find(view + (from - view_begin), stop);
    if (found != stop) return view_begin + (found - view);
    from = view_begin + (stop - view);
  }
  return length;
}

}  // namespace corvasta
