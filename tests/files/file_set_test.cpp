/*
 * Checks how a set of files is gathered for a run. Filters in wildcard form become regular
 * expressions, names are matched whole and without case, and files with the hidden, read-only or
 * system attributes need their options, while entries that resolve to anything but a regular file
 * stay out. A gathering with the same folders and filters returns the earlier result, while one
 * that fails throws and is not remembered. Each gathering marks the shared context busy and can be
 * cancelled through it.
 */
#include "files/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/token_functions.hpp>
#include <filesystem>

#include "config/app_settings.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

namespace fs = std::filesystem;
using test::narrow;
using test::TempDir;
using test::TestContext;
using test::widen;
using test::write_file;
using Names = std::vector<std::string>;

// wildcards is perl syntax alone; regex_mode adds filename_regex, so that filters are taken as
// regular expressions.
constexpr std::uint32_t wildcards = option_bit::syntax_perl;
constexpr std::uint32_t regex_mode = option_bit::syntax_perl | option_bit::filename_regex;

class FileSetTest : public testing::Test {
 protected:
  // settings() is shared by every test, so each test's flags are put back when the fixture ends.
  FileSetTest() : saved_flags_(settings().flags) {}
  ~FileSetTest() override { settings().flags = saved_flags_; }

  void make_files(const fs::path& folder, std::initializer_list<const char*> names) {
    fs::create_directories(folder);
    for (const char* name : names) write_file(folder / name, "x");
  }

  // The gathered paths relative to the temporary folder, checking the "/" form on the way.
  Names relative(const file_set& set) const {
    Names out;
    const std::string prefix = dir.path().string() + "/";
    for (const std::wstring& path : set.paths()) {
      const std::string bytes = narrow(path);
      // rfind from position 0 can match only at the start, so this checks that each path begins
      // with the folder and a single "/"; a doubled slash would leave a "/" at the front of the
      // result.
      EXPECT_EQ(bytes.rfind(prefix, 0), 0u) << bytes;
      out.push_back(bytes.substr(prefix.size()));
    }
    return out;
  }

  Names gather(std::uint32_t flags, const std::wstring& include, const std::wstring& exclude = L"") {
    settings().flags = flags;
    file_set set(context);
    set.gather({dir.wide()}, include, exclude, false);
    return relative(set);
  }

  TempDir dir;
  TestContext context;

 private:
  std::uint32_t saved_flags_;
};

TEST(WildcardsToPattern, TranslatesEachToken) {
  struct Row {
    std::wstring filter;
    std::wstring pattern;
  };
  // Each space-separated token becomes one alternative ending in "$": "*" turns into ".*", "?"
  // into ".", and a dot into an escaped dot, except a final dot, which is dropped so that "notes."
  // matches a name with no extension. "+" and brackets pass through unchanged. Quotes keep spaces
  // inside one token, backslash escapes are resolved the way the tokenizer resolves them, and two
  // spaces give an empty token, which becomes a bare "$".
  const Row rows[] = {
      {L"*.txt", L".*\\.txt$"},
      {L"*.html *.htm", L".*\\.html$|.*\\.htm$"},
      {L"*", L".*$"},
      {L"*.", L".*$"},
      {L"notes.", L"notes$"},
      {L".", L"$"},
      {L"a..b", L"a\\.\\.b$"},
      {L"?x.c++", L".x\\.c++$"},
      {L"[ab].txt", L"[ab]\\.txt$"},
      {L"a  b", L"a$|$|b$"},
      {L" a", L"$|a$"},
      {L"a ", L"a$|$"},
      {L"\"my notes\".txt", L"my notes\\.txt$"},
      {L"\"\"", L"$"},
      {L"a\\ b", L"a b$"},
      {L"a\\\\b", L"a\\b$"},
      {L"a\\\"b", L"a\"b$"},
      {L"a\\nb", L"a\nb$"},
      {L"", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(narrow(row.filter));
    EXPECT_EQ(file_set::wildcards_to_pattern(row.filter), row.pattern);
  }
}

// filter_to_regex lets the tokenizer's escaped_list_error through with the tokenizer's own
// message, both for an unknown escape and for an escape at the very end.
TEST(WildcardsToPattern, BadEscapesFailAsTheTokenizerSays) {
  const std::pair<std::wstring, std::string> rows[] = {
      {L"a\\q", "unknown escape sequence"},
      {L"*.txt a\\", "cannot end with escape"},
  };
  for (const auto& [filter, message] : rows) {
    SCOPED_TRACE(message);
    try {
      file_set::filter_to_regex(filter, wildcards);
      ADD_FAILURE() << "no exception";
    } catch (const boost::escaped_list_error& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(FilterToRegex, EmptyFilterIsMissing) {
  for (std::uint32_t flags : {wildcards, regex_mode}) {
    try {
      // An empty filter is an error in both modes, unlike wildcards_to_pattern, which returns an
      // empty pattern for it.
      file_set::filter_to_regex(L"", flags);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "Missing file filter");
    }
  }
}

TEST_F(FileSetTest, MatchesWholeNamesIgnoringCase) {
  make_files(dir.path(), {"A.TXT", "b.txt.bak", "c.txt", "g.html", "h.htm", "notes", "notes.txt", "readme", "TXT",
                          "x.BAK", "y.bak.txt"});
  struct Row {
    std::uint32_t flags;
    std::wstring include;
    std::wstring exclude;
    Names expected;
  };
  // Matching takes the whole name, so the regex "txt" matches only "TXT" and not "c.txt". "*."
  // becomes ".*$" and matches every name, and the empty alternative from two spaces adds nothing,
  // since no name is empty. The exclude filter removes its matches from what the include filter
  // gives.
  const Row rows[] = {
      {wildcards, L"*.txt", L"", {"A.TXT", "c.txt", "notes.txt", "y.bak.txt"}},
      {wildcards, L"*", L"*.bak", {"A.TXT", "TXT", "c.txt", "g.html", "h.htm", "notes", "notes.txt", "readme", "y.bak.txt"}},
      {wildcards, L"*.html *.htm", L"", {"g.html", "h.htm"}},
      {wildcards, L"*.html  *.htm", L"", {"g.html", "h.htm"}},
      {wildcards, L"?.txt", L"", {"A.TXT", "c.txt"}},
      {wildcards, L"*.", L"", {"A.TXT", "TXT", "b.txt.bak", "c.txt", "g.html", "h.htm", "notes", "notes.txt", "readme",
                              "x.BAK", "y.bak.txt"}},
      {wildcards, L"notes.", L"", {"notes"}},
      {wildcards, L"*.txt", L"*.bak.*", {"A.TXT", "c.txt", "notes.txt"}},
      {regex_mode, L".*\\.(txt|htm)", L"", {"A.TXT", "c.txt", "h.htm", "notes.txt", "y.bak.txt"}},
      {regex_mode, L"txt", L"", {"TXT"}},
      {regex_mode, L"notes", L"", {"notes"}},
      {regex_mode, L".*", L".*\\.bak|notes.*", {"A.TXT", "TXT", "c.txt", "g.html", "h.htm", "readme", "y.bak.txt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(narrow(row.include) + " / " + narrow(row.exclude));
    EXPECT_EQ(gather(row.flags, row.include, row.exclude), row.expected);
  }
}

TEST_F(FileSetTest, RegexModeUsesOnlyTheSyntaxGroup) {
  make_files(dir.path(), {"a b", "aa", "a+", "ab"});
  struct Row {
    std::uint32_t flags;
    std::wstring include;
    Names expected;
  };
  // The syntax bits choose the grammar: perl and extended read "a+" as one or more "a", while
  // basic reads "+" literally and needs backslashed braces and parentheses for intervals and
  // groups.
  const Row rows[] = {
      {option_bit::syntax_perl, L"a+", {"aa"}},
      {option_bit::syntax_extended, L"a+", {"aa"}},
      {option_bit::syntax_basic, L"a+", {"a+"}},
      {option_bit::syntax_basic, L"a\\{2\\}", {"aa"}},
      {option_bit::syntax_perl, L"a(b|a)", {"aa", "ab"}},
      {option_bit::syntax_basic, L"\\(a\\)b", {"ab"}},
      // Options of the search expression do not apply to file names.
      {option_bit::syntax_perl | option_bit::ignore_whitespace, L"a b", {"a b"}},
      {option_bit::syntax_basic | option_bit::collate_ranges | option_bit::no_perl_extensions, L"a\\{2\\}", {"aa"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(narrow(row.include) + " flags " + std::to_string(row.flags));
    EXPECT_EQ(gather(row.flags | option_bit::filename_regex, row.include), row.expected);
  }
}

TEST_F(FileSetTest, AttributesNeedTheirOptions) {
  make_files(dir.path(), {"plain.txt", ".dot.txt", "listed.txt", "locked.txt", ".both.txt"});
  write_file(dir / ".hidden", "listed.txt\n");
  for (const char* name : {"locked.txt", ".both.txt"})
    fs::permissions(dir / name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  fs::create_symlink("plain.txt", dir / "link.txt");
  fs::create_directory(dir / "sub.txt");
  fs::create_symlink("sub.txt", dir / "folder_link.txt");
  fs::create_symlink("missing", dir / "dangling.txt");
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0644), 0);

  using namespace option_bit;
  struct Row {
    std::uint32_t options;
    Names expected;
  };
  // Without options only plain.txt is gathered. A dot name or a listed name needs match_hidden,
  // locked.txt needs match_read_only, .both.txt needs both of these, and link.txt needs
  // match_system. The folder, the folder link, the dangling link and the pipe stay out under every
  // option.
  const Row rows[] = {
      {0, {"plain.txt"}},
      {match_hidden, {".dot.txt", "listed.txt", "plain.txt"}},
      {match_read_only, {"locked.txt", "plain.txt"}},
      {match_hidden | match_read_only, {".both.txt", ".dot.txt", "listed.txt", "locked.txt", "plain.txt"}},
      {match_system, {"link.txt", "plain.txt"}},
      {match_hidden | match_system | match_read_only,
       {".both.txt", ".dot.txt", "link.txt", "listed.txt", "locked.txt", "plain.txt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    EXPECT_EQ(gather(wildcards | row.options, L"*.txt"), row.expected);
  }
}

TEST_F(FileSetTest, WalksOnlyTheCheckedFolders) {
  make_files(dir.path(), {"r.txt"});
  make_files(dir / "sub", {"s.txt"});
  make_files(dir / "sub" / "deeper", {"d.txt"});
  settings().flags = wildcards;
  file_set set(context);
  // A folder given with its trailing "/", one that does not exist, and a checked subfolder.
  EXPECT_EQ(set.gather({dir.wide() + L"/", dir.wide("missing"), dir.wide("sub")}, L"*", L"", true), 2u);
  EXPECT_EQ(relative(set), (Names{"r.txt", "sub/s.txt"}));
  EXPECT_TRUE(set.subfolders());
  EXPECT_EQ(set.include_filter(), L"*");
  EXPECT_TRUE(set.root_folder().empty());
}

TEST_F(FileSetTest, ListsNamesExactlyAsTheyAre) {
  // A backslash is part of a Linux name, and bytes that are not UTF-8 must survive.
  make_files(dir.path(), {"a\\b.txt", "caf\xE9.txt"});
  settings().flags = wildcards;
  file_set set(context);
  ASSERT_EQ(set.gather({dir.wide()}, L"*.txt", L"", false), 2u);
  EXPECT_EQ(relative(set), (Names{"a\\b.txt", "caf\xE9.txt"}));
  // Each gathered path, turned back into bytes, names a file on disk, so no byte was altered on
  // the way.
  for (const std::wstring& path : set.paths()) EXPECT_TRUE(fs::is_regular_file(narrow(path))) << narrow(path);
}

TEST_F(FileSetTest, SameFiltersReturnAtOnce) {
  make_files(dir.path(), {"a.txt"});
  settings().flags = wildcards;
  file_set set(context);
  EXPECT_EQ(set.gather({dir.wide()}, L"", L"", false), 0u);  // a fresh set counts as gathered with empty filters
  // The shortcut does not set busy either: no change is reported.
  EXPECT_TRUE(context.busy_changes.empty());

  EXPECT_EQ(set.gather({dir.wide()}, L"*.txt", L"", false), 1u);
  EXPECT_EQ(context.busy_changes, (std::vector<bool>{true, false}));
  write_file(dir / "b.txt", "x");
  // The same folders and filters give back the earlier count, so the new b.txt is not seen and
  // busy is not touched.
  EXPECT_EQ(set.gather({dir.wide()}, L"*.txt", L"", false), 1u);
  EXPECT_EQ(context.busy_changes.size(), 2u);

  // A changed exclude filter walks the folder again, finds b.txt, and sets and clears busy once
  // more.
  EXPECT_EQ(set.gather({dir.wide()}, L"*.txt", L"*.bak", false), 2u);
  EXPECT_EQ(context.busy_changes.size(), 4u);
}

TEST_F(FileSetTest, BadFiltersThrowAndLeaveTheFormIdle) {
  make_files(dir.path(), {"a.txt"});
  settings().flags = wildcards;
  {
    file_set set(context);
    // An empty include filter throws after busy was set, busy is still cleared, and no path is
    // kept.
    EXPECT_THROW(set.gather({dir.wide()}, L"", L"*.bak", false), std::invalid_argument);
    EXPECT_EQ(context.busy_changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(set.paths().size(), 0u);
  }
  // An unclosed bracket gets the regular-expression library's own message.
  std::string expected;
  try {
    // The wildcard "[abc" becomes the pattern "[abc$", compiled in perl syntax without case, so
    // this gets the message that the gathering should pass on.
    Regex(L"[abc$", boost::regex_constants::perl | boost::regex_constants::icase);
  } catch (const boost::regex_error& error) {
    expected = error.what();
  }
  ASSERT_FALSE(expected.empty());
  file_set set(context);
  try {
    set.gather({dir.wide()}, L"[abc", L"", false);
    ADD_FAILURE() << "no exception";
  } catch (const boost::regex_error& error) {
    EXPECT_EQ(std::string(error.what()), expected);
  }
  // Busy is cleared after this failure too.
  EXPECT_FALSE(context.busy);
  // A failed gathering is not remembered as done with those filters.
  EXPECT_THROW(set.gather({dir.wide()}, L"[abc", L"", false), boost::regex_error);
}

TEST_F(FileSetTest, CancelStopsTheWalk) {
  make_files(dir / "one", {"a.txt", "b.txt", "c.txt", "d.txt"});
  make_files(dir / "two", {"e.txt"});
  settings().flags = wildcards;
  // The first check comes from SetBusy(true), then one after each candidate file.
  context.on_check = [](TestContext& c) {
    // Check 3 comes right after b.txt and sets cancel, so c.txt and d.txt in folder one, and
    // everything in folder two, stay out.
    if (c.checks == 3) c.cancel = true;
  };
  file_set set(context);
  // The count covers only what was gathered before the cancel.
  EXPECT_EQ(set.gather({dir.wide("one"), dir.wide("two")}, L"*.txt", L"", false), 2u);
  EXPECT_EQ(relative(set), (Names{"one/a.txt", "one/b.txt"}));
  EXPECT_TRUE(set.cancelled());
  EXPECT_FALSE(context.busy);
}

}  // namespace
}  // namespace corvasta
