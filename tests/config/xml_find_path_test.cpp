// Finding nodes by slash paths.

#include "config/xml_document.h"

#include <gtest/gtest.h>

namespace xmldoc {
namespace {

// Every element carries an attribute "id", so that the test can tell namesakes apart.
const char* const kTree =
    "<header id=\"header\"><value id=\"application\"/></header>"
    "<Corvasta id=\"Corvasta\">"
    "<Options id=\"Options\"><value id=\"flags\"/></Options>"
    "<Replace id=\"Replace\"><value id=\"folder\"/><value id=\"encoding\"/></Replace>"
    "</Corvasta>"
    "<!--note-->";

struct PathCase {
  const char* start;  // the id of the start node, or "" for none
  const wchar_t* path;
  const char* found;  // the id of the node found, "comment" for the comment, "" for none
};

std::string id_of(const XMLNode* node) {
  if (node == nullptr) return "";
  const std::wstring* id = node->attribute(L"id");
  return id != nullptr ? std::string(id->begin(), id->end()) : "comment";
}

const XMLNode* node_with_id(const XMLNode* node, const std::string& id) {
  for (; node != nullptr; node = node->next_sibling()) {
    if (id_of(node) == id) return node;
    if (const XMLNode* below = node_with_id(node->first_child(), id)) return below;
  }
  return nullptr;
}

TEST(XMLFindPath, Cases) {
  XMLDocument document;
  document.parse(kTree);
  const PathCase cases[] = {
      {"header", L"", "header"},
      {"", L"", ""},
      {"", L"/Corvasta", ""},
      // Absolute paths start at the top-level node above the start node.
      {"header", L"/", "header"},
      {"flags", L"/", "Corvasta"},
      {"header", L"/Corvasta/Options/value", "flags"},
      {"folder", L"/Corvasta/Replace/value", "folder"},  // the first namesake
      {"header", L"//Corvasta///Options/", "Options"},
      {"header", L"/comment", "comment"},
      // ... and go on among the siblings that follow it, never back.
      {"Options", L"/header", ""},
      {"Options", L"/Corvasta/Replace", "Replace"},
      // Relative paths search the start node's children.
      {"Corvasta", L"Options/value", "flags"},
      {"Corvasta", L"./Options/./value", "flags"},
      {"Corvasta", L"Option", ""},
      {"Corvasta", L"Options/missing/value", ""},
      {"Corvasta", L"options", ""},
      // ".." goes up one level; a leading ".." reaches the start node's siblings.
      {"Options", L"../Replace", "Replace"},
      {"flags", L"../../Replace/value", "folder"},
      {"flags", L"..", "Options"},
      {"Options", L"value/../../Replace/./value/..", "Replace"},
      {"Corvasta", L"../header/value", "application"},
      {"Corvasta", L"..", ""},
      {"Corvasta", L"../..", ""},
      {"header", L"/..", ""},
  };
  for (const PathCase& c : cases) {
    const XMLNode* start = *c.start != 0 ? node_with_id(document.root(), c.start) : nullptr;
    ASSERT_TRUE(*c.start == 0 || start != nullptr) << c.start;
    EXPECT_EQ(id_of(XMLDocument::find_path(start, c.path)), c.found)
        << "from " << c.start << " path " << std::string(c.path, c.path + wcslen(c.path));
  }
}

}  // namespace
}  // namespace xmldoc
