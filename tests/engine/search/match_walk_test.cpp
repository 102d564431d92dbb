// The walk over a file's matches jumps between occurrences of the text every match begins
// with. It must find exactly what the library's own iterator finds, in texts read through
// one view or through many small ones.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/search/match_walk.h"
#include "engine/search/compiled_search.h"
#include "files/text_loader.h"
#include "support/recording_sinks.h"
#include "support/search_specs.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace rc = boost::regex_constants;
using test::TempDir;

struct Found {
  std::int64_t start, end;
  std::wstring replacement;
  bool operator==(const Found&) const = default;
};

// What a walk gives: its matches with their replacements, or the error it ends with.
struct Walked {
  std::vector<Found> matches;
  std::string error;
  bool operator==(const Walked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Walked& walked) {
  for (const Found& found : walked.matches)
    out << "[" << found.start << "," << found.end << " " << to_utf8(found.replacement) << "]";
  return out << walked.error;
}

// A UTF-8 search; "X" is the literal replacement.
SearchSpec make_spec(const std::wstring& pattern, const std::wstring& replacement, bool regex, bool match_case) {
  SearchSpec spec = test::utf8_spec(pattern, replacement, regex, replacement == L"X");
  spec.syntax_options = MakeSyntaxOptions(regex, match_case, default_option_flags);
  spec.format_flags = MakeFormatFlags(replacement == L"X", default_option_flags);
  return spec;
}

class MatchWalkTest : public ::testing::Test {
 protected:
  // Walks text (stored as UTF-8, read through views of granularity bytes) with spec. A text
  // larger than one view is decoded view by view as it is read; one that fits in a view is
  // searched through plain pointers. A small granularity must be below the text's size.
  Walked walk(const std::wstring& text, const SearchSpec& spec, bool fast, std::uint32_t granularity,
              bool* jumped = nullptr) {
    test::write_file(dir / "t", to_utf8(text));
    text_loader loader;
    converter::open_or_throw(loader.converter, L"UTF-8");
    loader.granularity = granularity;
    loader.load(dir.wide("t"));
    std::wstring decoded;
    for (std::int64_t i = 0; i < loader.decoded_length; ++i) decoded += loader.m_mapDst.element(i);
    EXPECT_EQ(to_utf8(decoded), to_utf8(text)) << "views of " << granularity;
    const SearchExpression expression = CompileSearch(spec);
    MatchWalk match_walk(spec, expression, fast);
    if (jumped != nullptr) *jumped = match_walk.jumps();
    Walked walked;
    try {
      match_walk.run(loader.m_mapDst, loader.decoded_length, context,
                     [&](const auto& match, std::int64_t start, std::int64_t end) {
                       std::wstring replacement;
                       match.format(std::back_inserter(replacement), spec.replacement, spec.format_flags,
                                    expression.regex());
                       walked.matches.push_back({start, end, replacement});
                     });
    } catch (const std::exception& error) {
      walked.error = error.what();
    }
    loader.m_mapDst.close();
    loader.close_source();
    return walked;
  }

  // The text with every match replaced.
  static std::wstring replaced(const std::wstring& text, const Walked& walked) {
    std::wstring out;
    std::int64_t at = 0;
    for (const Found& found : walked.matches) {
      out += text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(found.start - at));
      out += found.replacement;
      at = found.end;
    }
    return out + text.substr(static_cast<std::size_t>(at));
  }

  TempDir dir{std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path()};
  test::TestContext context;
};

constexpr std::uint32_t one_view = mapfile_platform::allocation_granularity;

// Random texts and expressions that begin with a word and then look around it: behind it
// (into an earlier match too), ahead, at line and word edges, with back-references and
// case folding beyond ASCII, through one view and through views of 2 and 4 characters.
TEST_F(MatchWalkTest, RandomTextsAndExpressionsFindWhatTheIteratorFinds) {
  struct Template {
    const wchar_t* pattern;  // W stands for the word
    bool jumps;              // whether the walk may jump for it
  };
  const Template templates[] = {
      {L"W", true},           {L"W\\w*", true},         {L"W(?<=[ab .]W)", true}, {L"W(?<!\\wW)", true},
      {L"W(?=[ab])", true},   {L"W(?!\\w)", true},      {L"W$", true},            {L"W\\s*^\\w", true},
      {L"W\\b", true},        {L"W\\>", true},          {L"W(\\w)\\1", true},     {L"W(?:a|b+)", true},
      {L"W(?<=\\bW)", true},  {L"W(?<=^W)", true},      {L"W(?i:a)", true},       {L"W.{0,3}W", true},
      {L"W(?<=\\GW)", false},
  };
  const wchar_t* formats[] = {L"<$0>", L"[$1]", L"X", L"$`|", L"${^PREMATCH}"};
  const std::wstring ascii_letters = L"abkKsS";
  const std::wstring literal_letters = L"abkKsS\u00DF\u1E9E\u03C3\u03A3";
  const std::wstring text_letters = L"abkKsS_1 .\n\u212A\u017F\u00DF\u1E9E\u03C3\u03C2\u03A3";
  const std::uint32_t granularities[] = {8, 16, one_view};

  std::mt19937 rng(20261213);
  const auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 600; ++round) {
    const bool regex = below(4) != 0;
    const std::wstring& letters = regex ? ascii_letters : literal_letters;
    std::wstring word;
    for (std::size_t n = 1 + below(3); n > 0; --n) word += letters[below(letters.size())];
    const Template& shape = templates[below(std::size(templates))];
    std::wstring pattern = word;
    if (regex) {
      pattern.clear();
      for (const wchar_t* c = shape.pattern; *c != 0; ++c) pattern += *c == L'W' ? word : std::wstring(1, *c);
    }
    const std::wstring format = regex ? formats[below(std::size(formats))] : L"X";
    SearchSpec spec = make_spec(pattern, format, regex, below(2) == 0);
    spec.whole_words = below(5) == 0;
    spec.match_flags = MakeMatchFlags(below(2) == 0, below(2) == 0);

    std::wstring text;
    for (std::size_t length = 20 + below(200); text.size() < length;) {
      if (below(5) == 0) {
        text += word;
      } else {
        text += text_letters[below(text_letters.size())];
      }
    }
    const std::uint32_t granularity = granularities[below(std::size(granularities))];
    bool jumped = false;
    const Walked fast = walk(text, spec, true, granularity, &jumped);
    const Walked plain = walk(text, spec, false, granularity);
    const std::string label = to_utf8(pattern) + " on \"" + to_utf8(text) + "\" format " + to_utf8(format) +
                              (spec.syntax_options & rc::icase ? " nocase" : " case") +
                              (spec.whole_words ? " words" : "") + " views of " + std::to_string(granularity);
    ASSERT_EQ(fast, plain) << label;
    const bool prefix_format = format.find(L'`') != std::wstring::npos || format.find(L"PREMATCH") != std::wstring::npos;
    if (!regex || (shape.jumps && !prefix_format)) {
      ASSERT_TRUE(jumped) << label;
    }
  }
}

// Places where a jump that is not exactly the iterator's search would show.
TEST_F(MatchWalkTest, HandPickedCases) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    const wchar_t* replacement;
    bool whole_words;
    const wchar_t* expected;
  } cases[] = {
      {L"aaaa.aaaa", L"aaa", L"[$0]", false, L"[aaa]a.[aaa]a"},               // overlapping occurrences
      {L"aaaaaa.aa", L"aa", L"[$0]", false, L"[aa][aa][aa].[aa]"},           // adjacent ones
      {L"ababab.ab", L"ab(?<=abab)", L"[$0]", false, L"ab[ab][ab].ab"},      // looks back into the last match
      {L"abab.abab", L"ab(?<=bab)", L"[$0]", false, L"ab[ab].ab[ab]"},
      {L"xfoo foo_ foo", L"foo", L"[$0]", true, L"xfoo foo_ [foo]"},        // word start before the candidate
      {L"foo\nfoo xfoo", L"foo(?<=^foo)", L"[$0]", false, L"[foo]\n[foo] xfoo"},
      {L"xa1ya2zzz", L"a\\d", L"<$`>", false, L"x<x>y<y>zzz"},             // the text before each match
      {L"xa1ya2zzz", L"a\\d", L"<${^PREMATCH}>", false, L"x<x>y<y>zzz"},
      {L"aba.aba.a", L"a(?<=\\Ga)", L"[$0]", false, L"[a]ba.aba.a"},        // \G: the end of the last match
      {L"abxabc...", L"ab(*COMMIT)c", L"[$0]", false, L"abxabc..."},         // a failed commit ends the search
      {L"foobar...", L"foo\\Kbar", L"[$0]", false, L"foo[bar]..."},
      {L"abab.abab", L"ab(?=ab)", L"[$0]", false, L"[ab]ab.[ab]ab"},
  };
  for (const Case& c : cases) {
    SearchSpec spec = make_spec(c.pattern, c.replacement, true, true);
    spec.whole_words = c.whole_words;
    for (const std::uint32_t granularity : {8u, one_view}) {
      for (const bool fast : {true, false}) {
        const Walked walked = walk(c.text, spec, fast, granularity);
        EXPECT_EQ(replaced(c.text, walked), c.expected)
            << to_utf8(c.pattern) << (fast ? " fast" : " plain") << " views of " << granularity;
      }
    }
  }
}

// An expression the library gives up on: the jump fails the same way as the iterator, and
// where only the jump's own attempt is too hard, the iterator's search decides.
TEST_F(MatchWalkTest, ExpressionsTooHardFailAsTheIteratorDoes) {
  const std::wstring text = L"xx " + std::wstring(40, L'a') + L" a";
  for (const wchar_t* pattern : {L"a(a*)*b", L"a(a|aa)*c"}) {
    const SearchSpec spec = make_spec(pattern, L"[$0]", true, true);
    const Walked plain = walk(text, spec, false, one_view);
    EXPECT_FALSE(plain.error.empty()) << to_utf8(pattern);
    EXPECT_EQ(walk(text, spec, true, one_view), plain) << to_utf8(pattern);
    EXPECT_EQ(walk(text, spec, true, 8), walk(text, spec, false, 8)) << to_utf8(pattern);
  }
}

// The searches that do not jump, and why.
TEST(JumpRefusal, SearchesWhoseMatchesAJumpCouldChange) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* replacement;
    MatchFlags match_flags;
    bool refused;
  } cases[] = {
      {L"foo\\w+", L"<$0>", rc::match_default, false},
      {L"\\bfoo", L"<$0>", rc::match_default, false},  // an assertion before the text takes up none
      {L"\\wfoo", L"<$0>", rc::match_default, true},  // no required text
      {L"foo\\w+", L"<$`>", rc::match_default, true},
      {L"foo\\w+", L"${^PREMATCH}", rc::match_default, true},
      {L"foo\\G", L"<$0>", rc::match_default, true},
      {L"foo\\Kbar", L"<$0>", rc::match_default, true},
      {L"foo(*SKIP)bar", L"<$0>", rc::match_default, true},
      {L"foo\\w+", L"<$0>", rc::match_not_dot_newline | rc::match_not_dot_null, false},
      {L"foo\\w+", L"<$0>", rc::match_prev_avail, true},
      {L"foo\\w+", L"<$0>", rc::match_posix, true},
  };
  for (const Case& c : cases) {
    SearchSpec spec = make_spec(c.pattern, c.replacement, true, true);
    spec.match_flags = c.match_flags;
    const SearchExpression expression = CompileSearch(spec);
    EXPECT_EQ(JumpRefusal(spec, expression) != nullptr, c.refused) << to_utf8(c.pattern) << " " << to_utf8(c.replacement);
  }
  // A literal search reads \G as text, and a literal replacement has no text before the match.
  SearchSpec literal = make_spec(L"a\\Gb", L"X", false, true);
  EXPECT_EQ(JumpRefusal(literal, CompileSearch(literal)), nullptr);
  literal.replacement = L"$`";
  literal.format_flags = rc::format_literal;
  EXPECT_EQ(JumpRefusal(literal, CompileSearch(literal)), nullptr);
  // An expression of the POSIX syntaxes matches the longest way and promises no text.
  SearchSpec posix = make_spec(L"foo+", L"X", true, true);
  posix.syntax_options = rc::extended;
  EXPECT_NE(JumpRefusal(posix, CompileSearch(posix)), nullptr);
}

}  // namespace
}  // namespace corvasta
