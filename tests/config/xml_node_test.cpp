// Node texts, attributes and the markup each node kind writes.

#include "config/xml_document.h"
#include "config/xml_utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xmldoc {
namespace {

// One case for set_text: the raw input and the text the node must hold after decoding.
struct TextCase {
  const wchar_t* input;
  const wchar_t* stored;
};

// Only the three entities are decoded, left to right, each "&" once.
TEST(XMLNodeText, SetTextDecodesOnlyThreeEntities) {
  // Decoding makes a single pass, so "&amp;amp;" becomes "&amp;" and is not decoded again.
  // "&quot;", "&apos;", numeric references, "&nbsp;" and entities missing their ";" stay as
  // written.
  const TextCase cases[] = {
      {L"a &amp; b", L"a & b"},
      {L"&lt;tag&gt;", L"<tag>"},
      {L"&amp;amp;", L"&amp;"},
      {L"&amp;lt;", L"&lt;"},
      {L"&quot; &apos; &#65; &#x41; &nbsp;", L"&quot; &apos; &#65; &#x41; &nbsp;"},
      {L"& &amp &lt &", L"& &amp &lt &"},
      {L"\"quotes\"\r\n", L"\"quotes\"\r\n"},
  };
  // One node is reused for every case, so each set_text must replace the previous text rather than
  // add to it.
  XMLElement node(L"n");
  for (const TextCase& c : cases) {
    node.set_text(c.input);
    // On failure the wide input is printed as UTF-8.
    EXPECT_EQ(node.text(), c.stored) << detail::encode_utf8(c.input);
  }
}

// assign_text stores the text without decoding, so the stored "&amp;" is escaped again to
// "&amp;amp;". Quotes, apostrophes, CR and LF pass through unchanged.
TEST(XMLNodeText, EscapedTextEscapesOnlyAmpersandAndAngleBrackets) {
  XMLElement node(L"n");
  node.assign_text(L"a&b <c> \"d\" 'e'\r\n&amp;");
  EXPECT_EQ(node.escaped_text(), L"a&amp;b &lt;c&gt; \"d\" 'e'\r\n&amp;amp;");
}

// The attribute list keeps duplicates in their order. set_attribute changes only the first match
// and appends an unknown name at the end. attribute() matches whole names only, so "nam" finds
// nothing. With no text, write_open self-closes the tag.
TEST(XMLNodeAttributes, SetAttributeChangesTheFirstOrAppends) {
  XMLElement node(L"n");
  node.append_attribute(L"name", L"1");
  node.append_attribute(L"type", L"int");
  node.append_attribute(L"name", L"2");
  node.set_attribute(L"name", L"first");
  node.set_attribute(L"new", L"last");
  EXPECT_EQ(node.write_open(), L"<n name=\"first\" type=\"int\" name=\"2\" new=\"last\"/>");
  ASSERT_NE(node.attribute(L"name"), nullptr);
  EXPECT_EQ(*node.attribute(L"name"), L"first");
  EXPECT_EQ(node.attribute(L"nam"), nullptr);
}

// The factory for one node kind, the text to assign (empty means none), and the expected opening
// and closing markup.
struct WriteCase {
  std::unique_ptr<XMLNode> (*make)();
  const wchar_t* text;
  const wchar_t* open;
  const wchar_t* close;
};

// Default-constructs the given kind, so each case starts from that kind's fixed name and empty
// content.
template <class Node>
std::unique_ptr<XMLNode> make() {
  return std::make_unique<Node>();
}

std::unique_ptr<XMLNode> make_element() {
  auto node = std::make_unique<XMLElement>(L"value");
  node->append_attribute(L"name", L"a<b&c");  // attribute values are written as stored
  return node;
}

// An element without text self-closes and writes no close tag. With text it writes an escaped text
// and a separate end tag. Comment and CDATA text is written raw, while DOCTYPE, ENTITY and PI text
// is escaped. A PI whose text starts with "xml" gets a space after "<?".
TEST(XMLNodeWrite, EachKindWritesItsMarkup) {
  const WriteCase cases[] = {
      {make_element, L"", L"<value name=\"a<b&c\"/>", L""},
      {make_element, L"x & y", L"<value name=\"a<b&c\">x &amp; y", L"</value>"},
      {make<XMLComment>, L"a & <b>", L"<!-- a & <b> -->", L""},
      {make<XMLCData>, L"a & <b>", L"<![CDATA[a & <b>]]>", L""},
      {make<XMLDocType>, L"a & <b>", L"<!DOCTYPE a &amp; &lt;b&gt;>", L""},
      {make<XMLEntity>, L"a & <b>", L"<!ENTITY a &amp; &lt;b&gt;>", L""},
      {make<XMLProcessingInstruction>, L"pi a & <b>", L"<?pi a &amp; &lt;b&gt;?>", L""},
      // "<?xml" would read back as a second declaration.
      {make<XMLProcessingInstruction>, L"xml-stylesheet x", L"<? xml-stylesheet x?>", L""},
  };
  for (const WriteCase& c : cases) {
    std::unique_ptr<XMLNode> node = c.make();
    // An empty expected text means assign_text is skipped, leaving the node as constructed.
    if (*c.text != 0) node->assign_text(c.text);
    EXPECT_EQ(node->write_open(), c.open);
    EXPECT_EQ(node->write_close(), c.close);
  }
}

// These fixed names are what the tree pictures show for non-element nodes, for example "comment
// 'c'".
TEST(XMLNodeWrite, OpaqueNodesCarryFixedNames) {
  EXPECT_EQ(XMLComment().name(), L"comment");
  EXPECT_EQ(XMLCData().name(), L"CDATA");
  EXPECT_EQ(XMLDocType().name(), L"DOCTYPE");
  EXPECT_EQ(XMLEntity().name(), L"ENTITY");
  EXPECT_EQ(XMLProcessingInstruction().name(), L"PI");
}

// The input from the fault on, and the UTF-8 context expected for it.
struct ContextCase {
  const wchar_t* rest;
  const char* context;
};

// The context of a syntax error: one line of input from the fault on.
TEST(XMLErrorContext, IsOneLineFromTheFault) {
  const std::wstring long_line(100, L'x');
  // Leading spaces and tabs are skipped. The cut is at the first CR if there is one, otherwise at
  // the first LF, so "<a>\n<b>\r<c>" keeps "<a>\n<b>". Lines longer than the 100 x's are cut to a
  // fixed length, non-ASCII comes out as UTF-8 bytes, and empty input gives "".
  const ContextCase cases[] = {
      {L"  \t<a>\r\n<b>", "<a>"},
      {L"<a>\n<b>", "<a>"},
      {L"<a>\n<b>\r<c>", "<a>\n<b>"},  // a CR anywhere counts before the first LF
      {L"short", "short"},
      {long_line.c_str(), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {L"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
      {L"", ""},
  };
  for (const ContextCase& c : cases) EXPECT_EQ(detail::error_context(c.rest), c.context);
}

}  // namespace
}  // namespace xmldoc
