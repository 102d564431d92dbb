#include "files/text_loader.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <random>
#include <string>

#include "config/utf8_text.h"
#include "files/encodings.h"
#include "files/exceptions.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::TempDir;

constexpr std::uint32_t page = 4096;

std::wstring loaded_text(text_loader& loader) { return std::wstring(loader.begin(), loader.end()); }

std::wstring load(const std::string& bytes, const std::wstring& encoding, std::uint32_t granularity = page) {
  TempDir dir;
  test::write_file(dir / "f", bytes);
  text_loader loader;
  loader.granularity = granularity;
  converter::open_or_throw(loader.converter, encoding);
  loader.load(dir.wide("f"));
  EXPECT_EQ(loader.source_size, bytes.size());
  return loaded_text(loader);
}

TEST(TextLoader, DecodesSmallFixturesInManyEncodings) {
  struct Row {
    const wchar_t* encoding;
    std::string bytes;
    std::wstring text;
  } rows[] = {
      {L"UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", L"café € \U0001F600"},
      {L"windows-1252", "caf\xe9 \x80", L"café €"},
      {L"ISO-8859-1", "\xe9t\xe9", L"été"},
      {L"UTF-16LE", std::string("h\0i\0\xac\x20", 6), L"hi€"},
      {L"UTF-16BE", std::string("\0h\xd8\x3d\xde\x00", 6), L"h\U0001F600"},
      {L"Shift_JIS", "\x93\xfa\x96\x7b", L"日本"},
      {L"KOI8-R", "\xd0\xd2\xc9\xd7\xc5\xd4", L"привет"},
      {L"EUC-KR", "\xc7\xd1\xb1\xdb", L"한글"},
      {L"Big5", "\xa4\xa4\xa4\xe5", L"中文"},
      {L"ISO-2022-JP", "\x1b$B\x46\x7c\x4b\x5c\x1b(B", L"日本"},
      {L"iso-8859-7", "\xe1\xe2\xe3", L"αβγ"},
      {L"cp866", "\xaf\xe0\xa8", L"при"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.encoding));
    EXPECT_EQ(load(row.bytes, row.encoding), row.text);
  }
}

// Multi-byte characters at every offset around the view boundaries.
TEST(TextLoader, SequencesSplitAcrossViewsAreCarried) {
  const std::string pieces[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  const std::wstring wide_pieces[] = {L"é", L"€", L"\U0001F600"};
  for (int kind = 0; kind < 3; ++kind) {
    for (std::size_t lead = page - 4; lead <= page; ++lead) {
      std::string bytes(lead, 'a');
      std::wstring text(lead, L'a');
      while (bytes.size() < 3 * page) bytes += pieces[kind], text += wide_pieces[kind];
      ASSERT_EQ(load(bytes, L"UTF-8"), text) << kind << " " << lead;
    }
  }
}

TEST(TextLoader, LargeTextFillsManySectionViews) {
  std::string bytes;
  std::wstring text;
  for (int i = 0; bytes.size() < 40 * page; ++i) {
    bytes += "line " + std::to_string(i) + " \xce\xb1\xce\xb2\n";
    text += L"line " + std::to_wstring(i) + L" αβ\n";
  }
  EXPECT_EQ(load(bytes, L"UTF-8"), text);
  EXPECT_EQ(load(bytes, L"UTF-8", 1u << 16), text);
}

TEST(TextLoader, ConversionErrors) {
  struct Row {
    std::string bytes;
    const wchar_t* encoding;
    std::int32_t code;
    const wchar_t* message;
  } rows[] = {
      {"abc\xe2\x82", L"UTF-8", 11, L"Character conversion: Incomplete input sequence."},
      {"ab\xff" "cd", L"UTF-8", 12, L"Character conversion: Illegal input sequence/combination of input units."},
      {std::string("a\0b", 3), L"UTF-16LE", 11, L"Character conversion: Incomplete input sequence."},
      {"\xa1", L"iso-8859-6", 10, L"Character conversion: Unmappable input sequence."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    try {
      load(row.bytes, row.encoding);
      ADD_FAILURE() << "no conversion_error";
    } catch (const converter::conversion_error& error) {
      EXPECT_EQ(error.code(), row.code);
      EXPECT_EQ(error.message(), row.message);
    }
  }
}

TEST(TextLoader, TruncatedSequenceAtTheEndOfALargeFile) {
  std::string bytes(3 * page, 'x');
  bytes += "\xf0\x9f\x98";
  try {
    load(bytes, L"UTF-8");
    FAIL();
  } catch (const converter::conversion_error& error) {
    EXPECT_EQ(error.code(), 11);
  }
}

TEST(TextLoader, Utf16LeCapacityAndLength) {
  TempDir dir;
  const std::string bytes = std::string("a\0b\0c\0d\0", 8);
  test::write_file(dir / "f", bytes);
  text_loader loader;
  converter::open_or_throw(loader.converter, L"UTF-16LE");
  loader.load(dir.wide("f"));
  // One wide character per two-byte minimum sequence... times the minimum size: 2N.
  EXPECT_EQ(loader.m_mapDst.size(), 16);
  EXPECT_EQ(loader.decoded_length, 4);
  EXPECT_EQ(loaded_text(loader), L"abcd");
}

// The mark of the encoding the file is read in is no text: it is skipped, and the form says
// it is to be written again. Another encoding's mark is text like any bytes.
TEST(TextLoader, ByteOrderMarkIsNotText) {
  const struct {
    const wchar_t* encoding;
    std::string bytes;
    std::wstring text;
    bool mark;
  } rows[] = {
      {L"UTF-8", "\xef\xbb\xbfhi", L"hi", true},
      {L"UTF-8", "\xef\xbb\xbf", L"", true},
      {L"UTF-16LE", std::string("\xff\xfeh\0", 4), L"h", true},
      {L"UTF-16BE", std::string("\xfe\xff\0h", 4), L"h", true},
      {L"UTF-32LE", std::string("\xff\xfe\0\0h\0\0\0", 8), L"h", true},
      {L"UTF-32BE", std::string("\0\0\xfe\xff\0\0\0h", 8), L"h", true},
      {L"UTF-16", std::string("\xff\xfeh\0", 4), L"h", true},
      {L"UTF-8", "h\xef\xbb\xbf", L"h\xFEFF", false},         // only at the start
      {L"UTF-16LE", std::string("\xfe\xff\0h", 4), L"\xFFFE\x6800", false},  // the other order's: text
      {L"windows-1252", "\xef\xbb\xbfhi", L"\u00ef\u00bb\u00bfhi", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    TempDir dir;
    test::write_file(dir / "f", row.bytes);
    for (const std::uint32_t granularity : {page, 4096u * 16}) {
      text_loader loader;
      loader.granularity = granularity;
      loader.set_encoding(row.encoding);
      loader.load(dir.wide("f"));
      EXPECT_EQ(loaded_text(loader), row.text);
      EXPECT_EQ(loader.form.byte_order_mark, row.mark);
    }
  }
}

// A file larger than a view is decoded view by view from after its mark, in both encodings
// that read the mark as a character.
TEST(TextLoader, MarkOfALargeFileIsNotText) {
  std::wstring text;
  for (int line = 0; text.size() < 3 * page; ++line) text += L"line " + std::to_wstring(line) + L" \u00e9\n";
  std::string utf8 = "\xef\xbb\xbf", utf16 = "\xff\xfe";
  for (const wchar_t c : text) {
    const std::wstring one(1, c);
    utf8 += to_utf8(one);
    utf16 += static_cast<char>(c & 0xff);
    utf16 += static_cast<char>(c >> 8);
  }
  for (const auto& [encoding, bytes] : {std::pair{L"UTF-8", utf8}, std::pair{L"UTF-16LE", utf16}}) {
    SCOPED_TRACE(to_utf8(encoding));
    TempDir dir;
    test::write_file(dir / "f", bytes);
    text_loader loader;
    loader.granularity = page;
    loader.set_encoding(encoding);
    loader.load(dir.wide("f"));
    EXPECT_TRUE(loader.form.byte_order_mark);
    EXPECT_EQ(loaded_text(loader), text);
  }
}

TEST(TextLoader, EmptyFileMakesNoSection) {
  TempDir dir;
  test::write_file(dir / "empty", "");
  text_loader loader;
  converter::open_or_throw(loader.converter, L"UTF-8");
  loader.load(dir.wide("empty"));
  EXPECT_EQ(loader.decoded_length, 0);
  EXPECT_EQ(loader.m_mapDst.size(), 0);
}

TEST(TextLoader, EachLoadReplacesThePreviousText) {
  TempDir dir;
  test::write_file(dir / "a", "first file");
  test::write_file(dir / "b", "\xff");
  test::write_file(dir / "c", "third");
  text_loader loader;
  converter::open_or_throw(loader.converter, L"UTF-8");
  loader.load(dir.wide("a"));
  EXPECT_THROW(loader.load(dir.wide("b")), converter::conversion_error);
  loader.load(dir.wide("c"));  // the converter's state after a failure does not matter
  EXPECT_EQ(loaded_text(loader), L"third");
}

TEST(TextLoader, MissingFileThrowsMapfileError) {
  TempDir dir;
  text_loader loader;
  converter::open_or_throw(loader.converter, L"UTF-8");
  EXPECT_THROW(loader.load(dir.wide("missing")), mapfile_error);
}

TEST(Codec, UnknownNameIsReportedAsUnsupported) {
  converter::codec codec;
  EXPECT_FALSE(codec.open(L"no-such-encoding"));
  EXPECT_EQ(codec.status(), 4);
  try {
    converter::open_or_throw(codec, L"no-such-encoding");
    FAIL();
  } catch (const converter::conversion_error& error) {
    EXPECT_EQ(error.code(), 16);
    EXPECT_EQ(error.message(), L"Requested operation not supported in current context. (Unsupported encoding?)");
  }
}

TEST(Codec, EncodeStopsAtAnUnmappableCharacter) {
  converter::codec codec;
  ASSERT_TRUE(codec.open(L"ISO-8859-1"));
  const std::wstring text = L"price: 5€";
  const wchar_t* source = text.data();
  char bytes[64];
  char* target = bytes;
  codec.encode(source, text.data() + text.size(), target, bytes + sizeof bytes, true);
  EXPECT_EQ(codec.status(), 10);
}

// UTF-7 can carry a lone surrogate; what it decodes to must encode back.
TEST(Codec, LoneSurrogateOfUtf7RoundTrips) {
  converter::codec codec;
  ASSERT_TRUE(codec.open(L"UTF-7"));
  const std::wstring text = codec.decode_all("a+2D0-b");
  ASSERT_EQ(codec.status(), 0);
  ASSERT_EQ(text, std::wstring(L"a\xD83D" L"b"));
  const wchar_t* source = text.data();
  char bytes[64];
  char* target = bytes;
  codec.encode(source, text.data() + text.size(), target, bytes + sizeof bytes, true);
  EXPECT_EQ(codec.status(), 0);
  EXPECT_EQ(codec.decode_all(std::string(bytes, target)), text);
}

TEST(Codec, DecodeAllAndTheDefaultConverter) {
  converter::codec codec;
  ASSERT_TRUE(codec.open(L""));  // the default converter of this UTF-8 locale
  EXPECT_EQ(codec.decode_all("\xc3\xa9t\xc3\xa9"), L"été");
  EXPECT_EQ(codec.status(), 0);
}

TEST(ConversionErrorText, TableEnds) {
  EXPECT_STREQ(converter::conversion_error_text(0), L"OK");
  EXPECT_STREQ(converter::conversion_error_text(18), L"ISO-2022 illlegal escape sequence.");
  EXPECT_STREQ(converter::conversion_error_text(30), L"Attempt to modify read-only or constant data.");
  EXPECT_STREQ(converter::conversion_error_text(31), L"Unexpected error");
  EXPECT_STREQ(converter::conversion_error_text(-122), L"Unexpected error");
}

}  // namespace
}  // namespace corvasta

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <random>

namespace corvasta {
namespace {

// ICU alone, for comparison: its UTF-8 converter with the stop callback, widened.
std::pair<int, std::wstring> icu_reference(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("UTF-8", &status);
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string units(bytes.size() + 1, u'\0');
  const std::int32_t length = ucnv_toUChars(converter, units.data(), static_cast<std::int32_t>(units.size()),
                                            bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  std::wstring text;
  for (std::int32_t i = 0; U_SUCCESS(status) && i < length; ++i) {
    const char16_t unit = units[static_cast<std::size_t>(i)];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
      text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[static_cast<std::size_t>(++i)] - 0xDC00)));
    } else {
      text.push_back(static_cast<wchar_t>(unit));
    }
  }
  return {status, text};
}

// The codec decodes valid UTF-8 itself and leaves the rest to ICU; the results must be
// ICU's own, errors and their codes included.
TEST(Codec, Utf8DecodingAgreesWithIcu) {
  std::mt19937 random(42);
  const std::string pieces[] = {"a", "z ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbb\xbf",
                                "\xc3", "\xe2\x82", "\xff", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"};
  converter::codec codec;
  ASSERT_TRUE(codec.open(L"UTF-8"));
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // Mostly valid text, now and then a broken piece.
      const std::size_t pick = random() % 10 < 8 ? random() % 6 : 6 + random() % 7;
      bytes += pieces[pick];
    }
    const auto [status, text] = icu_reference(bytes);
    const std::wstring ours = codec.decode_all(bytes);
    ASSERT_EQ(codec.status(), status) << test::narrow(test::widen(bytes));
    if (status <= 0) {
      ASSERT_EQ(ours, text);
    }
  }
}

// A large file's views are decoded again from saved states whenever they are read. Read
// forwards, backwards and at random, and searched, they must give the text that decoding
// the whole file into a section gives, in every kind of encoding, with views of sixteen
// characters (of 64 source bytes), so that boundaries fall inside every kind of multi-byte
// or shifted sequence.
TEST(TextLoader, ViewsDecodedOnDemandGiveTheWholeText) {
  struct Row {
    const wchar_t* encoding;
    std::wstring alphabet;
  } rows[] = {
      {L"UTF-8", L"ab \u00e9\u20ac\U0001F600\u65e5"},
      {L"UTF-16", L"ab \u00e9\U0001F600\u65e5"},
      {L"UTF-16LE", L"ab \u00e9\U0001F600"},
      {L"UTF-7", L"ab+ \u00e9\u65e5"},
      {L"ISO-2022-JP", L"ab \u65e5\u672c\u3042"},
      {L"Shift_JIS", L"ab \u65e5\u672c\uff71"},
      {L"GB18030", L"ab \u4e2d\u6587\u00e9\U0001F600"},
      {L"HZ-GB-2312", L"ab \u4e2d\u6587"},
      {L"EUC-JP", L"ab \u65e5\u672c"},
      {L"windows-1252", L"ab \u00e9\u20ac"},
  };
  std::mt19937 random(7);
  constexpr std::uint32_t tiny = 64;  // sixteen wide characters per view
  for (const Row& row : rows) {
    SCOPED_TRACE(test::narrow(row.encoding));
    std::wstring text;
    for (int i = 0; i < 3000; ++i) text += row.alphabet[random() % row.alphabet.size()];
    converter::codec codec;
    ASSERT_TRUE(codec.open(row.encoding));
    std::string bytes(text.size() * 8, '\0');
    const wchar_t* source = text.data();
    char* target = bytes.data();
    codec.encode(source, text.data() + text.size(), target, bytes.data() + bytes.size(), true);
    ASSERT_LE(codec.status(), 0);
    bytes.resize(static_cast<std::size_t>(target - bytes.data()));
    TempDir dir;
    test::write_file(dir / "f", bytes);

    text_loader on_demand, whole;
    for (text_loader* loader : {&on_demand, &whole}) converter::open_or_throw(loader->converter, row.encoding);
    on_demand.granularity = tiny;
    whole.granularity = page;  // a section's views are mapped: whole pages
    whole.decode_on_demand = false;
    on_demand.load(dir.wide("f"));
    whole.load(dir.wide("f"));
    const std::wstring expected = loaded_text(whole);
    ASSERT_EQ(on_demand.decoded_length, whole.decoded_length);
    EXPECT_TRUE(loaded_text(on_demand) == expected);
    std::wstring backwards;
    for (auto it = on_demand.end(); it != on_demand.begin();) backwards += *--it;
    EXPECT_TRUE(std::wstring(backwards.rbegin(), backwards.rend()) == expected);
    for (int i = 0; i < 500; ++i) {
      const std::int64_t p = static_cast<std::int64_t>(random() % expected.size());
      ASSERT_EQ(on_demand.begin()[p], expected[static_cast<std::size_t>(p)]) << p;
    }
    const boost::wregex pattern(L"b.?a|\\s\\S{2}\\s");
    using Matches = boost::regex_iterator<mapfile_iterator<wchar_t>, wchar_t>;
    std::vector<std::int64_t> found_on_demand, found_whole;
    for (Matches it(on_demand.begin(), on_demand.end(), pattern), last; it != last; ++it)
      found_on_demand.push_back(it->position());
    for (Matches it(whole.begin(), whole.end(), pattern), last; it != last; ++it)
      found_whole.push_back(it->position());
    EXPECT_EQ(found_on_demand, found_whole);
  }
}

// An error anywhere in a large file fails the load, as decoding it whole does.
TEST(TextLoader, ErrorLateInALargeFileFailsTheLoad) {
  std::string bytes(5000, 'a');
  bytes += "\xff";
  bytes += std::string(100, 'b');
  EXPECT_THROW(load(bytes, L"UTF-8", 64), converter::conversion_error);
  EXPECT_THROW(load(std::string(5000, 'a') + "\xe2\x82", L"UTF-8", 64), converter::conversion_error);
}

}  // namespace
}  // namespace corvasta

namespace corvasta {
namespace {

// The first pass over a large UTF-8 file counts the characters of its valid bytes instead
// of decoding them. With views of a few characters, so that sequences are split at view
// boundaries everywhere, and with invalid and truncated bytes here and there, it must give
// the length, the text and the error that the converter alone gives.
TEST(TextLoader, CountedFirstPassGivesWhatDecodingGives) {
  const std::string valid[] = {"a", "bc ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", std::string(40, 'x')};
  const std::string faults[] = {"\xff", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\xf0\x9f"};
  std::mt19937 random(11);
  TempDir dir;
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const std::size_t length = 65 + random() % 1500;
    const bool faulty = random() % 3 == 0;
    while (bytes.size() < length) {
      bytes += faulty && random() % 60 == 0 ? faults[random() % std::size(faults)] : valid[random() % std::size(valid)];
    }
    test::write_file(dir / "f", bytes);
    const std::uint32_t granularity = 4 * (4 + random() % 12);
    std::wstring texts[3];
    std::int64_t lengths[3];
    std::int32_t errors[3];
    for (int way = 0; way < 3; ++way) {
      text_loader loader;
      converter::open_or_throw(loader.converter, L"UTF-8");
      loader.granularity = granularity;
      loader.converter.set_direct_utf8(way == 0);  // 0: counted; 1: decoded by ICU; 2: decoded whole
      loader.decode_on_demand = way != 2;
      errors[way] = 0;
      lengths[way] = -1;
      try {
        loader.load(dir.wide("f"));
        lengths[way] = loader.decoded_length;
        texts[way] = loaded_text(loader);
      } catch (const converter::conversion_error& error) {
        errors[way] = error.code();
      }
    }
    const std::string label = "round " + std::to_string(round) + " granularity " + std::to_string(granularity);
    for (int way = 0; way < 2; ++way) {
      ASSERT_EQ(errors[way], errors[2]) << label << " way " << way;
      ASSERT_EQ(lengths[way], lengths[2]) << label << " way " << way;
      ASSERT_TRUE(texts[way] == texts[2]) << label << " way " << way;
    }
  }
}

}  // namespace
}  // namespace corvasta
