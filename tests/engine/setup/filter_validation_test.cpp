#include "engine/setup/filter_validation.h"

#include <gtest/gtest.h>

#include "config/app_settings.h"
#include "engine/search/search_expression.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

// Perl syntax alone, without filename_regex, still leaves filters as wildcards.
constexpr std::uint32_t wildcards = option_bit::syntax_perl;
constexpr std::uint32_t regex_mode = option_bit::syntax_perl | option_bit::filename_regex;

TEST(ValidateFilter, WildcardsRejectEachInvalidCharacter) {
  for (const wchar_t* text : {L"a/b", L"c:*", L"a\\b", L"\"a b\"", L"<a", L"a>", L"a|b"}) {
    SCOPED_TRACE(test::narrow(text));
    const auto problem = validate_filter(text, wildcards);
    ASSERT_TRUE(problem.has_value());
    // The whole set of rejected characters is listed, whichever one the filter contains.
    EXPECT_EQ(problem->text, L"/:\\\"<>|");
    EXPECT_EQ(problem->title, L"These characters are invalid in wildcards");
    EXPECT_FALSE(problem->position.has_value());
  }
  // Empty filters, brackets, question marks, plus signs and a trailing dot all pass.
  for (const wchar_t* text : {L"", L"*.txt *.htm", L"[ab]?.c++", L"*."}) {
    SCOPED_TRACE(test::narrow(text));
    EXPECT_FALSE(validate_filter(text, wildcards).has_value());
  }
}

TEST(ValidateFilter, RegexModeReportsTheLibrarysError) {
  for (const wchar_t* text : {L"", L".*\\.(txt|htm)", L"a/b|c:d"}) {
    SCOPED_TRACE(test::narrow(text));
    EXPECT_FALSE(validate_filter(text, regex_mode).has_value());
  }
  for (const wchar_t* text : {L"[abc", L"(a", L"*a"}) {
    SCOPED_TRACE(test::narrow(text));
    std::string expected;
    // The expected message is taken from the library itself, compiled with Perl syntax and case
    // folding, so the test follows its wording.
    try {
      Regex(text, boost::regex_constants::perl | boost::regex_constants::icase);
    } catch (const boost::regex_error& error) {
      expected = error.what();
    }
    const auto problem = validate_filter(text, regex_mode);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->title, L"Please correct the wildcard regular expression");
    EXPECT_EQ(test::narrow(problem->text), expected);
    EXPECT_TRUE(problem->position.has_value());
  }
}

TEST(ValidateFilter, RegexModeUsesTheChosenSyntax) {
  // "(a" opens a group in Perl syntax; in POSIX basic the parenthesis is literal.
  constexpr std::uint32_t basic = option_bit::syntax_basic | option_bit::filename_regex;
  EXPECT_TRUE(validate_filter(L"(a", regex_mode).has_value());
  EXPECT_FALSE(validate_filter(L"(a", basic).has_value());
  // Escaped in POSIX basic, the parenthesis opens a group, and with no closing one the expression
  // fails.
  EXPECT_TRUE(validate_filter(L"\\(a", basic).has_value());
}

}  // namespace
}  // namespace corvasta
