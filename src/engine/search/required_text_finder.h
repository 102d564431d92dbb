#pragma once
// Where a match may begin: the occurrences of the text that every match begins with,
// looked for over plain pointers, so that the expression is tried at those places only.
// When case is ignored, a character is taken where the expression's own case folding
// makes it equal to the required one, so no place where the expression matches is missed.
// Built once per command; one thread.

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "files/regex_types.h"

namespace corvasta {

class RequiredTextFinder {
 public:
  // required: not empty; ignore_case: compared as regex compares its literal characters.
  // regex must outlive the finder.
  RequiredTextFinder(const std::wstring& required, bool ignore_case, const Regex& regex);

  // The first position in [from, end) where the required text begins, or where the part of
  // it that fits before end does (the rest may follow past end); end when there is none.
  const wchar_t* find(const wchar_t* from, const wchar_t* end);

 private:
  // Whether c folds to the first required character (when case is ignored).
  bool starts(wchar_t c) {
    if (static_cast<std::uint32_t>(c) < 0x80) return first_ascii_[static_cast<std::size_t>(c)];
    return starts_beyond_ascii(c);
  }
  bool starts_beyond_ascii(wchar_t c);
  bool rest_matches(const wchar_t* p, std::size_t count) const;
  // Whether the first count characters at p are those of the required text, exactly.
  bool holds(const wchar_t* p, std::size_t count) const;
  const wchar_t* find_exact(const wchar_t* from, const wchar_t* end) const;

  std::wstring required_;  // folded when case is ignored
  bool ignore_case_;
  std::size_t pivot_ = 0;  // the exact text's least common character, looked for first
  const Regex& regex_;
  std::bitset<0x80> first_ascii_;  // when case is ignored
  // For the rest of Unicode, the characters that fold to the first one, learned a block of
  // 256 code points at a time as the text reaches them.
  static constexpr std::uint32_t block_count = 0x110000 >> 8;
  std::vector<bool> block_known_ = std::vector<bool>(block_count);
  std::unique_ptr<std::bitset<0x110000>> first_beyond_ascii_;
};

}  // namespace corvasta
