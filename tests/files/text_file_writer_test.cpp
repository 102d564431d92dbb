#include "files/text_file_writer.h"

#include <gtest/gtest.h>

#include "files/exceptions.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::TempDir;

// A stateful encoding must end in its initial state even when the text fills the buffer
// exactly, so the last flush has nothing left to encode but the closing escape.
TEST(TextFileWriter, FinalFlushEndsTheEncoderStateAtABufferBoundary) {
  for (const std::size_t length : {std::size_t{10}, TextFileWriter::text_buffer_units}) {
    TempDir dir;
    TextFileWriter writer(L"ISO-2022-JP");
    ASSERT_TRUE(writer.Open(dir.wide("out")));
    for (std::size_t i = 0; i < length; ++i) writer.Put(L'日');
    writer.Close(true);
    const std::string bytes = test::read_file(dir / "out");
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1b(B") << length;
  }
}

TEST(TextFileWriter, FullDiskIsAnErrorNamingTheFile) {
  TextFileWriter writer(L"UTF-8");
  ASSERT_TRUE(writer.Open(L"/dev/full"));
  const std::wstring text(1000, L'x');
  writer.Put(text.data(), text.size());
  try {
    writer.Close();
    FAIL() << "no error";
  } catch (const file_error& error) {
    EXPECT_EQ(error.message(), L"/dev/full: No space left on device");
  }
}

TEST(TextFileWriter, UnencodableCharacterThrowsAndTheWriterServesTheNextFile) {
  TempDir dir;
  TextFileWriter writer(L"ISO-8859-1");
  ASSERT_TRUE(writer.Open(dir.wide("a")));
  writer.Put(L'€');
  EXPECT_THROW(writer.Close(), converter::conversion_error);
  ASSERT_TRUE(writer.Open(dir.wide("b")));
  const std::wstring text = L"café";
  writer.Put(text.data(), text.size());
  writer.Close();
  EXPECT_EQ(test::read_file(dir / "b"), "caf\xe9");
}

TEST(TextFileWriter, LongTextThroughManyBuffers) {
  TempDir dir;
  TextFileWriter writer(L"UTF-16LE");
  ASSERT_TRUE(writer.Open(dir.wide("out")));
  std::string expected;
  for (std::size_t i = 0; i < 3 * TextFileWriter::text_buffer_units + 7; ++i) {
    const wchar_t c = i % 2 ? L'\U0001F600' : L'a';
    writer.Put(c);
    expected += i % 2 ? std::string("\x3d\xd8\x00\xde", 4) : std::string("a\0", 2);
  }
  writer.Close();
  EXPECT_TRUE(test::read_file(dir / "out") == expected);
}

}  // namespace
}  // namespace corvasta

namespace corvasta {
namespace {

// Long texts are encoded where they are, short ones through the buffer; mixed, the file
// holds them in order, in every kind of encoding, and a bad character inside a long text
// fails it as it fails a short one.
TEST(TextFileWriter, LongAndShortPutsKeepTheirOrder) {
  const std::size_t long_length = TextFileWriter::direct_put_units + 5;
  struct Row {
    const wchar_t* encoding;
    wchar_t character;
  } rows[] = {{L"UTF-8", L'\u00e9'}, {L"UTF-16LE", L'\U0001F600'}, {L"ISO-2022-JP", L'\u65e5'}};
  for (const Row& row : rows) {
    TempDir dir;
    TextFileWriter writer(row.encoding);
    ASSERT_TRUE(writer.Open(dir.wide("out")));
    std::wstring expected;
    for (int i = 0; i < 6; ++i) {
      const std::wstring text = i % 2 ? std::wstring(long_length, row.character) + L"<" + std::to_wstring(i) + L">"
                                      : L"short " + std::to_wstring(i) + std::wstring(1, row.character);
      writer.Put(text.data(), text.size());
      expected += text;
    }
    writer.Close();
    converter::codec codec;
    ASSERT_TRUE(codec.open(row.encoding));
    EXPECT_TRUE(codec.decode_all(test::read_file(dir / "out")) == expected) << test::narrow(row.encoding);
  }
  TempDir dir;
  TextFileWriter writer(L"ISO-8859-1");
  ASSERT_TRUE(writer.Open(dir.wide("bad")));
  std::wstring text(long_length, L'a');
  text[long_length / 2] = L'\u20ac';
  writer.Put(L'x');
  EXPECT_THROW(writer.Put(text.data(), text.size()), converter::conversion_error);
}

}  // namespace
}  // namespace corvasta
