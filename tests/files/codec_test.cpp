// The codec converts UTF-8 itself wherever that gives what ICU gives. Random texts, cut
// into random pieces and converted into targets from one byte or character upwards, run
// through a codec doing that and through one leaving everything to ICU, call by call.

#include "files/codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace corvasta {
namespace {

using converter::codec;

// What one call did: its status, how far into its piece the text has been read (-1 where
// the two ways may differ: ICU reads ahead into its own buffer when the target fills, and
// an encoding error leaves the source after what ICU was handed) and how much it wrote (-1
// after a decoding error, where the units ICU decoded but did not deliver are dropped).
struct Call {
  std::int32_t status;
  std::ptrdiff_t consumed;
  std::ptrdiff_t written;
  bool operator==(const Call&) const = default;
};

template <typename From, typename To>
struct Trace {
  std::vector<Call> calls;
  std::basic_string<To> output;
  bool operator==(const Trace&) const = default;
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : rng_(seed) {}
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::uint32_t between(std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng_);
  }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  // Sizes of the pieces a text is handed over in, and of the targets.
  std::vector<std::size_t> pieces(std::size_t length) {
    std::vector<std::size_t> out;
    if (chance(30)) return {length};
    while (length > 0) {
      const std::size_t n = std::min(length, 1 + below(chance(50) ? 6 : 80));
      out.push_back(n);
      length -= n;
    }
    return out.empty() ? std::vector<std::size_t>{0} : out;
  }
  std::size_t target_size() {
    switch (below(3)) {
      case 0: return 1 + below(4);
      case 1: return 1 + below(40);
      default: return 100000;
    }
  }

 private:
  std::mt19937 rng_;
};

// Converts text piece by piece (flushing with the last), each call into a fresh target of
// a random size, repeating a call while the target fills up, as the program's readers and
// writers do. Stops at the first error.
template <typename From, typename To, typename Convert>
Trace<From, To> convert(codec& c, const std::basic_string<From>& text, const std::vector<std::size_t>& pieces,
                        std::vector<std::size_t> targets, Convert call, bool is_encode) {
  Trace<From, To> trace;
  std::size_t at = 0, next_target = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const From* source = text.data() + at;
    const From* const source_end = source + pieces[i];
    const bool flush = i + 1 == pieces.size();
    while (true) {
      const std::size_t size = targets[next_target++ % targets.size()];
      std::basic_string<To> target(size, To{});
      To* t = target.data();
      call(c, source, source_end, t, target.data() + size, flush);
      const std::int32_t status = c.status();
      const bool error = status > 0 && status != converter::status_buffer_overflow;
      trace.output.append(target.data(), static_cast<std::size_t>(t - target.data()));
      const bool read_known = status <= 0 || (error && !is_encode);
      trace.calls.push_back({status, read_known ? source - (text.data() + at) : -1,
                             error && !is_encode ? -1 : t - target.data()});
      if (error) {
        if (!is_encode) trace.output.clear();
        return trace;
      }
      if (status != converter::status_buffer_overflow) break;
    }
    at += pieces[i];
  }
  return trace;
}

std::string bytes_of(std::uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::uint32_t random_character(Random& random) {
  switch (random.below(3)) {
    case 0: return random.between(0x80, 0x7FF);
    case 1: return random.chance(50) ? random.between(0x800, 0xD7FF) : random.between(0xE000, 0xFFFF);
    default: return random.between(0x10000, 0x10FFFF);
  }
}

std::string random_bytes(Random& random, bool with_faults) {
  static const char* const faults[] = {
      "\xff", "\x80", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\xf0\x9f\x98", "\xc3", "\xf5\x80",
  };
  std::string out;
  for (std::size_t parts = random.below(30); parts > 0; --parts) {
    if (with_faults && random.chance(4)) {
      out += faults[random.below(std::size(faults))];
    } else if (random.chance(40)) {
      for (std::size_t n = 1 + random.below(random.chance(50) ? 70 : 8); n > 0; --n)
        out += static_cast<char>(random.between(0x20, 0x7E));
    } else {
      out += bytes_of(random_character(random));
    }
  }
  return out;
}

std::wstring random_wide(Random& random, bool with_faults) {
  std::wstring out;
  for (std::size_t parts = random.below(30); parts > 0; --parts) {
    if (with_faults && random.chance(5)) {
      switch (random.below(5)) {
        case 0: out += static_cast<wchar_t>(random.between(0xD800, 0xDBFF)); break;  // lone lead
        case 1: out += static_cast<wchar_t>(random.between(0xDC00, 0xDFFF)); break;  // lone trail
        case 2:  // a pair as two characters, which ICU joins
          out += static_cast<wchar_t>(random.between(0xD800, 0xDBFF));
          out += static_cast<wchar_t>(random.between(0xDC00, 0xDFFF));
          break;
        case 3: out += static_cast<wchar_t>(random.between(0x110000, 0x7FFFFFFF)); break;
        default: out += static_cast<wchar_t>(-1); break;
      }
    } else if (random.chance(40)) {
      for (std::size_t n = 1 + random.below(random.chance(50) ? 70 : 8); n > 0; --n)
        out += static_cast<wchar_t>(random.between(0x20, 0x7E));
    } else {
      out += static_cast<wchar_t>(random_character(random));
    }
  }
  return out;
}

void decode_call(codec& c, const char*& s, const char* e, wchar_t*& t, wchar_t* te, bool flush) {
  c.decode(s, e, t, te, flush);
}
void encode_call(codec& c, const wchar_t*& s, const wchar_t* e, char*& t, char* te, bool flush) {
  c.encode(s, e, t, te, flush);
}

struct Codecs {
  Codecs() {
    EXPECT_TRUE(direct.open(L"UTF-8"));
    EXPECT_TRUE(plain.open(L"UTF-8"));
    plain.set_direct_utf8(false);
  }
  codec direct, plain;
};

// Random texts of From through both codecs, each cut into the same pieces and converted
// into targets of the same sizes.
template <typename From, typename To, typename MakeText, typename Convert>
void compare_ways(std::uint32_t seed, MakeText make_text, Convert call, bool is_encode) {
  Random random(seed);
  Codecs codecs;
  for (int round = 0; round < 3000; ++round) {
    const std::basic_string<From> text = make_text(random, random.chance(40));
    const auto pieces = random.pieces(text.size());
    std::vector<std::size_t> targets;
    for (int i = 0; i < 8; ++i) targets.push_back(random.target_size());
    codecs.direct.reset();
    codecs.plain.reset();
    const auto direct = convert<From, To>(codecs.direct, text, pieces, targets, call, is_encode);
    const auto plain = convert<From, To>(codecs.plain, text, pieces, targets, call, is_encode);
    ASSERT_EQ(direct.calls, plain.calls) << "round " << round;
    ASSERT_TRUE(direct.output == plain.output) << "round " << round;
  }
}

TEST(CodecUtf8, DecodingGivesWhatIcuGives) {
  compare_ways<char, wchar_t>(1213, random_bytes, decode_call, false);
}

TEST(CodecUtf8, EncodingGivesWhatIcuGives) {
  compare_ways<wchar_t, char>(1312, random_wide, encode_call, true);
}

// Where encoding stops, and what it has written by then.
TEST(CodecUtf8, EncodingStopsWhereIcuStops) {
  struct Row {
    std::wstring text;
    std::size_t target;
    std::int32_t status;
    std::string written;
    std::ptrdiff_t consumed;  // -1: not checked (ICU has read ahead)
  } rows[] = {
      {L"ab\u00e9", 3, U_BUFFER_OVERFLOW_ERROR, "ab\xc3", -1},        // é cut after its first byte
      {L"ab\U0001F600", 4, U_BUFFER_OVERFLOW_ERROR, "ab\xf0\x9f", -1},
      {L"ab\u20ac", 5, U_ZERO_ERROR, "ab\xe2\x82\xac", 3},              // fills the target exactly
      {L"ab" + std::wstring(1, wchar_t(0x110000)) + L"c", 10, U_ILLEGAL_CHAR_FOUND, "ab", 2},
      {L"ab" + std::wstring(1, wchar_t(0xDC00)) + L"c", 10, U_ILLEGAL_CHAR_FOUND, "ab", -1},
      {L"ab" + std::wstring(1, wchar_t(0xD83D)) + std::wstring(1, wchar_t(0xDE00)), 10, U_ZERO_ERROR,
       "ab\xf0\x9f\x98\x80", 4},
  };
  for (const Row& row : rows) {
    for (const bool direct : {true, false}) {
      codec c;
      ASSERT_TRUE(c.open(L"UTF-8"));
      c.set_direct_utf8(direct);
      std::string target(row.target, '\0');
      const wchar_t* source = row.text.data();
      char* t = target.data();
      c.encode(source, row.text.data() + row.text.size(), t, target.data() + target.size(), true);
      const std::string label = test::narrow(row.text) + (direct ? " direct" : " icu");
      EXPECT_EQ(c.status(), row.status) << label;
      EXPECT_EQ(std::string(target.data(), t), row.written) << label;
      if (row.consumed >= 0) {
        EXPECT_EQ(source - row.text.data(), row.consumed) << label;
      }
    }
  }
}

// A character that filled the target is finished by the next call before anything else,
// even when its own call had taken all the text.
TEST(CodecUtf8, EncodingFinishesACutCharacterFirst) {
  codec c;
  ASSERT_TRUE(c.open(L"UTF-8"));
  const std::wstring first = L"a\u20ac", second = L"bc";
  std::string out;
  char target[2];
  const wchar_t* source = first.data();
  char* t = target;
  c.encode(source, first.data() + first.size(), t, target + 2, false);
  EXPECT_EQ(c.status(), U_BUFFER_OVERFLOW_ERROR);
  out.append(target, t);
  for (const std::wstring* text : {&first, &second}) {
    if (text == &second) source = second.data();
    do {
      t = target;
      c.encode(source, text->data() + text->size(), t, target + 2, text == &second);
      out.append(target, t);
    } while (c.status() == U_BUFFER_OVERFLOW_ERROR);
    EXPECT_EQ(c.status(), U_ZERO_ERROR);
  }
  EXPECT_EQ(out, "a\xe2\x82\xac" "bc");
}

TEST(CodecUtf8, CountingStopsBeforeWhatItCannotJudge) {
  struct Row {
    std::string bytes;
    std::int64_t limit;
    std::int64_t count;
    std::size_t consumed;
  } rows[] = {
      {std::string(100, 'a'), 1000, 100, 100},
      {std::string(100, 'a'), 37, 37, 37},
      {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", 100, 5, 11},
      {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z", 3, 3, 6},
      {std::string(40, 'a') + "\xff" + std::string(40, 'b'), 1000, 40, 40},
      {std::string(40, 'a') + "\xe2\x82", 1000, 40, 40},  // split at the end: left to the converter
      {"ab\xed\xa0\x80", 1000, 2, 2},                      // a surrogate
      {"ab\xf4\x90\x80\x80", 1000, 2, 2},                  // beyond U+10FFFF
      {"ab\xc0\x80", 1000, 2, 2},                          // overlong
  };
  for (const Row& row : rows) {
    const char* source = row.bytes.data();
    EXPECT_EQ(codec::count_valid_utf8(source, row.bytes.data() + row.bytes.size(), row.limit), row.count)
        << row.bytes;
    EXPECT_EQ(static_cast<std::size_t>(source - row.bytes.data()), row.consumed) << row.bytes;
  }
}

}  // namespace
}  // namespace corvasta
