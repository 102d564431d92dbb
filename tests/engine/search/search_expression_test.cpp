/*
 * Tests the pieces that turn a search, as the user set it up, into boost regex settings and text.
 * MakeSyntaxOptions, MakeMatchFlags and MakeFormatFlags map the regex and match-case choices, the
 * dot boxes and the option bits to flags. WholeWordsText wraps a text in word assertions, and
 * SearchExpression::Build compiles and keeps the text. RequiredText, RequiredTexts and
 * ContainsText deal with the literal text every match must hold. MakeSyntaxOptions without an
 * option word reads the global settings().flags at the moment of the call, so tests that set those
 * flags save and restore them; a missed restore would change the syntax for every later test.
 */
#include "engine/search/search_expression.h"

#include <gtest/gtest.h>

#include "config/app_settings.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {
namespace rc = boost::regex_constants;

// One option bit and the syntax flags that bit alone must add.
struct BitRow {
  int bit;
  SyntaxOptions contribution;
};

// Every option bit alone, in regex mode with match case, contributes exactly its value.
TEST(MakeSyntaxOptions, EachOptionBitContributesItsValue) {
  // Bit 0 adds nothing, and some bits add the same value, such as 9 and 10, so two option bits can
  // ask for one syntax flag.
  const BitRow rows[] = {
      {0, 0},          {1, 0x210300},  {2, 0x210001}, {3, 0x200000}, {4, 0x20000},
      {5, 0x200},      {6, 0x800},     {7, 0x1000000}, {8, 0x10000},  {9, 0x100},
      {10, 0x100},     {11, 0x200},    {12, 0x10000},  {13, 0x400},   {14, 0x800},
  };
  for (const BitRow& row : rows) {
    SCOPED_TRACE(row.bit);
    // Regex mode with match case adds neither literal nor icase, so the result is the bit's own
    // contribution.
    EXPECT_EQ(MakeSyntaxOptions(true, true, 1u << row.bit), row.contribution);
  }
  // Bits 15 to 27 are ignored entirely.
  for (int bit = 15; bit < 28; ++bit) EXPECT_EQ(MakeSyntaxOptions(true, true, 1u << bit), 0u) << bit;
}

TEST(MakeSyntaxOptions, SyntaxChoicesAsTheOptionsTabSetsThem) {
  using namespace option_bit;
  // The Options tab sets bits 3 and 5 with either POSIX syntax.
  EXPECT_EQ(MakeSyntaxOptions(true, true, syntax_extended | collate_ranges | no_perl_extensions), 0x210300u);
  // Basic plus 0x200, which acts as no_intervals although bit 11 is clear.
  const std::uint32_t basic = syntax_basic | collate_ranges | no_perl_extensions;
  EXPECT_EQ(MakeSyntaxOptions(true, true, basic), rc::basic | rc::no_intervals);
  // Clearing match case adds icase and nothing else to the same basic syntax.
  EXPECT_EQ(MakeSyntaxOptions(true, false, basic), rc::basic | rc::no_intervals | rc::icase);
  // The default option word gives 0, boost's default Perl syntax.
  EXPECT_EQ(MakeSyntaxOptions(true, true, default_option_flags), 0u);
}

TEST(MakeSyntaxOptions, LiteralModeIgnoresTheOptionWord) {
  // All 28 low bits are set, yet literal mode yields only literal, plus icase when match case is
  // off.
  EXPECT_EQ(MakeSyntaxOptions(false, true, 0x0FFFFFFF), rc::literal);
  EXPECT_EQ(MakeSyntaxOptions(false, false, 0x0FFFFFFF), rc::literal | rc::icase);
}

TEST(MakeSyntaxOptions, ReadsTheSettingsAtTheMomentOfTheCall) {
  // Saved first so the global flags can be put back; the EXPECT checks are non-fatal, so the
  // restore runs even when they fail.
  const std::uint32_t saved = settings().flags;
  settings().flags = option_bit::syntax_extended;
  EXPECT_EQ(MakeSyntaxOptions(true, true), rc::extended);
  settings().flags = saved;
  // After the restore the same call gives 0, which relies on the saved flags yielding no syntax
  // flags, as default_option_flags does.
  EXPECT_EQ(MakeSyntaxOptions(true, true), 0u);
}

TEST(MakeMatchFlags, DotBoxes) {
  // The first box lets the dot match NUL and the second lets it match a line break: (true, false)
  // clears only match_not_dot_null and leaves match_not_dot_newline.
  EXPECT_EQ(MakeMatchFlags(false, false), rc::match_not_dot_null | rc::match_not_dot_newline);
  EXPECT_EQ(MakeMatchFlags(true, false), rc::match_not_dot_newline);
  EXPECT_EQ(MakeMatchFlags(false, true), rc::match_not_dot_null);
  EXPECT_EQ(MakeMatchFlags(true, true), rc::match_default);
}

// The literal box wins over any format bit, even format_mask. Otherwise format_perl wins over
// format_simple, format_simple alone gives format_sed, and format_extended or no bit gives
// format_all.
TEST(MakeFormatFlags, LiteralBoxThenFormatBits) {
  using namespace option_bit;
  struct Row {
    bool literal;
    std::uint32_t flags;
    MatchFlags expected;
  } rows[] = {
      {true, format_perl, rc::format_literal},
      {true, format_mask, rc::format_literal},
      {false, format_perl, rc::format_perl},
      {false, format_perl | format_simple, rc::format_perl},
      {false, format_simple, rc::format_sed},
      {false, format_extended, rc::format_all},
      {false, 0, rc::format_all},
  };
  for (const Row& row : rows) EXPECT_EQ(MakeFormatFlags(row.literal, row.flags), row.expected);
}

// A literal text has each wide character written as a lowercase \x{...} escape, so no character
// can act as syntax, and is then wrapped in \< and \>. An expression only gets the assertions it
// lacks, so "foo\>" gains just a leading \<.
TEST(WholeWordsText, Table) {
  struct Row {
    std::wstring text;
    bool literal;
    std::wstring expected;
  } rows[] = {
      {L"A b", true, L"\\<\\x{41}\\x{20}\\x{62}\\>"},
      {L"a+b", true, L"\\<\\x{61}\\x{2b}\\x{62}\\>"},
      {L"\U0001F600", true, L"\\<\\x{1f600}\\>"},  // one escape per wide character
      {L"\\<foo", false, L"\\<foo\\>"},
      {L"foo\\>", false, L"\\<foo\\>"},
      {L"cat|dog", false, L"\\<cat|dog\\>"},
      {L"\\<\\>", false, L"\\<\\>"},
  };
  for (const Row& row : rows) EXPECT_EQ(WholeWordsText(row.text, row.literal), row.expected);
}

bool finds(const SearchExpression& e, const std::wstring& subject, MatchFlags flags = rc::match_default) {
  return boost::regex_search(subject, e.regex(), flags);
}

TEST(SearchExpression, LiteralCaseInsensitive) {
  SearchExpression e;
  // Literal and case-insensitive: the dot is a plain character, so "A.B" is found but "axb" is
  // not.
  e.Build(L"a.b", false, MakeSyntaxOptions(false, false, default_option_flags));
  EXPECT_TRUE(finds(e, L"xA.By"));
  EXPECT_FALSE(finds(e, L"axb"));
}

TEST(SearchExpression, LiteralWholeWords) {
  SearchExpression e;
  e.Build(L"a+b", true, MakeSyntaxOptions(false, true, default_option_flags));
  EXPECT_EQ(e.compiled_text(), L"\\<\\x{61}\\x{2b}\\x{62}\\>");
  // Found between spaces but not in "xa+b" or "a+bc", where a word letter touches an end, nor in
  // "aab", since the + is literal.
  EXPECT_TRUE(finds(e, L"x a+b y"));
  EXPECT_FALSE(finds(e, L"xa+b"));
  EXPECT_FALSE(finds(e, L"a+bc"));
  EXPECT_FALSE(finds(e, L"aab"));
}

TEST(SearchExpression, LiteralWholeWordsKeepsTheCaseRule) {
  SearchExpression insensitive;
  // Both literal searches leave the option word to the settings, which literal mode ignores; only
  // the case choice tells them apart.
  insensitive.Build(L"Word", true, MakeSyntaxOptions(false, false));
  EXPECT_TRUE(finds(insensitive, L"a WORD here"));
  SearchExpression sensitive;
  sensitive.Build(L"Word", true, MakeSyntaxOptions(false, true));
  EXPECT_FALSE(finds(sensitive, L"a WORD here"));
  EXPECT_TRUE(finds(sensitive, L"a Word here"));
}

// A literal whole-word search is its text between word assertions, whatever syntax the
// Options tab names for expressions; the text a match must hold is read from what was
// compiled, so it is the literal text.
TEST(SearchExpression, LiteralWholeWordsUnderEverySyntax) {
  using namespace option_bit;
  struct Row {
    std::wstring word, found_in, not_in;
  } rows[] = {
      {L"foo", L"a foo.", L"afoo food"},
      {L"\u00e9t\u00e9", L"un \u00e9t\u00e9 chaud", L"\u00e9t\u00e9s"},
      {L"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3", L"(\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3)",
       L"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3\u0391"},
      {L"a+b", L"x a+b y", L"aab xa+b"},
  };
  // The loop changes the global syntax, yet literal mode ignores it, so every row must give the
  // same results under each syntax; the saved flags are restored after the loop.
  const std::uint32_t saved = settings().flags;
  for (const std::uint32_t syntax : {syntax_perl, syntax_extended, syntax_basic}) {
    settings().flags = syntax | format_perl;
    for (const Row& row : rows) {
      for (const bool match_case : {false, true}) {
        SearchExpression e;
        e.Build(row.word, true, MakeSyntaxOptions(false, match_case));
        const std::string label = std::to_string(syntax) + " " + test::narrow(row.word);
        EXPECT_TRUE(finds(e, row.found_in)) << label;
        EXPECT_FALSE(finds(e, row.not_in)) << label;
        // The required text equals the word, even with case off and even though what was compiled
        // holds only hex escapes, because those escapes are read back as characters.
        EXPECT_EQ(e.required_text(), row.word) << label;
        EXPECT_EQ(e.required_texts(), std::vector<std::wstring>{row.word}) << label;
      }
    }
  }
  settings().flags = saved;
}

// Collects every match from left to right, with the flags the expression gives for match_default,
// using Regex's own traits type so the iterator fits the compiled regex.
std::vector<std::wstring> all_matches(const SearchExpression& e, const std::wstring& subject) {
  std::vector<std::wstring> found;
  using Iterator = boost::regex_iterator<std::wstring::const_iterator, wchar_t, Regex::traits_type>;
  for (Iterator it(subject.begin(), subject.end(), e.regex(), e.match_flags(rc::match_default)), end; it != end; ++it)
    found.push_back((*it)[0].str());
  return found;
}

// A whole-words expression finds the same words under each syntax, and keeps what its
// syntax makes of its text: under POSIX basic, "\w" and "+" are plain characters, the
// match is the longest, and back-references work.
TEST(SearchExpression, RegexWholeWordsUnderEverySyntax) {
  using namespace option_bit;
  struct Row {
    std::uint32_t syntax;
    std::wstring expression, subject;
    std::vector<std::wstring> found;
  } rows[] = {
      {syntax_perl, L"ab", L"ab\n", {L"ab"}},
      {syntax_extended, L"ab", L"ab\n", {L"ab"}},
      {syntax_basic, L"ab", L"ab\n", {L"ab"}},
      {syntax_perl, L"a[0-9]", L"xa1 a2x a3", {L"a3"}},
      {syntax_extended, L"a[0-9]", L"xa1 a2x a3", {L"a3"}},
      {syntax_basic, L"a[0-9]", L"xa1 a2x a3", {L"a3"}},
      {syntax_basic, L"a.*b", L"ab abx ab", {L"ab abx ab"}},
      {syntax_extended, L"ab|abc", L"abc ab", {L"abc", L"ab"}},
      {syntax_basic, L"a\\w", L"aw ax a\\w", {L"aw"}},
      {syntax_basic, L"c+", L"c+ cc", {}},
      {syntax_basic, L"c+d", L"c+d ccd", {L"c+d"}},
      {syntax_basic, L"\\(ab\\)\\1", L"abab ab ababx", {L"abab"}},
      {syntax_basic, L"[[:digit:]]\\{2\\}", L"1 22 333", {L"22"}},
      {syntax_basic, L"x\\<y", L"x<y xy", {L"x<y"}},
  };
  for (const Row& row : rows) {
    SearchExpression e;
    // Under POSIX basic, "c+" is a c followed by a plain +. Since \> cannot come right after +, a
    // non-word character, "c+ cc" yields nothing. "c+d" ends in a word letter and is found.
    e.Build(row.expression, true, MakeSyntaxOptions(true, true, row.syntax | collate_ranges));
    EXPECT_EQ(all_matches(e, row.subject), row.found) << row.syntax << " " << test::narrow(row.expression);
  }
}

TEST(RequiredText, CharactersWrittenInHex) {
  const SyntaxOptions perl = MakeSyntaxOptions(true, true, default_option_flags);
  struct Row {
    std::wstring text, required;
    std::vector<std::wstring> all;
  } rows[] = {
      {L"\\<\\x{66}\\x{2B}\\>", L"f+", {L"f+"}},
      {L"\\bcaf\\x{e9}s", L"caf\u00e9s", {L"caf\u00e9s"}},
      {L"\\x{66}\\x{6f}*x", L"f", {L"f", L"x"}},
      {L"\\x{66}\\x{110000}", L"f", {L"f"}},  // beyond Unicode: not a character
      {L"\\x{zz}a", L"", {}},
      {L"a\\<b", L"a", {L"a", L"b"}},  // an assertion after the first letter ends the text a match begins with
  };
  for (const Row& row : rows) {
    // RequiredText gives the literal text a match starts with, and RequiredTexts gives every
    // stretch a match must hold. In "\x{66}\x{6f}*x" the o is optional, so the first is "f" and
    // the second adds "x".
    EXPECT_EQ(RequiredText(row.text, perl), row.required) << test::narrow(row.text);
    EXPECT_EQ(RequiredTexts(row.text, perl), row.all) << test::narrow(row.text);
  }
}

TEST(SearchExpression, RegexWholeWordsBindsToTheOuterAlternativesOnly) {
  SearchExpression e;
  e.Build(L"cat|dog", true, MakeSyntaxOptions(true, true, default_option_flags));
  // The assertions attach only to the outer ends, so the expression reads as \<cat or dog\>:
  // "cats" and "hotdog" match, while "bobcat" and "dogs" do not.
  EXPECT_EQ(e.compiled_text(), L"\\<cat|dog\\>");
  EXPECT_TRUE(finds(e, L"cats"));
  EXPECT_TRUE(finds(e, L"hotdog"));
  EXPECT_FALSE(finds(e, L"bobcat"));
  EXPECT_FALSE(finds(e, L"dogs"));
}

TEST(SearchExpression, DotBoxesClearDoNotMatchLineBreakOrNul) {
  SearchExpression e;
  e.Build(L"a.b", false, MakeSyntaxOptions(true, true, default_option_flags));
  // With both boxes clear, the dot matches neither a line break nor NUL; ticking one box frees
  // only that character.
  const MatchFlags strict = MakeMatchFlags(false, false);
  EXPECT_FALSE(finds(e, L"a\nb", strict));
  EXPECT_FALSE(finds(e, std::wstring(L"a\0b", 3), strict));
  EXPECT_TRUE(finds(e, L"a\nb", MakeMatchFlags(false, true)));
  EXPECT_TRUE(finds(e, std::wstring(L"a\0b", 3), MakeMatchFlags(true, false)));
}

// Relies on the program locale treating Greek and Cyrillic letters as \w and folding their case,
// for regex and literal searches alike.
TEST(SearchExpression, UnicodeLettersUnderTheProgramLocale) {
  SearchExpression word;
  word.Build(L"^\\w+$", false, MakeSyntaxOptions(true, true, default_option_flags));
  EXPECT_TRUE(finds(word, L"Καλημέρα"));
  EXPECT_TRUE(finds(word, L"Привет"));
  SearchExpression icase;
  icase.Build(L"привет", false, MakeSyntaxOptions(true, false, default_option_flags));
  EXPECT_TRUE(finds(icase, L"ПРИВЕТ мир"));
  SearchExpression literal;
  literal.Build(L"αβγ", false, MakeSyntaxOptions(false, false));
  EXPECT_TRUE(finds(literal, L"ΑΒΓ"));
}

TEST(SearchExpression, EmptyTextCompilesNothingAndKeepsThePrevious) {
  SearchExpression e;
  e.Build(L"", false, 0);
  EXPECT_TRUE(e.regex().empty());
  // Once x is compiled, an empty text with whole words on still updates text() and whole_words(),
  // but the compiled regex stays the one for x.
  e.Build(L"x", false, 0);
  e.Build(L"", true, 0);
  EXPECT_EQ(e.text(), L"");
  EXPECT_TRUE(e.whole_words());
  EXPECT_TRUE(finds(e, L"x"));
}

TEST(SearchExpression, BadTextThrowsWithItsPosition) {
  SearchExpression e;
  try {
    e.Build(L"ab(c", false, MakeSyntaxOptions(true, true, default_option_flags));
    FAIL() << "no regex_error";
  } catch (const boost::regex_error& error) {
    EXPECT_EQ(error.code(), rc::error_paren);
    // The reported position is at or after the unclosed parenthesis, which sits at index 2.
    EXPECT_GE(error.position(), 2);
  }
}

TEST(SearchExpression, PosixBasicHasNoIntervals) {
  using namespace option_bit;
  SearchExpression e;
  e.Build(L"a{2}", false, MakeSyntaxOptions(true, true, syntax_basic | collate_ranges | no_perl_extensions));
  EXPECT_TRUE(finds(e, L"a{2}"));
  EXPECT_FALSE(finds(e, L"aa"));
}

}  // namespace
}  // namespace corvasta

namespace corvasta {
namespace {

// Under Perl syntax, reading stops at the first character whose presence or count a match does not
// fix. In "ab*c" the b may be absent, so only "a" is required; in "a{2}" the quantifier takes the
// a itself and leaves nothing.
TEST(RequiredText, OnlyWhatEveryMatchMustHold) {
  const SyntaxOptions perl = MakeSyntaxOptions(true, true, default_option_flags);
  const SyntaxOptions literal = MakeSyntaxOptions(false, true);
  struct Row {
    const wchar_t* text;
    SyntaxOptions options;
    const wchar_t* required;
  } rows[] = {
      {L"a.b(", literal, L"a.b("},
      {L"fooBar42", MakeSyntaxOptions(false, false), L"fooBar42"},  // held up to case
      {L"foo(\\w+)42", perl, L"foo"},
      {L"ab*c", perl, L"a"},
      {L"ab+", perl, L"a"},
      {L"a{2}", perl, L""},
      {L"foo|bar", perl, L""},
      {L"foo\\|bar", perl, L"foo"},              // a "|" of the text
      {L"foo(a|b)", perl, L"foo"},                // an alternative inside a group after the prefix
      {L"foo(?:a|(b|c))d", perl, L"foo"},
      {L"foo(a)|b", perl, L""},
      {L"foo[|(]|b", perl, L""},                 // "|" and "(" as members of a bracket expression
      {L"foo[]|]x", perl, L"foo"},
      {L"foo[[:alpha:]|]x", perl, L"foo"},
      {L"foo\\(|b", perl, L""},                 // an escaped parenthesis opens no group
      {L"foo\\Q(\\E|b", perl, L""},             // nor a quoted one
      {L"foo\\Q|", perl, L"foo"},
      {L"foo(?#(|)x", perl, L"foo"},             // nor one in a comment
      {L"foo(?#(x)|b", perl, L""},
      {L"foo)|(b", perl, L""},
      {L"foo[|b", perl, L""},
      {L"^foo", perl, L""},
      {L"foo\nbar", perl, L""},
      {L"foo bar", perl, L"foo"},
      {L"foo_1\\d", perl, L"foo_1"},
      {L"foo", MakeSyntaxOptions(true, true, option_bit::syntax_basic), L""},
      {L"foo", MakeSyntaxOptions(true, true, option_bit::ignore_whitespace), L""},
      {L"foo", MakeSyntaxOptions(true, false, default_option_flags), L"foo"},
      // With no escapes in bracket expressions, "[\\]" is one and the "|" after it is free.
      {L"a[\\]|[x]", MakeSyntaxOptions(true, true, default_option_flags | option_bit::extended_no_escape_in_lists), L""},
      {L"a[\\]|[x]", MakeSyntaxOptions(true, true, default_option_flags | option_bit::basic_no_escape_in_lists), L""},
  };
  // A top-level |, even one after a group, empties the result, since a match may take the other
  // branch. A | inside brackets, a group or a comment, or after an escape, does not. POSIX basic
  // syntax and ignore_whitespace give nothing at all.
  for (const Row& row : rows) EXPECT_EQ(RequiredText(row.text, row.options), row.required) << row.text;
}

// Every stretch of letters and digits outside groups is needed, wherever it stands; what
// cannot be read safely ends the list (or empties it, where a match may avoid them all).
TEST(RequiredTexts, EveryStretchEveryMatchMustHold) {
  const SyntaxOptions perl = MakeSyntaxOptions(true, true, default_option_flags);
  using Texts = std::vector<std::wstring>;
  struct Row {
    const wchar_t* text;
    SyntaxOptions options;
    Texts required;
  } rows[] = {
      {L"a(b|c)", MakeSyntaxOptions(false, true), {L"a(b|c)"}},
      {L"foo(\\w+)42", perl, {L"foo", L"42"}},
      {L"foo(a|b)bar", perl, {L"foo", L"bar"}},
      {L"(a|b)?bar", perl, {L"bar"}},
      {L"foo(?:x|y)*bar", perl, {L"foo", L"bar"}},
      {L"foo(a(b)c)bar", perl, {L"foo", L"bar"}},
      {L"foo[)(]bar", perl, {L"foo", L"bar"}},           // parentheses as members
      {L"foo([)]|x)bar", perl, {L"foo", L"bar"}},
      {L"foo(\\))bar", perl, {L"foo", L"bar"}},           // an escaped one
      {L"foo(\\Q)\\E)bar", perl, {L"foo", L"bar"}},        // a quoted one
      {L"foo(?#a(b)bar", perl, {L"foo", L"bar"}},         // a comment ends at its first ")"
      {L"ab*cd", perl, {L"a", L"cd"}},                   // the quantifier takes the b
      {L"ab{2,3}cd", perl, {L"a", L"cd"}},
      {L"ab+?cd", perl, {L"a", L"cd"}},
      {L"foo\\d{2}bar", perl, {L"foo", L"bar"}},
      {L"foo.bar", perl, {L"foo", L"bar"}},
      {L"foo\\.bar", perl, {L"foo", L"bar"}},
      {L"^foo bar$", perl, {L"foo", L"bar"}},
      {L"foo\\bbar", perl, {L"foo", L"bar"}},
      {L"foo\\x{41}bar", perl, {L"fooAbar"}},            // a character written in hex is itself
      {L"foo\\x41bar", perl, {L"foo"}},                  // a longer escape ends the reading
      {L"foo\\1bar", perl, {L"foo"}},
      {L"foo\\Qx\\Ebar", perl, {L"foo"}},
      {L"foo(?i)bar", perl, {L"foo"}},                   // a modifier
      {L"foo(?=x)bar", perl, {L"foo"}},                  // a look-ahead
      {L"foo(?<n>x)bar", perl, {L"foo"}},
      {L"foo(a(*ACCEPT))bar", perl, Texts{}},            // a verb may end the match early
      {L"foo|bar", perl, Texts{}},
      {L"foo(a)|bar", perl, Texts{}},
      {L"foo(a", perl, {L"foo"}},
      {L"foo[a", perl, Texts{}},
      {L"foo", MakeSyntaxOptions(true, true, option_bit::ignore_whitespace), Texts{}},
  };
  // In "ab*cd" the quantifier takes the b, so "a" and "cd" are separate stretches. "foo\x41bar"
  // stops after "foo" because only the braced hex escape is read as a character. An unclosed group
  // ends the list after "foo", while an unclosed bracket empties it.
  for (const Row& row : rows) EXPECT_EQ(RequiredTexts(row.text, row.options), row.required) << row.text;
}

TEST(ContainsText, FindsAnywhereIncludingTheEnds) {
  const std::wstring text = L"xxfoofoxfoo";
  // ContainsText looks in the first n characters only: with 5, "xxfoo" holds "foo" at its very
  // end, with 4 it does not, and an empty text is found even in an empty range.
  EXPECT_TRUE(ContainsText(text.data(), text.size(), L"foo"));
  EXPECT_TRUE(ContainsText(text.data(), 5, L"foo"));
  EXPECT_FALSE(ContainsText(text.data(), 4, L"foo"));
  EXPECT_FALSE(ContainsText(text.data(), text.size(), L"fooo"));
  EXPECT_TRUE(ContainsText(text.data(), 0, L""));
}

}  // namespace
}  // namespace corvasta
