/*
 * Checks walking a tip list stored as UTF-16: a set identifier unit, then tips each ended by a
 * zero unit, then an empty end marker. advance steps to the next tip and wraps after the marker.
 * The set and offset of the current tip go into the caller's TipState. A new source resumes from a
 * stored state, or starts again when the state belongs to another set or lies outside the list.
 */
#include "app/tip_source.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

// Identifier 7 and the tips "a", "bc" and the end marker.
constexpr char16_t small_resource[] = u"\u0007a\0bc\0";
// std::size counts the literal's closing zero, so the view holds 7 units: the identifier, a, zero,
// b, c, zero, and the zero of the empty end marker.
const std::u16string_view small(small_resource, std::size(small_resource));

std::u16string walk(TipSource& source, int steps) {
  std::u16string seen;
  for (int i = 0; i < steps; ++i) {
    source.advance();
    seen += u"[" + std::u16string(source.current_text()) + u"]";
  }
  return seen;
}

TEST(TipSource, WalksTheListThroughTheEndMarkerAndWraps) {
  TipState state;
  TipSource source(small, state);
  EXPECT_EQ(source.current_text(), u"");
  EXPECT_EQ(walk(source, 5), u"[a][bc][][a][bc]");
  EXPECT_EQ(state.tip_set, 7);
  EXPECT_EQ(state.offset, 2);  // "bc" starts two units after the first tip
}

TEST(TipSource, ContinuesAtTheStoredPosition) {
  // Only the first two fields, the set and the offset, matter here.
  TipState state{7, 2, 0, {}};
  TipSource source(small, state);
  EXPECT_EQ(source.current_text(), u"bc");
  EXPECT_EQ(walk(source, 2), u"[][a]");
}

TEST(TipSource, StartsAgainWhenTheStoredPositionIsNotThisList) {
  const TipState states[] = {
      {8, 2, 0, {}},   // another tip set
      {7, 5, 0, {}},   // past the end of the list
      {7, -1, 0, {}},  // before its start
  };
  for (TipState state : states) {
    TipSource source(small, state);
    EXPECT_EQ(walk(source, 1), u"[a]") << state.tip_set << " " << state.offset;
  }
}

TEST(TipSource, WithoutTipsNothingChanges) {
  TipState state{3, 4, 0, {}};
  // An empty resource has no tips. advance leaves the current text empty and the state untouched.
  TipSource source({}, state);
  EXPECT_FALSE(source.has_tips());
  EXPECT_EQ(walk(source, 2), u"[][]");
  EXPECT_EQ(state.tip_set, 3);
  EXPECT_EQ(state.offset, 4);
}

TEST(TipSource, TheCompiledListHoldsTenTipsUnderIdentifier256) {
  TipState state;
  TipSource source(tips_resource(), state);
  source.advance();
  EXPECT_EQ(source.current_text(), u"You can press F1 to get context-sensitive help.");
  for (int i = 1; i < 10; ++i) {
    source.advance();
    EXPECT_FALSE(source.current_text().empty()) << i;
  }
  EXPECT_TRUE(source.current_text().starts_with(u"You can do lookahead searching"));
  source.advance();
  EXPECT_EQ(source.current_text(), u"");
  EXPECT_EQ(state.tip_set, 256);
  // The walk ends on the end marker. In small the marker is at offset 5, and 5 + 2 = 7 units: the
  // identifier unit plus the marker's own zero.
  EXPECT_EQ(static_cast<std::size_t>(state.offset) + 2, tips_resource().size());
}

}  // namespace
}  // namespace corvasta
