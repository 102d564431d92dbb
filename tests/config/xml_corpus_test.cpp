// Replays the fuzzer's seed corpus through the parser: every file either reads, and then
// writes and reads back unchanged, or fails with one of the XML layer's own exceptions.

#include "config/xml_document.h"
#include "../../fuzz/xml_round_trip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace xmldoc {
namespace {

namespace fs = std::filesystem;

fs::path corpus_folder() {
  const char* source = std::getenv("CORVASTA_SOURCE_DIR");
  const fs::path root = source != nullptr ? fs::path(source) : fs::path(__FILE__).parent_path() / ".." / "..";
  return root / "fuzz" / "corpus" / "xml";
}

TEST(XMLCorpus, EveryFileParsesOrFailsWithAnXmlException) {
  const fs::path folder = corpus_folder();
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  bool any = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    any = true;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    XMLDocument document;
    try {
      document.parse(bytes);
    } catch (const XMLException&) {
      continue;
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
      continue;
    }
    EXPECT_EQ(fuzz::round_trip_fault(document), "") << name;
    EXPECT_EQ(fuzz::find_path_fault(document), "") << name;
  }
  EXPECT_TRUE(any) << "no seed files in " << folder;
}

}  // namespace
}  // namespace xmldoc
