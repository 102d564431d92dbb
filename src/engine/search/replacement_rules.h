#pragma once
// A replacement list's rules and the text file that holds them.
//
// The file is UTF-8 (a byte order mark at its start is skipped), one rule a line, lines
// ending in LF or CRLF, empty lines skipped:
//   SEARCH <tab> REPLACEMENT [<tab> OPTIONS]
// OPTIONS is a word of letters in any order: x regular expression, w whole words, c match
// case, k keep case, - not ticked. Two columns alone, as a spreadsheet saves a translation
// table, are a ticked literal rule that ignores case. In SEARCH and REPLACEMENT, \t \n \r
// and \\ stand for a tab, a line feed, a carriage return and a backslash; any other
// backslash is itself, so that an expression's \w or a format's \1 reads as it is typed.
// Pure functions; any thread.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvasta {

struct ReplacementRule {
  std::wstring search;
  std::wstring replacement;
  bool regex = false;
  bool whole_words = false;
  bool match_case = false;
  bool keep_case = false;
  bool ticked = true;  // an unticked rule stays in the list and takes no part in a run

  bool operator==(const ReplacementRule&) const = default;
};

// A rules file that cannot be read; what() is "line N: " and the problem, ready for the
// user.
class RulesFileError : public std::runtime_error {
 public:
  RulesFileError(std::size_t line, const std::string& problem);
  // Counted from 1, empty lines included.
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

// The rules of a file's bytes, in order. Throws RulesFileError at the first line with one
// column, more than three, an unknown option letter, or bytes that are not UTF-8. An empty
// search text is read as it is: whether a rule can run is the run's check.
std::vector<ReplacementRule> read_rules(std::string_view bytes);

// The file that read_rules reads back as rules, written with LF, each rule with its OPTIONS
// column unless it has none. A backslash is doubled only where it would otherwise be read
// as an escape. A character that is not Unicode (a lone surrogate) is written as U+FFFD.
std::string write_rules(const std::vector<ReplacementRule>& rules);

}  // namespace corvasta
