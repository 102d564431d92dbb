// Loading a text file of limited size: the text as the program's decoder gives it, the
// limit checked before the bytes are decoded, and the stamp of the file read.
#include "files/text_file_load.h"

#include <gtest/gtest.h>

#include <string>

#include "files/exceptions.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::TempDir;
using test::write_file;

constexpr std::int64_t limit = 256 * 1024;

TEST(TextFileLoad, DecodesTheTextAndStampsTheFile) {
  struct Row {
    const wchar_t* encoding;
    std::string bytes;
    std::wstring text;
  } rows[] = {
      {L"ISO-8859-1", "caf\xe9\r\nna\xefve\rend\n", L"caf\u00e9\r\nna\u00efve\rend\n"},
      {L"UTF-8", "\xEF\xBB\xBF" "a\xf0\x9f\x98\x80", L"a\U0001F600"},
      {L"UTF-16", std::string("\xFF\xFE" "a\0", 4), L"a"},
      {L"UTF-8", "", L""},
      {L"UTF-8", std::string(limit, 'x'), std::wstring(limit, L'x')},  // exactly at the limit
  };
  for (const Row& row : rows) {
    TempDir dir;
    write_file(dir / "f.txt", row.bytes);
    const LoadedText loaded = load_text_file(dir.wide("f.txt"), row.encoding, limit);
    EXPECT_EQ(loaded.text, row.text) << row.bytes.size();
    EXPECT_EQ(loaded.stamp, stamp_of(dir.wide("f.txt"))) << row.bytes.size();
  }
}

// Undecodable bytes past the limit: the size is what is reported, so the bytes were
// never decoded.
TEST(TextFileLoad, AFileOverTheLimitIsRefusedFirst) {
  TempDir dir;
  write_file(dir / "big.txt", std::string(limit + 1, '\xff'));
  try {
    load_text_file(dir.wide("big.txt"), L"UTF-8", limit);
    FAIL() << "no error";
  } catch (const file_too_large& failure) {
    EXPECT_EQ(failure.message(), L"Cannot load files > 256 KB");
  }
}

TEST(TextFileLoad, FailuresOfTheDecoderAndTheFileSystem) {
  TempDir dir;
  write_file(dir / "bad.txt", "ab\xff");
  EXPECT_THROW(load_text_file(dir.wide("bad.txt"), L"UTF-8", limit), converter::conversion_error);
  EXPECT_THROW(load_text_file(dir.wide("bad.txt"), L"no-such-encoding", limit), converter::conversion_error);
  EXPECT_THROW(load_text_file(dir.wide("missing.txt"), L"UTF-8", limit), mapfile_error);
  EXPECT_THROW(load_text_file(dir.wide(""), L"UTF-8", limit), mapfile_error);  // a folder
}

}  // namespace
}  // namespace corvasta
