#include "files/utf8_validation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "config/utf8_text.h"
#include "files/codec.h"

namespace corvasta {
namespace {

using utf8_validation_detail::portable_valid_prefix;

// The decoder's own reading: sequence after sequence until one is not valid.
std::size_t decoder_prefix(std::string_view bytes) {
  std::size_t i = 0;
  std::uint32_t code_point = 0;
  while (i < bytes.size()) {
    const std::size_t length = utf8_sequence_at(bytes, i, code_point);
    if (length == 0) break;
    i += length;
  }
  return i;
}

// Whether ICU's converter, as the program opens it, decodes the bytes without error.
bool icu_decodes(std::string_view bytes) {
  static converter::codec codec;
  static const bool opened = codec.open(L"UTF-8");
  EXPECT_TRUE(opened);
  codec.reset();
  codec.decode_all(bytes);
  const bool ok = codec.status() <= 0;
  codec.set_status(converter::status_ok);
  return ok;
}

// Puts bytes after `before` bytes of Greek-and-ASCII text and before some more, so that
// the sequence falls at every place in the validator's blocks.
std::string embedded(std::string_view bytes, std::size_t before, bool at_end) {
  std::string out;
  while (out.size() < before) out += (out.size() % 3 == 0) ? "a" : "\xce\xb1";  // a, alpha
  out.resize(before);
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0xC0) out.pop_back();
  out += bytes;
  if (!at_end) out += "tail \xce\xb2 text of some length to pass a block";
  return out;
}

void expect_same_verdict(const std::string& bytes, const std::string& label) {
  const std::size_t expected = decoder_prefix(bytes);
  ASSERT_EQ(valid_utf8_prefix(bytes), expected) << label << " " << testing::PrintToString(bytes);
  ASSERT_EQ(portable_valid_prefix(bytes), expected) << label << " " << testing::PrintToString(bytes);
  ASSERT_EQ(is_valid_utf8(bytes), icu_decodes(bytes)) << label << " " << testing::PrintToString(bytes);
}

TEST(Utf8Validation, SequencesAtTheEdgesOfValidity) {
  struct Row {
    std::string bytes;
    bool valid;
  } rows[] = {
      {"", true},
      {"plain ASCII \x7f", true},
      {std::string("nul \0 inside", 12), true},
      {"\xc2\x80", true},                    // U+0080
      {"\xdf\xbf", true},                    // U+07FF
      {"\xe0\xa0\x80", true},                // U+0800
      {"\xed\x9f\xbf", true},                // U+D7FF, before the surrogates
      {"\xee\x80\x80", true},                // U+E000, after them
      {"\xef\xbf\xbf", true},                // U+FFFF
      {"\xf0\x90\x80\x80", true},            // U+10000
      {"\xf4\x8f\xbf\xbf", true},            // U+10FFFF
      {"\xc0\x80", false},                   // overlong NUL
      {"\xc1\xbf", false},                   // overlong 7F
      {"\xe0\x80\x80", false},               // overlong three bytes
      {"\xe0\x9f\xbf", false},
      {"\xf0\x80\x80\x80", false},           // overlong four bytes
      {"\xf0\x8f\xbf\xbf", false},
      {"\xed\xa0\x80", false},               // U+D800
      {"\xed\xbf\xbf", false},               // U+DFFF
      {"\xf4\x90\x80\x80", false},           // U+110000
      {"\xf5\x80\x80\x80", false},
      {"\xf8\x88\x80\x80\x80", false},       // five-byte form
      {"\xff", false},
      {"\xfe", false},
      {"\x80", false},                       // stray continuation byte
      {"\xc3\xa9\xa9", false},               // one continuation too many
      {"\xc3", false},                       // cut off by the end
      {"\xe2\x82", false},
      {"\xf0\x9f\x98", false},
      {"\xe2\x82" "A", false},               // cut off by ASCII
      {"\xf0\x9f\x98\xc3\xa9", false},       // cut off by another lead byte
  };
  for (const Row& row : rows) {
    EXPECT_EQ(icu_decodes(row.bytes), row.valid) << "ICU disagrees with the table on " << testing::PrintToString(row.bytes);
    for (std::size_t before : {0, 1, 2, 29, 30, 31, 32, 33, 61, 62, 63, 64, 65, 127, 128, 200}) {
      for (bool at_end : {false, true}) {
        const std::string bytes = embedded(row.bytes, before, at_end);
        const std::string label = testing::PrintToString(row.bytes) + " after " + std::to_string(before) +
                                  (at_end ? " at the end" : "");
        expect_same_verdict(bytes, label);
        EXPECT_EQ(is_valid_utf8(bytes), row.valid) << label << " " << testing::PrintToString(bytes);
      }
    }
  }
}

// Every pair of leading bytes, followed by bytes that end or continue a sequence, at
// places that move through the blocks.
TEST(Utf8Validation, EveryLeadingBytePair) {
  const unsigned char followers[] = {0x41, 0x80, 0xBF, 0xC3};
  std::string bytes;
  for (unsigned first = 0x80; first < 0x100; ++first) {
    for (unsigned second = 0; second < 0x100; ++second) {
      for (unsigned char third : followers) {
        for (unsigned char fourth : followers) {
          const std::size_t before = (first * 7 + second + third + fourth) % 70;
          const char sequence[] = {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third),
                                   static_cast<char>(fourth)};
          bytes = embedded(std::string_view(sequence, 4), before, (first + second) % 2 == 0);
          const std::size_t expected = decoder_prefix(bytes);
          ASSERT_EQ(valid_utf8_prefix(bytes), expected) << testing::PrintToString(bytes);
          ASSERT_EQ(portable_valid_prefix(bytes), expected) << testing::PrintToString(bytes);
        }
      }
    }
  }
}

// Random byte strings, mostly valid text with a fault or two: the validator, its portable
// form, the decoder's reading and ICU agree on every one.
TEST(Utf8Validation, RandomNearValidBytes) {
  std::mt19937 rng(20261213);
  const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
  const std::uint32_t edges[] = {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  const char* faults[] = {"\x80", "\xbf", "\xc0\x80", "\xc1", "\xe0\x80", "\xed\xa0\x80", "\xf4\x90", "\xf5",
                          "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98"};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const std::uint32_t length = below(round % 10 == 0 ? 600 : 150);
    const int kind = static_cast<int>(below(4));  // ASCII, two-byte letters, anything, edges
    while (bytes.size() < length) {
      std::uint32_t code_point;
      switch (below(3) == 0 ? 0 : kind) {
        case 0: code_point = below(0x80); break;
        case 1: code_point = 0x370 + below(0x100); break;
        case 2: code_point = below(0x110000); break;
        default: code_point = edges[below(std::size(edges))]; break;
      }
      if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
      append_utf8(bytes, code_point);
    }
    for (std::uint32_t n = below(3); n > 0 && !bytes.empty(); --n) {
      const std::size_t at = below(static_cast<std::uint32_t>(bytes.size()) + 1);
      switch (below(4)) {
        case 0: bytes.insert(at, faults[below(std::size(faults))]); break;
        case 1: if (at < bytes.size()) bytes[at] = static_cast<char>(below(256)); break;
        case 2: bytes.resize(at); break;  // may cut a sequence
        default: if (at < bytes.size()) bytes.erase(at, 1); break;
      }
    }
    expect_same_verdict(bytes, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace corvasta
