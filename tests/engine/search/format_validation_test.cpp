#include "engine/search/format_validation.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

TEST(FormatNesting, FollowsTheExtendedSyntax) {
  struct Row {
    const wchar_t* format;
    std::size_t nesting;
  } rows[] = {
      {L"plain $1 text", 0},
      {L"(a)(b)(c)", 1},
      {L"((a)b)", 2},
      {L"?1yes:no", 1},
      {L"?1a?2b?3c", 3},        // a conditional stays open to the end of its group
      {L"(?1a)(?2b)", 2},      // ")" closes the group and the conditional inside it
      {L"\\(\\(\\?1", 0},      // escaped characters are literal
      {L")((", 2},             // a ")" with no group open closes nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.format));
    EXPECT_EQ(FormatNesting(row.format, rc::format_all), row.nesting);
  }
  for (const MatchFlags flags : {rc::format_perl, rc::format_sed, rc::format_literal})
    EXPECT_EQ(FormatNesting(L"((?1a))", flags), 0u);
}

TEST(ValidateFormat, PointsAtTheFirstLevelTooDeep) {
  const std::wstring deepest(max_format_nesting, L'(');
  EXPECT_FALSE(validate_format(deepest, rc::format_all).has_value());
  const auto problem = validate_format(L"x" + deepest + L"((", rc::format_all);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->position, static_cast<std::ptrdiff_t>(max_format_nesting + 1));
  EXPECT_EQ(problem->title, L"Please correct the replacement format");
  EXPECT_FALSE(validate_format(deepest + L"(", rc::format_perl).has_value());
}

}  // namespace
}  // namespace corvasta
