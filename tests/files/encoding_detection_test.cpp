#include "files/encoding_detection.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

using namespace std::string_literals;

// Not the default, so that a file in the fallback shows it came from the caller.
const std::wstring fallback = L"iso-8859-15";

struct Case {
  const char* name;
  std::string bytes;
  bool binary;
  std::wstring encoding;  // empty where binary
};

std::string ascii(std::size_t length) {
  std::string text;
  while (text.size() < length) text += "a line of plain text\n";
  text.resize(length);
  return text;
}

std::vector<Case> cases() {
  return {
      // A byte-order mark names the encoding, whatever follows it.
      {"UTF-8 mark", "\xef\xbb\xbf" "caf\xc3\xa9", false, L"UTF-8"},
      {"UTF-8 mark alone", "\xef\xbb\xbf", false, L"UTF-8"},
      {"UTF-8 mark, then bytes that are not UTF-8", "\xef\xbb\xbf" "caf\xe9", false, L"UTF-8"},
      {"UTF-16LE mark", "\xff\xfe" "G\0r\0\xfc\0\x13\x20"s, false, L"UTF-16LE"},
      {"UTF-16BE mark", "\xfe\xff" "\0G\0r\0\xfc\x20\x13"s, false, L"UTF-16BE"},
      {"UTF-16BE mark, then no NUL byte", "\xfe\xff" "\x65\xe5\x67\x2c", false, L"UTF-16BE"},
      {"UTF-32LE mark", "\xff\xfe\0\0" "a\0\0\0\x00\xf6\x01\0"s, false, L"UTF-32LE"},
      {"UTF-32BE mark", "\0\0\xfe\xff" "\0\0\0a\0\x01\xf6\x00"s, false, L"UTF-32BE"},
      // No mark: UTF-8 when valid throughout and without NUL.
      {"empty", "", false, L"UTF-8"},
      {"ASCII with CRLF", "plain text\r\nline two\r\n", false, L"UTF-8"},
      {"UTF-8 of 2, 3 and 4 bytes", "a\xc3\xa9" "b\xe2\x82\xac" "c\xf0\x9f\x98\x80" "d", false, L"UTF-8"},
      {"UTF-8 ending in a 4-byte sequence", "x\xf0\x9f\x98\x80", false, L"UTF-8"},
      // UTF-16 without a mark, by its NUL bytes.
      {"UTF-16LE ASCII", "t\0e\0x\0t\0\r\0\n\0"s, false, L"UTF-16LE"},
      {"UTF-16BE ASCII", "\0t\0e\0x\0t\0\r\0\n"s, false, L"UTF-16BE"},
      {"UTF-16LE Latin text", "G\0r\0\xfc\0\xdf\0" "e\0 \0\x13\x20 \0\x1c\x20" "a\0\x1d\x20"s, false, L"UTF-16LE"},
      // NUL bytes otherwise: binary.
      {"UTF-16LE ASCII of odd length", "t\0e\0x\0t"s, true, L""},
      {"one stray NUL among text", "abcdefgh\0ijklmn"s, true, L""},
      {"UTF-32LE without mark", "t\0\0\0e\0\0\0x\0\0\0"s, true, L""},
      {"UTF-32BE without mark", "\0\0\0t\0\0\0e\0\0\0x"s, true, L""},
      {"NUL in valid UTF-8", "caf\xc3\xa9\0\0 and more"s, true, L""},
      {"NUL after the first 4 KB of text", ascii(5000) + "\0"s + "end", true, L""},
      {"NUL after bytes that are not UTF-8", "caf\xe9" + ascii(5000) + "\0"s, true, L""},
      // Neither: the fallback.
      {"windows-1252 text", "caf\xe9 \x96 \x93quoted\x94", false, fallback},
      {"a sequence cut at the very end", "ab\xf0\x9f\x98", false, fallback},
      {"a lead byte at the very end", "ab\xc3", false, fallback},
      {"a sequence cut before ASCII", "a\xe2\x82x", false, fallback},
      {"a continuation byte too many", "\xf0\x9f\x98\x80\x80", false, fallback},
      {"a stray continuation byte first", "\x80" "abc", false, fallback},
      {"an overlong form", "a\xe0\x80\xaf", false, fallback},
      {"a surrogate", "\xed\xa0\x80z", false, fallback},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, fallback},
      {"not UTF-8 after the first 4 KB", ascii(5000) + "\xe9", false, fallback},
  };
}

std::string shown(const detected_encoding& found) {
  return found.binary ? "binary" : test::narrow(found.encoding);
}

// The incremental detector over bytes given as pieces that end at the cuts, from the start.
detected_encoding detect_in_pieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
  encoding_detector detector;
  detector.start(std::string_view(bytes).substr(0, 4096), bytes.size());
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    detector.take(std::string_view(bytes).substr(from, cut - from));
    from = cut;
  }
  detector.take(std::string_view(bytes).substr(from));
  return detector.result(fallback);
}

TEST(EncodingDetection, TellsEachFileByItsBytes) {
  for (const Case& c : cases()) {
    const detected_encoding found = detect_encoding(c.bytes, fallback);
    EXPECT_EQ(shown(found), c.binary ? "binary" : test::narrow(c.encoding)) << c.name;
  }
}

// Pieces of every size, cut at every place (in three pieces for short files, inside the
// sequences and between them), tell what the whole bytes tell.
TEST(EncodingDetection, PiecesAgreeWithTheWholeBytes) {
  for (const Case& c : cases()) {
    const std::string whole = shown(detect_encoding(c.bytes, fallback));
    const std::size_t size = c.bytes.size();
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < size; ++i) every_byte.push_back(i);
    EXPECT_EQ(shown(detect_in_pieces(c.bytes, every_byte)), whole) << c.name << ", a byte at a time";
    for (std::size_t first = 0; first <= size; ++first) {
      EXPECT_EQ(shown(detect_in_pieces(c.bytes, {first})), whole) << c.name << ", cut at " << first;
      if (size > 64) continue;
      for (std::size_t second = first; second <= size; ++second)
        EXPECT_EQ(shown(detect_in_pieces(c.bytes, {first, second})), whole)
            << c.name << ", cut at " << first << " and " << second;
    }
  }
}

}  // namespace
}  // namespace corvasta
