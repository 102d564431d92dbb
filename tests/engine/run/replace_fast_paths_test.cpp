// Replace All takes shortcuts (files ruled out from their raw bytes, texts read through
// windows, jumps between occurrences of the text every match begins with). Each must give exactly what the plain way gives: the same report, the same
// bytes in every file, the same backups. Random texts and expressions, in many encodings,
// run through both ways on identical folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_settings.h"
#include "engine/dry_run/preview_command.h"
#include "engine/undo/replace_command.h"
#include "files/codec.h"
#include "files/mapfile_platform.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Characters a text is made of, per encoding: letters whose case families reach beyond
// ASCII (the Kelvin sign folds to k, capital sharp s to ß, dotted capital I to i), Greek
// sigma in its three forms, and plain letters, digits and separators.
struct EncodingCase {
  const wchar_t* encoding;
  std::wstring alphabet;
  std::vector<std::string> invalid;  // byte strings the encoding rejects (none for some)
};

const std::wstring ascii_letters = L"aAbBfFoOkKsSiI42_ \n.";
const std::wstring unicode_extra = L"\u212A\u00DF\u1E9E\u03C3\u03C2\u03A3\u0130\u0131\u017F\u03B1\u0416\u00E9\u00C9";

const std::vector<EncodingCase>& encodings() {
  static const std::vector<EncodingCase> cases = {
      // A stray continuation byte, overlong forms, a surrogate, a value beyond U+10FFFF, a
      // byte never used, a sequence cut short.
      {L"UTF-8", ascii_letters + unicode_extra,
       {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\xe2\x82"}},
      {L"US-ASCII", ascii_letters, {"\x80", "\xff"}},
      {L"ISO-8859-1", ascii_letters + L"\u00DF\u00E9\u00C9\u00FF", {}},
      {L"windows-1252", ascii_letters + L"\u00DF\u00E9\u00C9\u00FF\u0178", {}},
      {L"windows-1253", ascii_letters + L"\u03C3\u03C2\u03A3\u03B1\u0391", {"\xd2", "\xff"}},
      {L"KOI8-R", ascii_letters + L"\u0416\u0436\u0430", {}},
      {L"UTF-16", ascii_letters + unicode_extra, {std::string("\xd8\x00", 2)}},  // a lone lead surrogate
      {L"UTF-16LE", ascii_letters + unicode_extra, {}},
      {L"GB18030", ascii_letters + unicode_extra, {"\xff\xff"}},
      {L"Shift_JIS", ascii_letters + L"\u65E5\u672C\u3042", {"\xa0\xa0"}},
      {L"ISO-2022-JP", ascii_letters + L"\u65E5\u672C\u3042", {"\x1b(Z"}},
  };
  return cases;
}

std::string encode(const std::wstring& text, const std::wstring& encoding) {
  converter::codec codec;
  EXPECT_TRUE(codec.open(encoding));
  std::string bytes(text.size() * 8 + 16, '\0');
  const wchar_t* source = text.data();
  char* target = bytes.data();
  codec.encode(source, text.data() + text.size(), target, bytes.data() + bytes.size(), true);
  EXPECT_LE(codec.status(), 0) << test::narrow(text);
  bytes.resize(static_cast<std::size_t>(target - bytes.data()));
  return bytes;
}

class RandomCase {
 public:
  explicit RandomCase(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  // A word of letters and digits from the alphabet.
  // A word of letters and digits from the alphabet; often only of letters whose case
  // families reach beyond ASCII.
  std::wstring word(const std::wstring& alphabet) {
    std::wstring letters;
    for (wchar_t c : alphabet)
      if (c != L' ' && c != L'\n' && c != L'.') letters += c;
    if (chance(50)) {
      std::wstring tricky;
      for (wchar_t c : letters)
        if (std::wstring_view(L"kKsSiI\u212A\u00DF\u1E9E\u03C3\u03C2\u03A3\u0130\u017F").find(c) != std::wstring_view::npos)
          tricky += c;
      if (!tricky.empty()) letters = tricky;
    }
    std::wstring out;
    for (std::size_t n = 1 + below(4); n > 0; --n) out += letters[below(letters.size())];
    return out;
  }

  // A text holding the word now and then, some of its letters in another case form. Half
  // of the texts fill the rest with characters unrelated to the word's letters, so that
  // whether a text matches depends on those forms alone.
  std::wstring text(const std::wstring& alphabet, const std::wstring& word, std::size_t length) {
    std::wstring filler = alphabet;
    if (chance(50)) {
      filler.clear();
      for (wchar_t c : alphabet)
        if (!related(c, word)) filler += c;
      if (filler.empty()) filler = L" ";
    }
    std::wstring out;
    while (out.size() < length) {
      if (chance(8)) {
        for (wchar_t c : word) out += chance(40) ? other_form(c, alphabet) : c;
      } else {
        out += filler[below(filler.size())];
      }
    }
    return out;
  }

 private:
  static const std::vector<std::wstring>& families() {
    static const std::vector<std::wstring> list = {
        L"kK\u212A", L"sS\u017F", L"\u00DF\u1E9E", L"\u03C3\u03C2\u03A3", L"iI\u0130\u0131",
        L"aA", L"bB", L"fF", L"oO", L"\u00E9\u00C9", L"\u00FF\u0178", L"\u03B1\u0391", L"\u0416\u0436"};
    return list;
  }
  // Whether c is a letter of word or of the case family of one.
  static bool related(wchar_t c, const std::wstring& word) {
    if (word.find(c) != std::wstring::npos) return true;
    for (const std::wstring& family : families())
      if (family.find(c) != std::wstring::npos && family.find_first_of(word) != std::wstring::npos) return true;
    return false;
  }
  wchar_t other_form(wchar_t c, const std::wstring& alphabet) {
    for (const std::wstring& family : families()) {
      if (family.find(c) == std::wstring::npos) continue;
      const wchar_t other = family[below(family.size())];
      return alphabet.find(other) != std::wstring::npos ? other : c;
    }
    return c;
  }

  std::mt19937 rng_;
};

// Replaced files are synced to the disk; in a folder held in memory that costs nothing,
// which keeps hundreds of runs quick.
fs::path memory_folder() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

class DiscardedDiffs : public DiffSink {
 public:
  void File(const std::wstring&) override {}
  void Line(DiffLineKind, std::wstring_view) override {}
};

class ReplaceFastPaths : public ::testing::Test {
 protected:
  void SetUp() override { settings().flags = default_option_flags; }
  void TearDown() override { settings().flags = default_option_flags; }

  // Runs spec over the named files of folder; returns the report with the folder's path
  // replaced by "<dir>" and without the settings block, whose time varies.
  // A granularity of a few bytes makes views of a few characters.
  std::vector<std::string> run(const fs::path& folder, const std::vector<std::string>& names, const SearchSpec& spec,
                               bool fast, std::uint32_t granularity = mapfile_platform::allocation_granularity) {
    std::vector<std::wstring> paths;
    for (const std::string& name : names) paths.push_back(test::widen((folder / name).string()));
    log.clear();
    ReplaceCommand command(paths, spec);
    command.set_fast_paths(fast);
    command.set_view_granularity(granularity);
    command.Execute(context);
    std::vector<std::string> out;
    bool in_block = false;
    const std::string prefix = folder.string();
    for (std::string line : log.coloured_lines()) {
      if (line == "[0] {") in_block = true;
      if (!in_block) {
        for (std::size_t at; (at = line.find(prefix)) != std::string::npos;) line.replace(at, prefix.size(), "<dir>");
        out.push_back(line);
      }
      if (line == "[0] }") in_block = false;
    }
    return out;
  }

  // Every file of folder with its bytes, temporary and backup files included.
  static std::vector<std::pair<std::string, std::string>> contents(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : fs::directory_iterator(folder))
      out.emplace_back(entry.path().filename().string(), read_file(entry.path()));
    std::sort(out.begin(), out.end());
    return out;
  }

  test::RecordingLog log;
  test::RecordingProgress progress;
  test::TestContext context;
};

TEST_F(ReplaceFastPaths, RandomTextsAndExpressionsGiveThePlainResults) {
  RandomCase random(20261213);
  for (const EncodingCase& encoding : encodings()) {
    for (int round = 0; round < 48; ++round) {
      const std::wstring word = random.word(encoding.alphabet);
      SearchSpec spec;
      spec.encoding = encoding.encoding;
      spec.include_filter = L"*";
      const bool regex = random.chance(50);
      const bool match_case = random.chance(40);
      spec.whole_words = random.chance(25);
      // Expressions that begin with the word and then look around it, so that a walk that
      // jumps from one occurrence of the word to the next must see what lies around it.
      // Some need a second word after a group or a character as well.
      const std::wstring tail = random.word(encoding.alphabet);
      bool needs_tail = false;
      switch (regex ? random.below(12) : 0) {
        case 10: spec.pattern = word + L"(\\w*)" + tail, needs_tail = true; break;
        case 11: spec.pattern = word + L".?" + tail + (random.chance(50) ? L"+" : L"?"), needs_tail = true; break;
        case 0: spec.pattern = word; break;
        case 1: spec.pattern = word + L"(\\w*)"; break;
        case 2: spec.pattern = L"^" + word; break;
        case 3: spec.pattern = word + L"(?<=[ .\\n]" + word + L")"; break;
        case 4: spec.pattern = word + L"(?=\\w)"; break;
        case 5: spec.pattern = word + L"(?<=^" + word + L")"; break;
        case 6: spec.pattern = word + L"(\\w)\\1"; break;
        case 7: spec.pattern = word + L"(?<=\\b" + word + L")\\b"; break;
        case 8: spec.pattern = word + L"(?:\\.|a|(\\w)\\1)"; break;
        default: spec.pattern = word + L"$"; break;
      }
      spec.replacement = regex ? (random.chance(15) ? L"<$`>" : L"<$0>") : L"X";
      spec.syntax_options = MakeSyntaxOptions(regex, match_case, default_option_flags);
      spec.match_flags = MakeMatchFlags(false, random.chance(50));
      spec.format_flags = MakeFormatFlags(!regex, default_option_flags);

      TempDir fast_dir(memory_folder()), plain_dir(memory_folder());
      std::vector<std::string> names;
      for (int f = 0; f < 6; ++f) {
        const std::string name = "f" + std::to_string(f) + ".txt";
        // Some texts span several of the blocks raw bytes are checked in.
        const std::size_t length = random.below(random.chance(20) ? 400 : 120);
        // Files of the second word's expressions hold the whole of a match, or the second
        // word without its last letter (which "?" makes optional), or the first word alone.
        std::wstring sample = word;
        if (needs_tail && random.chance(60)) sample += random.chance(50) ? tail : tail.substr(0, tail.size() - 1);
        std::string bytes = encode(random.text(encoding.alphabet, sample, length), encoding.encoding);
        if (!encoding.invalid.empty() && random.chance(15)) {
          const std::string& fault = encoding.invalid[random.below(encoding.invalid.size())];
          bytes.insert(random.chance(50) ? bytes.size() : random.below(bytes.size() + 1), fault);
        }
        write_file(fast_dir / name, bytes);
        write_file(plain_dir / name, bytes);
        names.push_back(name);
      }
      const std::uint32_t granularity =
          random.chance(50) ? static_cast<std::uint32_t>(4 * (1 + random.below(16))) : mapfile_platform::allocation_granularity;
      const auto plain = run(plain_dir.path(), names, spec, false);
      const auto fast = run(fast_dir.path(), names, spec, true, granularity);
      const std::string label = test::narrow(spec.encoding) + " " + test::narrow(spec.pattern) +
                                (match_case ? " case" : " nocase") + (spec.whole_words ? " words" : "") +
                                " granularity " + std::to_string(granularity);
      ASSERT_EQ(fast, plain) << label;
      ASSERT_EQ(contents(fast_dir.path()), contents(plain_dir.path())) << label;
    }
  }
}

// Case families that reach beyond ASCII, where a byte search for the ASCII letters alone
// would wrongly rule a file out.
TEST_F(ReplaceFastPaths, CaseFamiliesBeyondAscii) {
  struct Row {
    const wchar_t* encoding;
    const wchar_t* pattern;
    std::wstring text;
  } rows[] = {
      {L"UTF-8", L"kelvin", L"5 \u212Aelvin"},        // Kelvin sign
      {L"UTF-8", L"\u212Aelvin", L"5 kelvin"},
      {L"UTF-8", L"stra\u00DFe", L"STRA\u1E9EE"},    // capital sharp s
      {L"UTF-8", L"is", L"\u0130s"},                  // dotted capital I
      {L"UTF-8", L"\u03C3\u03BF\u03C6\u03CC\u03C2", L"\u03A3\u039F\u03A6\u038C\u03A3"},  // final sigma
      {L"windows-1253", L"\u03C3\u03BF\u03C6\u03CC\u03C2", L"\u03A3\u039F\u03A6\u038C\u03A3"},
      {L"windows-1253", L"\u03C2", L"\u03C3 \u03A3"},
      {L"ISO-8859-1", L"\u00FF", L"\u00FF"},
  };
  for (const Row& row : rows) {
    for (const bool match_case : {true, false}) {
      for (const bool regex : {false, true}) {
        SearchSpec spec;
        spec.encoding = row.encoding;
        spec.pattern = row.pattern;
        spec.replacement = L"X";
        spec.syntax_options = MakeSyntaxOptions(regex, match_case, default_option_flags);
        spec.match_flags = MakeMatchFlags(false, false);
        spec.format_flags = MakeFormatFlags(true, default_option_flags);
        TempDir fast_dir(memory_folder()), plain_dir(memory_folder());
        const std::string bytes = encode(row.text, row.encoding);
        write_file(fast_dir / "f", bytes);
        write_file(plain_dir / "f", bytes);
        const std::string label = test::narrow(spec.encoding) + " " + test::narrow(spec.pattern) +
                                  (match_case ? " case" : " nocase") + (regex ? " regex" : "");
        EXPECT_EQ(run(fast_dir.path(), {"f"}, spec, true), run(plain_dir.path(), {"f"}, spec, false)) << label;
        EXPECT_EQ(read_file(fast_dir / "f"), read_file(plain_dir / "f")) << label;
      }
    }
  }
}

// Files larger than one read are decoded view by view when they are searched. Matches
// placed across every view boundary, in encodings with multi-byte and shifted sequences,
// give the plain results.
TEST_F(ReplaceFastPaths, LargeFilesWithMatchesAcrossViews) {
  constexpr std::size_t view_characters = mapfile_platform::allocation_granularity / sizeof(wchar_t);
  const wchar_t* encodings_used[] = {L"UTF-8", L"UTF-16", L"ISO-2022-JP", L"Shift_JIS", L"GB18030"};
  const wchar_t* patterns[] = {L"foo\u65e5bar", L"foo\\w+bar", L"o\u65e5b|^r"};
  for (const wchar_t* encoding : encodings_used) {
    // Just over one read: text of mostly ASCII, with a match ending 1 to 6 characters
    // after each view boundary.
    std::wstring text;
    const std::wstring line = L"some words \u65e5\u672c go here\n";
    while (text.size() < 4 * view_characters + 1000) text += line;
    for (std::size_t boundary = view_characters, k = 0; boundary < text.size(); boundary += view_characters, ++k)
      text.replace(boundary - 3 - k % 4, 10, L"foo\u65e5barXYZ");  // as long as what it replaces
    const std::string bytes = encode(text, encoding);
    ASSERT_GT(bytes.size(), mapfile_platform::allocation_granularity);
    for (const wchar_t* pattern : patterns) {
      SearchSpec spec;
      spec.encoding = encoding;
      spec.pattern = pattern;
      spec.replacement = L"[$0]";
      spec.syntax_options = MakeSyntaxOptions(true, false, default_option_flags);
      spec.match_flags = MakeMatchFlags(false, false);
      spec.format_flags = MakeFormatFlags(false, default_option_flags);
      TempDir fast_dir(memory_folder()), plain_dir(memory_folder());
      write_file(fast_dir / "big", bytes);
      write_file(plain_dir / "big", bytes);
      const std::string label = test::narrow(encoding) + " " + test::narrow(pattern);
      EXPECT_EQ(run(fast_dir.path(), {"big"}, spec, true), run(plain_dir.path(), {"big"}, spec, false)) << label;
      EXPECT_TRUE(read_file(fast_dir / "big") == read_file(plain_dir / "big")) << label;
    }
  }
}

// Every syntax of the Options tab, literal and regular expression, whole words or not,
// matching case or not, in a file one view holds and in one read view by view: the fast
// paths give the plain results, the dry run counts what the real run replaces, and a
// literal whole-word search finds its text as a word wherever it stands.
TEST_F(ReplaceFastPaths, EverySyntaxAndModeInSmallAndLargeFiles) {
  using namespace option_bit;
  const std::wstring unit =
      L"foo food afoo FOO (foo) foo_x \u00e9t\u00e9 \u00e9t\u00e9x \u00c9T\u00c9 "
      L"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3 a+b xa+b A+B\n";
  // How many whole-word occurrences of each literal the unit holds: matching case, ignoring it.
  struct Word {
    std::wstring text;
    std::uint64_t exact, folded;
  } words[] = {
      {L"foo", 2, 3},
      {L"\u00e9t\u00e9", 1, 2},
      {L"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3", 1, 1},
      {L"a+b", 1, 2},
  };
  constexpr std::size_t view_characters = mapfile_platform::allocation_granularity / sizeof(wchar_t);
  std::wstring large;
  while (large.size() < 3 * view_characters) large += unit;
  const std::uint64_t large_units = large.size() / unit.size();

  for (const std::uint32_t syntax : {syntax_perl, syntax_extended, syntax_basic}) {
    settings().flags = syntax | format_perl | line_breaks_lf;
    for (const Word& word : words) {
      for (const bool regex : {false, true}) {
        for (const bool whole_words : {false, true}) {
          for (const bool match_case : {false, true}) {
            SearchSpec spec;
            spec.encoding = L"UTF-8";
            spec.include_filter = L"*";
            spec.pattern = word.text;
            spec.replacement = L"<X>";
            spec.whole_words = whole_words;
            spec.syntax_options = MakeSyntaxOptions(regex, match_case);
            spec.match_flags = MakeMatchFlags(false, false);
            spec.format_flags = MakeFormatFlags(true, settings().flags);
            const std::string label = "syntax " + std::to_string(syntax) + " " + test::narrow(word.text) +
                                      (regex ? " regex" : " literal") + (whole_words ? " words" : "") +
                                      (match_case ? " case" : " nocase");
            TempDir fast_dir(memory_folder()), plain_dir(memory_folder());
            for (const fs::path& dir : {fast_dir.path(), plain_dir.path()}) {
              write_file(dir / "small", test::narrow(unit));
              write_file(dir / "large", test::narrow(large));
            }
            const std::vector<std::string> names = {"small", "large"};
            const auto plain = run(plain_dir.path(), names, spec, false);
            const auto fast = run(fast_dir.path(), names, spec, true);
            ASSERT_EQ(fast, plain) << label;
            ASSERT_EQ(contents(fast_dir.path()), contents(plain_dir.path())) << label;

            if (!regex && whole_words) {
              const std::uint64_t per_unit = match_case ? word.exact : word.folded;
              const auto replaced = [](const std::string& text) {
                std::uint64_t n = 0;
                for (std::size_t at = 0; (at = text.find("<X>", at)) != std::string::npos; at += 3) ++n;
                return n;
              };
              EXPECT_EQ(replaced(read_file(fast_dir / "small")), per_unit) << label;
              EXPECT_EQ(replaced(read_file(fast_dir / "large")), per_unit * large_units) << label;
            }

            // The dry run over the untouched files counts what the real run replaced.
            TempDir dry_dir(memory_folder());
            write_file(dry_dir / "small", test::narrow(unit));
            write_file(dry_dir / "large", test::narrow(large));
            const auto totals = [](const std::vector<std::string>& lines) {
              std::vector<std::string> out;
              for (const std::string& line : lines)
                if (line.find("files modified") != std::string::npos || line.find("changes made") != std::string::npos)
                  out.push_back(line);
              return out;
            };
            DiscardedDiffs diffs;
            log.clear();
            PreviewCommand preview({test::widen((dry_dir / "small").string()), test::widen((dry_dir / "large").string())},
                                   spec, diffs);
            preview.Execute(context);
            EXPECT_EQ(totals(log.coloured_lines()), totals(fast)) << label;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvasta
