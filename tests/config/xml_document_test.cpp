// Building and cutting trees, the written text, and files written and read back.

#include "config/xml_document.h"
#include "support/temp_dir.h"
#include "xml_tree_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace xmldoc::test {
namespace {

using corvasta::test::read_file;
using corvasta::test::TempDir;
using corvasta::test::write_file;

// UTF-8 byte order mark and prolog that every saved file begins with.
const std::string kHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The shape of the settings file: a header, then the application element with sections.
void build_settings(XMLDocument& document) {
  // A null parent adds a top-level node after any existing ones.
  XMLElement* header = document.add_element(nullptr, L"header");
  XMLElement* application = document.add_element(header, L"value");
  application->set_attribute(L"name", L"application");
  application->set_attribute(L"type", L"string");
  application->set_text(L"Corvasta");
  XMLElement* top = document.add_element(nullptr, L"Corvasta");
  XMLElement* options = document.add_element(top, L"Options");
  // Left without text, so it is written as a self-closing element.
  XMLElement* zero = document.add_element(options, L"value");
  zero->set_attribute(L"name", L"monospaced");
  zero->set_attribute(L"type", L"int");
  XMLElement* history = document.add_element(top, L"History");
  XMLElement* folders = document.add_element(history, L"value");
  folders->set_attribute(L"name", L"folder");
  folders->set_attribute(L"type", L"collection");
  document.add_element(folders, L"element")->set_text(L"/home/user/docs");
  // An element with no text and no children, written as "<element/>".
  document.add_element(folders, L"element");
}

// Each nesting level adds one tab, and every element ends its own line.
const wchar_t* const kSettingsText =
    L"<header>\n"
    L"\t<value name=\"application\" type=\"string\">Corvasta</value>\n"
    L"</header>\n"
    L"<Corvasta>\n"
    L"\t<Options>\n"
    L"\t\t<value name=\"monospaced\" type=\"int\"/>\n"
    L"\t</Options>\n"
    L"\t<History>\n"
    L"\t\t<value name=\"folder\" type=\"collection\">\n"
    L"\t\t\t<element>/home/user/docs</element>\n"
    L"\t\t\t<element/>\n"
    L"\t\t</value>\n"
    L"\t</History>\n"
    L"</Corvasta>\n";

TEST(XMLDocumentSerialize, IndentsOneTabPerLevel) {
  XMLDocument document;
  build_settings(document);
  EXPECT_EQ(document.serialize(), kSettingsText);
}

// No nodes give no text at all, not even a line break.
TEST(XMLDocumentSerialize, EmptyDocumentGivesNoText) { EXPECT_EQ(XMLDocument().serialize(), L""); }

// Text goes on the opening line, children one tab deeper, the closing tag at the node's own
// indentation.
TEST(XMLDocumentSerialize, NodeWithTextAndChildren) {
  XMLDocument document;
  document.parse("<a><b>t &amp; u<c/><!--n--></b></a>");
  // The comment text gets a single space on each side inside the markers.
  EXPECT_EQ(document.serialize(), L"<a>\n\t<b>t &amp; u\n\t\t<c/>\n\t\t<!-- n -->\n\t</b>\n</a>\n");
}

struct RoundTrip {
  const char* input;
  const wchar_t* written;
};

// What the parser reads, serialize writes in its canonical form, and that form reads back
// into the same tree.
TEST(XMLDocumentSerialize, ReadWriteRead) {
  // An empty element collapses to self-closing form. Entities other than the standard escapes are
  // kept as literal text, so their '&' is escaped on output. Blanks inside text stay, while
  // whitespace-only text between elements and runs of whitespace in comments shrink. The '<' and
  // '>' inside a DOCTYPE subset are escaped.
  const RoundTrip cases[] = {
      {"<a x=\"1\"></a>", L"<a x=\"1\"/>\n"},
      {"<a>&amp;amp;</a>", L"<a>&amp;amp;</a>\n"},
      {"<a>&quot;&#65;</a>", L"<a>&amp;quot;&amp;#65;</a>\n"},
      {"<a>  x  </a>", L"<a>  x  </a>\n"},
      {"<a>/home/user</a>", L"<a>/home/user</a>\n"},
      {"<a>\n  <b/>\n</a>\n<!--\n   c\n   d\n-->", L"<a>\n\t<b/>\n</a>\n<!-- c d -->\n"},
      {"<!DOCTYPE a [<!ENTITY e \"v\">]><![CDATA[<&>]]><?pi d?>",
       L"<!DOCTYPE a [&lt;!ENTITY e \"v\"&gt;]>\n<![CDATA[<&>]]>\n<?pi d?>\n"},
      {"<? xml-stylesheet x?>", L"<? xml-stylesheet x?>\n"},
  };
  for (const RoundTrip& c : cases) {
    XMLDocument document;
    document.parse(c.input);
    const std::wstring written = document.serialize();
    EXPECT_EQ(written, c.written) << c.input;
    XMLDocument again;
    again.parse(utf8(written));
    // tree_text compares structure and content, so the written form must parse back into the same
    // tree.
    EXPECT_EQ(tree_text(again.root()), tree_text(document.root())) << c.input;
    EXPECT_EQ(again.serialize(), written) << c.input;
  }
}

TEST(XMLDocumentTree, NewNodesGoLastAmongTheirSiblings) {
  XMLDocument document;
  XMLElement* a = document.add_element(nullptr, L"a");
  document.add_element(nullptr, L"b");
  document.add_element(a, L"a1");
  document.add_node(a, std::make_unique<XMLComment>());
  document.add_element(a, L"a2");
  // With a null parent and null previous node, insert_after puts the new node first among the
  // top-level nodes.
  document.insert_after(a, a->first_child(), std::make_unique<XMLElement>(L"after-a1"));
  document.insert_after(nullptr, nullptr, std::make_unique<XMLElement>(L"first"));
  EXPECT_EQ(tree_text(document.root()), "first; a {a1; after-a1; comment; a2}; b");
  const XMLNode* a2 = XMLDocument::find_path(document.root(), L"/a/a2");
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->parent(), a);
  // A comment node reports the name "comment".
  EXPECT_EQ(a2->previous_sibling()->name(), L"comment");
  EXPECT_EQ(a2->previous_sibling()->next_sibling(), a2);
}

// Destroying a node takes its subtree and every later sibling with it.
TEST(XMLDocumentTree, TruncateCutsTheChainAtTheNode) {
  XMLDocument document;
  document.parse("<a><b><x/></b><c/><d/></a><e/>");
  XMLNode* c = XMLDocument::find_path(document.root(), L"c");
  // Cutting at c removes c and d but keeps the earlier sibling b and its subtree.
  document.truncate_at(c);
  EXPECT_EQ(tree_text(document.root()), "a {b {x}}; e");
  EXPECT_EQ(XMLDocument::find_path(document.root(), L"b")->next_sibling(), nullptr);

  // Only the children go, and the node stays usable for new children.
  document.destroy_children(document.root());
  EXPECT_EQ(tree_text(document.root()), "a; e");
  document.add_element(document.root(), L"new");
  EXPECT_EQ(tree_text(document.root()), "a {new}; e");

  document.clear();
  EXPECT_EQ(document.root(), nullptr);
}

// Deep nesting and long sibling chains are read, written and destroyed without recursion.
TEST(XMLDocumentTree, DeepAndWideTrees) {
  // 100000 levels, enough that a recursive walk would likely overflow the stack.
  constexpr int depth = 100000;
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<a>";
  deep += "x";
  for (int i = 0; i < depth; ++i) deep += "</a>";
  XMLDocument document;
  document.parse(deep);
  const XMLNode* node = document.root();
  int levels = 1;
  while (node->first_child() != nullptr) node = node->first_child(), ++levels;
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(node->text(), L"x");

  std::string wide;
  for (int i = 0; i < depth; ++i) wide += "<b/>";
  document.parse(wide);
  // Each of the 100000 siblings is written as "<b/>" plus a line break, 5 characters apiece.
  EXPECT_EQ(document.serialize().size(), 5u * depth);
}

TEST(XMLDocumentFile, SaveWritesMarkPrologAndTree) {
  TempDir dir;
  XMLDocument document;
  build_settings(document);
  XMLNode* zero = XMLDocument::find_path(document.root(), L"/Corvasta/Options/value");
  // é encodes as C3 A9 and U+1F600 as F0 9F 98 80 in the saved bytes.
  zero->set_text(L"caf\u00E9 \U0001F600");
  document.save(dir.wide("config2.xml"));

  const std::string bytes = read_file(dir / "config2.xml");
  EXPECT_TRUE(bytes.starts_with(kHead + "<header>\n\t<value name=\"application\""));
  EXPECT_NE(bytes.find("type=\"int\">caf\xC3\xA9 \xF0\x9F\x98\x80</value>"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("</Corvasta>\n"));

  XMLDocument loaded;
  loaded.parse(bytes);
  EXPECT_EQ(tree_text(loaded.root()), tree_text(document.root()));
}

// The bytes are the written form in UTF-8 whole, encoded piece by piece: what UTF-8
// cannot hold, and NUL, become U+FFFD.
TEST(XMLDocumentFile, BytesAreTheWrittenFormInUtf8) {
  XMLDocument document;
  build_settings(document);
  XMLNode* zero = XMLDocument::find_path(document.root(), L"/Corvasta/Options/value");
  // A lone surrogate, a NUL and a value above U+10FFFF, none of which UTF-8 can carry.
  zero->set_text(std::wstring(L"caf\u00E9 \U0001F600 ") + wchar_t(0xD800) + wchar_t(0) + wchar_t(0x110000));
  std::wstring written = document.serialize();
  // Builds the expected text by replacing the same three code units with U+FFFD.
  for (wchar_t& c : written)
    if (c == 0 || c == 0xD800 || c == 0x110000) c = 0xFFFD;
  EXPECT_EQ(document.to_bytes(), kHead + utf8(written));
}

TEST(XMLDocumentFile, SaveKeepsVersionAndStandaloneAndSetsUtf8) {
  TempDir dir;
  // Single quotes, CRLF line ends and no encoding in the input; the output keeps version and
  // standalone, adds encoding UTF-8 and uses LF.
  write_file(dir / "in.xml", "<?xml version='1.0' standalone='no'?>\r\n<a>x</a>\r\n");
  XMLDocument document;
  document.parse(read_file(dir / "in.xml"));
  document.save(dir.wide("out.xml"));
  EXPECT_EQ(read_file(dir / "out.xml"),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<a>x</a>\n");
}

TEST(XMLDocumentFile, EmptyDocumentSavesOnlyTheProlog) {
  TempDir dir;
  XMLDocument document;
  document.save(dir.wide("empty.xml"));
  EXPECT_EQ(read_file(dir / "empty.xml"), kHead);
  // A file holding only the prolog parses to an empty tree.
  document.parse(read_file(dir / "empty.xml"));
  EXPECT_EQ(document.root(), nullptr);
}

TEST(XMLDocumentFile, SaveTruncatesAnOlderLongerFile) {
  TempDir dir;
  // The 10000-byte old file must not leave a tail after the shorter new content.
  write_file(dir / "c.xml", std::string(10000, 'z'));
  XMLDocument document;
  document.add_element(nullptr, L"a");
  document.save(dir.wide("c.xml"));
  EXPECT_EQ(read_file(dir / "c.xml"), kHead + "<a/>\n");
}

TEST(XMLDocumentFile, BackslashesInThePathAreSlashes) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  XMLDocument document;
  document.add_element(nullptr, L"a");
  document.save(dir.wide() + L"\\sub\\c.xml");
  // The backslashes were read as separators, so the file lands inside sub.
  EXPECT_EQ(read_file(dir / "sub" / "c.xml"), kHead + "<a/>\n");
}

// A file name that is not UTF-8 reaches the program as U+DC80 to U+DCFF per byte.
TEST(XMLDocumentFile, PathBytesThatAreNotUtf8SurviveTheTrip) {
  TempDir dir;
  XMLDocument document;
  document.add_element(nullptr, L"a");
  // U+DCE9 stands for the raw byte 0xE9, as the comment above describes.
  document.save(dir.wide() + L"/caf\xDCE9.xml");
  EXPECT_EQ(read_file(dir / "caf\xE9.xml"), kHead + "<a/>\n");
}

// Strings the program stores must come back: a NUL would end the file early when read.
TEST(XMLDocumentFile, TextThatCannotBeWrittenBecomesReplacementCharacter) {
  TempDir dir;
  XMLDocument document;
  // The explicit length 5 keeps the NUL that a plain literal would end at.
  document.add_element(nullptr, L"a")->assign_text(std::wstring(L"x\0y\xD800z", 5));
  document.save(dir.wide("c.xml"));
  XMLDocument loaded;
  loaded.parse(read_file(dir / "c.xml"));
  EXPECT_EQ(loaded.root()->text(), L"x\uFFFDy\uFFFDz");
}

struct SaveFault {
  const char* name;
  int error;
};

TEST(XMLDocumentFile, SaveFailureNamesThePathAndTheSystemError) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // A missing parent folder gives ENOENT, and a folder as the target gives EISDIR.
  const SaveFault cases[] = {
      {"missing/c.xml", ENOENT},
      {"folder", EISDIR},
  };
  for (const SaveFault& c : cases) {
    XMLDocument document;
    document.add_element(nullptr, L"a");
    try {
      document.save(dir.wide(c.name));
      ADD_FAILURE() << c.name;
    } catch (const SystemException& e) {
      EXPECT_EQ(e.message(), std::strerror(c.error));
      // The context holds the path as a narrow string in the file system's bytes.
      EXPECT_EQ(e.context(), (dir / c.name).string());
    }
  }
}

TEST(XMLDocumentFile, SaveRefusesWhatIsNoRegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  XMLDocument document;
  EXPECT_THROW(document.save(dir.wide("pipe")), SystemException);  // neither blocks nor writes
}

}  // namespace
}  // namespace xmldoc::test
