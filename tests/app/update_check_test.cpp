#include "app/update_check.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

struct AnswerCase {
  std::string answer;
  bool valid;
  std::uint32_t high;
  std::uint32_t low;
  std::string address;
};

class ParseUpdateAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ParseUpdateAnswer, ReadsFourNumbersAndAWebAddress) {
  const AnswerCase& c = GetParam();
  const std::optional<UpdateAnswer> parsed = parse_update_answer(c.answer);
  ASSERT_EQ(parsed.has_value(), c.valid) << c.answer;
  if (!parsed) return;
  EXPECT_EQ(parsed->latest.high, c.high);
  EXPECT_EQ(parsed->latest.low, c.low);
  EXPECT_EQ(parsed->address, c.address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseUpdateAnswer,
    ::testing::Values(
        AnswerCase{"1 2 3 4 http://example.org/news.html", true, 0x10002, 0x30004, "http://example.org/news.html"},
        // White space of any kind separates; whatever follows the address is ignored.
        AnswerCase{"\r\n 0\t1\n0\n7   HTTPS://example.org/x trailing words\n", true, 0x1, 0x7, "HTTPS://example.org/x"},
        // Each part is cut to 16 bits: 65537 counts as 1.
        AnswerCase{"65537 0 65536 65535 http://h/", true, 0x10000, 0xFFFF, "http://h/"},
        // Fewer than five items.
        AnswerCase{"1 2 3 4", false, 0, 0, ""}, AnswerCase{"1 2 3 4   \n", false, 0, 0, ""},
        AnswerCase{"1 2 3 http://h/", false, 0, 0, ""}, AnswerCase{"", false, 0, 0, ""},
        AnswerCase{"<html>Not found</html>", false, 0, 0, ""},
        // The answer is C text: a zero byte ends it.
        AnswerCase{std::string("1 2 3 4\0 http://h/", 18), false, 0, 0, ""},
        // Only web pages are opened from an answer.
        AnswerCase{"1 2 3 4 file:///etc/passwd", false, 0, 0, ""}, AnswerCase{"1 2 3 4 /usr/bin/xterm", false, 0, 0, ""},
        AnswerCase{"1 2 3 4 javascript:alert(1)", false, 0, 0, ""}, AnswerCase{"1 2 3 4 http://", false, 0, 0, ""},
        // An address longer than 259 characters is not cut to a different page.
        AnswerCase{"1 2 3 4 http://h/" + std::string(250, 'a'), true, 0x10002, 0x30004,
                   "http://h/" + std::string(250, 'a')},
        AnswerCase{"1 2 3 4 http://h/" + std::string(251, 'a'), false, 0, 0, ""}));

TEST(ParseUpdateAnswer, OnlyTheFirst511BytesCount) {
  const std::string start = std::string(400, ' ') + "1 2 3 4 http://h/";
  const std::string kept(511 - start.size(), 'a');
  const auto parsed = parse_update_answer(start + kept + "TAIL");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->address, "http://h/" + kept);
  // The address beyond byte 511 is not read: only four numbers remain.
  EXPECT_FALSE(parse_update_answer(std::string(503, ' ') + "1 2 3 4 http://h/").has_value());
}

TEST(IsLaterRelease, ComparesHighHalvesFirstThenLow) {
  const FixedVersion running{0x10002, 0x30004};
  EXPECT_FALSE(is_later_release(running, running));
  EXPECT_TRUE(is_later_release({0x10002, 0x30005}, running));
  EXPECT_TRUE(is_later_release({0x10003, 0}, running));
  EXPECT_FALSE(is_later_release({0x10001, 0xFFFFFFFF}, running));
  EXPECT_TRUE(is_later_release({0xFFFF0000, 0}, running));  // unsigned comparison
}

}  // namespace
}  // namespace corvasta
