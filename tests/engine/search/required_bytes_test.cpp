#include "engine/search/required_bytes.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "config/utf8_text.h"
#include "files/codec.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

Regex compile(const std::wstring& pattern, bool ignore_case, const std::locale& locale = std::locale()) {
  Regex regex;
  regex.imbue(locale);
  regex.assign(pattern, boost::regex_constants::literal | (ignore_case ? boost::regex_constants::icase : 0));
  return regex;
}

// A locale that folds as Turkish does: I to dotless i, and dotted capital I to i.
class TurkishCase : public std::ctype<wchar_t> {
 protected:
  wchar_t do_tolower(wchar_t c) const override {
    if (c == L'I') return L'\u0131';
    if (c == L'\u0130') return L'i';
    return std::ctype<wchar_t>::do_tolower(c);
  }
  const wchar_t* do_tolower(wchar_t* low, const wchar_t* high) const override {
    for (; low < high; ++low) *low = do_tolower(*low);
    return high;
  }
};

// A text is ruled out only when the expression finds nothing in it, whatever forms its
// letters take; and the ASCII letters of a family that stays in ASCII still rule texts out.
TEST(RequiredBytes, CaseFamiliesBeyondAsciiAreNeverRuledOut) {
  struct Row {
    const wchar_t* pattern;
    const wchar_t* text;
    bool ruled_out;
  } rows[] = {
      {L"kelvin", L"5 \u212Aelvin", false},   // the Kelvin sign folds to k
      {L"kelvin", L"5 KELVIN", false},
      {L"kelvin", L"5 kilo", true},           // "elvin" is still looked for
      {L"stra\u00DFe", L"STRA\u1E9EE", false},  // capital sharp s
      {L"stra\u00DFe", L"STRASSE", false},      // holds "stra": left to the expression
      {L"stra\u00DFe", L"Stra\u00DFburg", false},
      {L"stra\u00DFe", L"route", true},
      {L"\u03C3\u03BF\u03C6\u03CC\u03C2", L"\u03A3\u039F\u03A6\u038C\u03A3", false},  // final sigma
      {L"is", L"\u0130s", false},             // dotted capital I folds to i
      {L"is", L"\u0131s", false},             // dotless i: no match, but the s is there
      {L"is", L"\u0131x", true},
      {L"sun", L"\u017Fun", true},            // long s folds to itself, not to s
      {L"sun", L"SUN", false},
      {L"Quiet", L"QUIET", false},
      {L"Quiet", L"loud", true},
  };
  for (const Row& row : rows) {
    const Regex regex = compile(row.pattern, true);
    converter::codec codec;
    ASSERT_TRUE(codec.open(L"UTF-8"));
    const RequiredBytes required({row.pattern}, true, regex, codec);
    const std::wstring text = row.text;
    const std::string bytes = to_utf8(text);
    const std::string label = test::narrow(row.pattern) + " in " + bytes;
    EXPECT_EQ(required.rules_out(bytes), row.ruled_out) << label;
    if (required.rules_out(bytes)) {
      EXPECT_FALSE(boost::regex_search(text, regex)) << label;
    }
  }
}

// The walk asks the expression's own locale: one that folds I to dotless i keeps a
// required I from being looked for as an ASCII byte.
TEST(RequiredBytes, FoldingComesFromTheExpressionsLocale) {
  const std::locale turkish(std::locale(), new TurkishCase);
  const Regex regex = compile(L"IS", true, turkish);
  converter::codec codec;
  ASSERT_TRUE(codec.open(L"UTF-8"));
  const RequiredBytes required({L"IS"}, true, regex, codec);
  const std::wstring text = L"\u0131s";
  ASSERT_TRUE(boost::regex_search(text, regex));
  EXPECT_FALSE(required.rules_out(to_utf8(text)));
  EXPECT_TRUE(required.rules_out("nothing here"));
}

// A text lacking any one of the required texts is ruled out; one holding all of them, in
// any order, is not.
TEST(RequiredBytes, EveryRequiredTextIsLookedFor) {
  struct Row {
    const char* bytes;
    bool ruled_out;
  } rows[] = {
      {"a foo and a 42", false}, {"42 before FOO", false}, {"only foo", true}, {"only 42", true}, {"", true},
  };
  for (const wchar_t* encoding : {L"UTF-8", L"windows-1253"}) {
    converter::codec codec;
    ASSERT_TRUE(codec.open(encoding));
    const Regex regex = compile(L"x", true);
    const RequiredBytes required({L"foo", L"42"}, true, regex, codec);
    for (const Row& row : rows) EXPECT_EQ(required.rules_out(row.bytes), row.ruled_out) << row.bytes;
  }
}

// Bytes that do not decode are never ruled out, so the decoder still reports them, at any
// place in a text that would otherwise be.
TEST(RequiredBytes, InvalidBytesAreLeftToTheDecoder) {
  struct Row {
    const wchar_t* encoding;
    std::string fault;
  } rows[] = {
      {L"UTF-8", "\xff"}, {L"UTF-8", "\xed\xa0\x80"}, {L"UTF-8", "\xc0\xaf"}, {L"UTF-8", "\xe2\x82"},
      {L"US-ASCII", "\x80"}, {L"windows-1253", "\xd2"},
  };
  const std::string text = "plain text without the word, long enough for a few blocks of bytes ....";
  for (const Row& row : rows) {
    converter::codec codec;
    ASSERT_TRUE(codec.open(row.encoding));
    const Regex regex = compile(L"needle", false);
    const RequiredBytes required({L"needle"}, false, regex, codec);
    ASSERT_TRUE(required.active());
    EXPECT_TRUE(required.rules_out(text)) << test::narrow(row.encoding);
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{63}, text.size()}) {
      std::string bytes = text;
      bytes.insert(at, row.fault);
      EXPECT_FALSE(required.rules_out(bytes)) << test::narrow(row.encoding) << " at " << at;
    }
  }
}

}  // namespace
}  // namespace corvasta
