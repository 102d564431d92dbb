#include "app/command_line.h"
#include "config/utf8_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

struct ParseCase {
  const wchar_t* text;
  const wchar_t* config_file;
  const wchar_t* test_file;
  const wchar_t* folder;
  const wchar_t* encoding;
  bool single_instance;
};

const ParseCase parse_cases[] = {
    {L"", L"", L"", L"", L"", false},
    {L"-c my.xml -t a.txt -f /srv/www -e UTF-8 -s", L"my.xml", L"a.txt", L"/srv/www", L"UTF-8", true},
    // "/" introduces an option like "-", and the letter may be upper case.
    {L"/F /home/ann /E ISO-8859-1 /S", L"", L"", L"/home/ann", L"ISO-8859-1", true},
    // A quoted value may hold blanks; without quotes the value ends at the first blank.
    {L"-f \"/home/ann/My Documents\" -t notes.txt", L"", L"notes.txt", L"/home/ann/My Documents", L"", false},
    {L"-f /home/ann/My Documents", L"", L"", L"/home/ann/My", L"", false},
    // An option followed directly by another leaves the first empty and still reads the second.
    {L"-t -e UTF-16", L"", L"", L"", L"UTF-16", false},
    {L"-t-e UTF-16", L"", L"", L"", L"UTF-16", false},
    // White space between the letter and the value is skipped; none is needed either.
    {L"-f\t  /tmp", L"", L"", L"/tmp", L"", false},
    {L"-f/tmp -eUTF-8", L"", L"", L"/tmp", L"UTF-8", false},
    // Unknown options are read and dropped; -f wins over a folder given alone.
    {L"-x dropped loose \"also loose\" -f kept", L"", L"", L"kept", L"", false},
    {L"-f kept loose", L"", L"", L"kept", L"", false},
    {L"first \"second one\"", L"", L"", L"second one", L"", false},
    // A value standing alone is the folder, as a file manager's "Open With" gives it; a "/"
    // followed by more than one letter starts a path, not an option.
    {L"/home/ann/notes", L"", L"", L"/home/ann/notes", L"", false},
    {L"-s \"/home/ann/My Documents\"", L"", L"", L"/home/ann/My Documents", L"", true},
    {L"-e UTF-8 /f", L"", L"", L"", L"UTF-8", false},
    {L"/", L"", L"", L"/", L"", false},
    {L"/s/t -t a.txt", L"", L"a.txt", L"/s/t", L"", false},
    // A quoted value directly followed by the next option; an unclosed quote runs to the end.
    {L"-f \"a b\"-e UTF-8", L"", L"", L"a b", L"UTF-8", false},
    {L"-f \"open ended -e x", L"", L"", L"open ended -e x", L"", false},
    // A later option replaces an earlier one; an option letter at the very end reads nothing.
    {L"-f one -f two -f", L"", L"", L"", L"", false},
    {L"-s", L"", L"", L"", L"", true},
    {L"-", L"", L"", L"", L"", false},
};

class ParseCommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLine, ReadsEachField) {
  const ParseCase& c = GetParam();
  const CommandLine line = parse_command_line(c.text);
  EXPECT_EQ(line.config_file, c.config_file);
  EXPECT_EQ(line.test_file, c.test_file);
  EXPECT_EQ(line.folder, c.folder);
  EXPECT_EQ(line.encoding, c.encoding);
  EXPECT_EQ(line.single_instance, c.single_instance);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLine, ::testing::ValuesIn(parse_cases));

TEST(ParseCommandLine, KeepsTheFirst260CharactersOfAValue) {
  const std::wstring long_folder = L"/" + std::wstring(300, L'd');
  EXPECT_EQ(parse_command_line(L"-f " + long_folder + L" -e UTF-8").folder, long_folder.substr(0, 260));
  EXPECT_EQ(parse_command_line(L"-f \"" + long_folder + L"\" -e UTF-8").encoding, L"UTF-8");
  EXPECT_EQ(parse_command_line(L"-t " + std::wstring(260, L't')).test_file, std::wstring(260, L't'));
}

TEST(RemoveSingleInstanceSwitch, TakesOutTheFirstLoneSwitchOnly) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"-s -f /tmp", L" -f /tmp"},
      {L"-f /tmp -s", L"-f /tmp "},
      {L"-f /a-s -s -s", L"-f /a-s  -s"},
      {L"-sf /tmp", L"-sf /tmp"},
      {L"/s -f x", L"/s -f x"},
      {L"", L""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(remove_single_instance_switch(text), expected) << text;
}

TEST(JoinArguments, QuotesWhatHoldsBlanksSoThatParsingReadsTheSameValues) {
  const std::vector<std::wstring> arguments = {L"-s", L"-f", L"/home/ann/My Documents", L"-t", L"", L"-e", L"UTF-8"};
  const std::wstring text = join_arguments(arguments);
  EXPECT_EQ(text, L"-s -f \"/home/ann/My Documents\" -t \"\" -e UTF-8");
  const CommandLine line = parse_command_line(text);
  EXPECT_TRUE(line.single_instance);
  EXPECT_EQ(line.folder, L"/home/ann/My Documents");
  EXPECT_EQ(line.test_file, L"");
  EXPECT_EQ(line.encoding, L"UTF-8");
}

TEST(ArgumentText, MakesARelativeFolderAbsoluteForARunningInstance) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "My Texts/sub");
  const std::filesystem::path relative = std::filesystem::relative(dir / "My Texts", std::filesystem::current_path());
  const std::string folder = relative.string() + "/sub/.";
  const std::string file = relative.string() + "/missing.txt";
  const char* const argv[] = {"corvasta", "-s", "-f", folder.c_str(), "-t", file.c_str(), "-e", "UTF-8"};
  const CommandLine line = parse_command_line(argument_text(8, argv));
  EXPECT_TRUE(line.single_instance);
  EXPECT_EQ(line.folder, (dir / "My Texts/sub").wstring());
  EXPECT_EQ(line.test_file, from_utf8(file));  // not a folder: as given
  EXPECT_EQ(line.encoding, L"UTF-8");
}

}  // namespace
}  // namespace corvasta
