// Finding the places where the required text begins, against a plain character-by-character
// look: the first place in the range where the text, or the part of it before the range's
// end, is found.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "config/utf8_text.h"
#include "engine/search/required_text_finder.h"

namespace corvasta {
namespace {

TEST(RequiredTextFinder, FindsTheFirstPlaceInAnyRange) {
  std::mt19937 rng(7);
  const auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const std::wstring letters = L"aAbB zZ9";
  for (int round = 0; round < 2000; ++round) {
    const bool ignore_case = below(2) == 0;
    const Regex regex(L"x", ignore_case ? boost::regex_constants::icase : boost::regex_constants::normal);
    const auto same = [&](wchar_t a, wchar_t b) {
      return ignore_case ? regex.get_traits().translate(a, true) == regex.get_traits().translate(b, true) : a == b;
    };
    std::wstring required, text;
    for (std::size_t n = 1 + below(4); n > 0; --n) required += letters[below(letters.size())];
    for (std::size_t n = below(40); n > 0; --n) text += below(6) == 0 ? required : std::wstring(1, letters[below(letters.size())]);
    const std::size_t from = below(text.size() + 1);
    const std::size_t end = from + below(text.size() - from + 1);

    std::size_t expected = end;
    for (std::size_t p = from; p < end && expected == end; ++p) {
      bool held = true;
      for (std::size_t i = 0; i < required.size() && p + i < end; ++i) held = held && same(text[p + i], required[i]);
      if (held) expected = p;
    }
    RequiredTextFinder finder(required, ignore_case, regex);
    const wchar_t* found = finder.find(text.data() + from, text.data() + end);
    ASSERT_EQ(static_cast<std::size_t>(found - text.data()), expected)
        << to_utf8(required) << " in \"" << to_utf8(text) << "\" from " << from << " to " << end
        << (ignore_case ? " ignoring case" : "");
  }
}

}  // namespace
}  // namespace corvasta
