#include "engine/search/keep_case.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

struct Row {
  const wchar_t* matched;
  const wchar_t* replacement;
  const wchar_t* expected;
};

void expect_rows(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.matched) + " -> " + test::narrow(row.replacement));
    EXPECT_EQ(test::narrow(keep_case(row.matched, row.replacement)), test::narrow(row.expected));
  }
}

TEST(KeepCase, TakesThePatternOfTheWholeMatch) {
  expect_rows({
      {L"color", L"Hue", L"hue"},
      {L"COLOR", L"hue", L"HUE"},
      {L"Color", L"hUE", L"Hue"},
      {L"Color", L"light blue", L"Light blue"},  // one word's pattern, not every word's
      {L"cOLOR", L"hUe", L"hUe"},
      {L"McDonald", L"burger", L"burger"},
      {L"color", L"McDonald", L"mcdonald"},
      // One capital letter is a capitalised word, not a word in capitals.
      {L"C", L"hue", L"Hue"},
      {L"c", L"Hue", L"hue"},
      {L"OK", L"fine", L"FINE"},
  });
}

TEST(KeepCase, LooksOnlyAtCasedLetters) {
  expect_rows({
      {L"color2", L"Hue3", L"hue3"},
      {L"COLOR 2!", L"hue", L"HUE"},
      {L"'Tis", L"it's", L"It's"},
      {L"Color", L"2ND", L"2nd"},  // a leading digit takes the title case, which leaves it be
      {L"Color", L"'twas", L"'Twas"},
      {L"2020", L"Year", L"Year"},
      {L"...", L"Dots", L"Dots"},
      {L"色", L"Colour", L"Colour"},  // letters without case
      {L"", L"Hue", L"Hue"},
      {L"COLOR", L"", L""},
      {L"Color", L"", L""},
  });
}

TEST(KeepCase, MapsLettersBeyondAscii) {
  expect_rows({
      {L"Ärger", L"freude", L"Freude"},
      {L"ÄRGER", L"Freude", L"FREUDE"},
      {L"ärger", L"Freude", L"freude"},
      {L"color", L"ÖL", L"öl"},
      {L"COLOR", L"straße", L"STRASSE"},  // one letter becomes two
      {L"Color", L"ßig", L"Ssig"},
      {L"ΛΟΓΟΣ", L"κόσμος", L"ΚΌΣΜΟΣ"},
      {L"λόγος", L"ΚΌΣΜΟΣ", L"κόσμος"},   // the last sigma lower-cased as a final sigma
      {L"Λόγος", L"ΚΌΣΜΟΣ", L"Κόσμος"},
      {L"Привет", L"МИР", L"Мир"},
      {L"ПРИВЕТ", L"мир", L"МИР"},
      {L"привет", L"Мир", L"мир"},
      // Title-case letters: "ǅ" is upper as a first letter, and the first letter of a
      // capitalised replacement takes the title form.
      {L"ǅemal", L"ǆungla", L"ǅungla"},
      {L"ǅ", L"ǆ", L"ǅ"},
      {L"ǄEMAL", L"ǆungla", L"ǄUNGLA"},
      {L"ǅEMAL", L"ǆungla", L"ǆungla"},
  });
}

TEST(KeepCase, FollowsEachPartWhenThePartsPair) {
  expect_rows({
      {L"color-map", L"Hue-Map", L"hue-map"},
      {L"Color_Map", L"hue_map", L"Hue_Map"},
      {L"COLOR-map", L"hue-map", L"HUE-map"},
      {L"COLOR_map", L"hue-MAP", L"HUE-map"},  // the replacement's separators stay
      {L"McDonald-farm", L"burger-Shop", L"burger-shop"},
      {L"x-1", L"Y-Z", L"y-Z"},
      {L"-Color", L"-hue", L"-Hue"},
  });
}

TEST(KeepCase, TakesTheWholeMatchWhenThePartsDiffer) {
  expect_rows({
      {L"COLOR-MAP", L"hue", L"HUE"},
      {L"color-map", L"Hue", L"hue"},
      {L"Color-map", L"hue_map_x", L"Hue_map_x"},
      {L"Color", L"light-BLUE", L"Light-blue"},
      {L"COLOR", L"light-blue", L"LIGHT-BLUE"},
      {L"Color-Map", L"hUe", L"hUe"},  // capitals in two parts fit no whole pattern
  });
}

TEST(KeepCase, LeavesCharactersThatAreNotUnicodeAsTheyAre) {
  // A byte the decoder could not read travels as a lone surrogate.
  const std::wstring replacement = std::wstring(L"hue") + static_cast<wchar_t>(0xDC80);
  EXPECT_EQ(keep_case(L"COLOR", replacement), std::wstring(L"HUE") + static_cast<wchar_t>(0xDC80));
}

}  // namespace
}  // namespace corvasta
