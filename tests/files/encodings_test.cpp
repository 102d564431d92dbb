/*
 * Checks the encoding names offered to the user and how each one turns into a converter name: the
 * list's distinct entries and fixed places, that each resolved name opens an ICU codec, that "DOS
 * (OEM)" picks an OEM code page from the locale's language, and that the default follows the
 * locale's character set.
 */
#include "files/encodings.h"

#include <gtest/gtest.h>

#include <set>

#include "files/codec.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

TEST(Encodings, ListIsExactlyAsShown) {
  const auto& names = encoding_names();
  // The names are counted through a set, so a repeated name would bring the count under 65.
  EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()).size(), 65u);
  EXPECT_STREQ(names[0], L"UTF-8");
  EXPECT_STREQ(names[6], L"ISO-8859-1");
  EXPECT_STREQ(names[7], L"iso-8859-2");
  EXPECT_STREQ(names[42], L"DOS (OEM)");
  EXPECT_STREQ(names[55], L"CP868");
  EXPECT_STREQ(names[64], L"x-mac-turkish");
}

// Every name but the pseudo-name opens an ICU converter; ICU's warning about an ambiguous
// alias counts as success.
TEST(Encodings, EveryNameOpensAConverter) {
  int warnings = 0;
  for (const wchar_t* name : encoding_names()) {
    const std::wstring converter_name = resolve_encoding_name(name);
    converter::codec codec;
    EXPECT_TRUE(codec.open(converter_name)) << test::narrow(name) << " status " << codec.status();
    // ICU reports warnings as negative codes; the check after the loop makes sure at least one
    // name takes this path.
    if (codec.status() < 0) ++warnings;
  }
  EXPECT_GT(warnings, 0);
}

TEST(Encodings, DosOemResolvesByLanguage) {
  struct Row {
    const char* locale;
    int code_page;
  } rows[] = {
      {"C.UTF-8", 437}, {"en_US.UTF-8", 437}, {"de_DE.UTF-8", 850}, {"fr_FR", 850}, {"pl_PL.UTF-8", 852},
      {"ru_RU.UTF-8", 866}, {"el_GR.UTF-8", 737}, {"tr_TR.UTF-8", 857}, {"he_IL.UTF-8", 862},
      {"ar_EG.UTF-8", 720}, {"", 437},
  };
  for (const Row& row : rows) EXPECT_EQ(oem_code_page_for_locale(row.locale), row.code_page) << row.locale;
  // The test program runs under C.UTF-8.
  EXPECT_EQ(resolve_encoding_name(L"DOS (OEM)"), L"IBM-437");
  // Only the exact pseudo-name is replaced; another spelling or any other name comes back as
  // given.
  EXPECT_EQ(resolve_encoding_name(L"dos (oem)"), L"dos (oem)");
  EXPECT_EQ(resolve_encoding_name(L"KOI8-R"), L"KOI8-R");
}

TEST(Encodings, DefaultFollowsTheLocaleCharacterSet) {
  EXPECT_EQ(locale_encoding_text(), L"UTF-8");
  EXPECT_EQ(first_encoding_starting_with(locale_encoding_text()), L"UTF-8");
  // Gives the first list entry that starts with the text, compared without case; when nothing
  // matches, the result is an empty string.
  EXPECT_EQ(first_encoding_starting_with(L"WINDOWS-125"), L"windows-1250");
  EXPECT_EQ(first_encoding_starting_with(L"ANSI_X3.4-1968"), L"");
}

}  // namespace
}  // namespace corvasta
