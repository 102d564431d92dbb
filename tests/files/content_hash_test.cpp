// The hash of a file's bytes: its values are kept in undo journals, so they are fixed; a
// run gets it for the file it reads and the file it writes without reading either again.
#include "files/content_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files/text_file_writer.h"
#include "files/text_loader.h"
#include "support/temp_dir.h"

namespace corvasta {
namespace {

using test::TempDir;
using test::write_file;

std::uint64_t hash_of(std::string_view bytes) {
  ContentHash hash;
  hash.add(bytes.data(), bytes.size());
  return hash.value();
}

std::string random_bytes(std::size_t n) {
  std::mt19937 random(11);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
  return bytes;
}

// XXH3-64 with seed 0, as journals of every earlier build hold it.
TEST(ContentHash, ValuesAreFixedWhateverTheChunks) {
  EXPECT_EQ(hash_of(""), 0x2d06800538d394c2u);
  EXPECT_EQ(hash_of("corvasta"), 0xcf43385c59139b98u);
  const std::string bytes = random_bytes(100000);
  ContentHash pieces;
  for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 4099 + 1)
    pieces.add(bytes.data() + at, std::min(step, bytes.size() - at));
  EXPECT_EQ(pieces.value(), hash_of(bytes));
  pieces.reset();
  EXPECT_EQ(pieces.value(), hash_of(""));
}

TEST(ContentHash, OfAFileReadAViewAtATime) {
  TempDir dir;
  const std::string bytes = random_bytes(3 * 1048576 + 17);  // three views and a bit
  write_file(dir / "f", bytes);
  EXPECT_EQ(content_hash_of(dir.wide("f")), hash_of(bytes));
  write_file(dir / "empty", "");
  EXPECT_EQ(content_hash_of(dir.wide("empty")), hash_of(""));
  EXPECT_EQ(content_hash_of(dir.wide("missing")), std::nullopt);
  EXPECT_EQ(content_hash_of(dir.wide()), std::nullopt);  // a folder
}

// Every way the loader reads a file gives the hash of all its bytes once decoded: read
// whole, decoded into a section view by view, or counted first and decoded again on
// demand (views read again are not hashed twice). Before the last view is read there is
// none.
TEST(ContentHash, LoaderHashesWhatItDecodes) {
  struct Row {
    const char* label;
    std::uint32_t granularity;
    bool on_demand;
    const wchar_t* encoding;
  } rows[] = {
      {"read whole", 1048576, true, L"UTF-8"},
      {"section views", 4096, false, L"UTF-8"},
      {"counted, then on demand", 64, true, L"UTF-8"},
      {"decoded, then on demand", 64, true, L"windows-1252"},
  };
  TempDir dir;
  const std::string bytes = random_bytes(20000);
  write_file(dir / "f", bytes);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    text_loader loader;
    loader.granularity = row.granularity;
    loader.decode_on_demand = row.on_demand;
    converter::open_or_throw(loader.converter, row.encoding);
    loader.open_source(dir.wide("f"));
    EXPECT_EQ(loader.source_content_hash().has_value(), loader.source_read_whole());
    loader.decode();
    std::wstring text;
    for (auto it = loader.end(); it != loader.begin();) text += *--it;  // views read again, backwards
    EXPECT_EQ(text.size(), bytes.size());
    loader.close_source();
    EXPECT_EQ(loader.source_content_hash(), hash_of(bytes));
  }
}

TEST(ContentHash, WriterHashesWhatItWrites) {
  TempDir dir;
  TextFileWriter writer(L"UTF-16");
  for (const char* name : {"a", "b"}) {  // the second file starts a new hash
    ASSERT_TRUE(writer.Open(dir.wide(name)));
    writer.UseForm({L"UTF-16LE", true});
    const std::wstring text(100000, L'\u00e9');
    writer.Put(text.data(), text.size());
    writer.Close();
    EXPECT_EQ(writer.content_hash(), hash_of(test::read_file(dir / name))) << name;
  }
}

}  // namespace
}  // namespace corvasta
