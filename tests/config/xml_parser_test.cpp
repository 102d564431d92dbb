// The element grammar: which inputs are read into which trees, and which are refused with
// which message, context text and parser state.

#include "config/xml_document.h"
#include "xml_tree_text.h"

#include <gtest/gtest.h>

#include <string>

namespace xmldoc::test {
namespace {

// Raw input bytes and the tree_text picture of the tree they must yield.
struct Accepted {
  const char* input;
  const char* tree;
};

class ParserAccepts : public testing::TestWithParam<Accepted> {};

// tree_of parses each input in a fresh document, so no state carries over between cases.
TEST_P(ParserAccepts, ReadsTheTree) {
  EXPECT_EQ(tree_of(GetParam().input), GetParam().tree) << GetParam().input;
}

// Empty or white-space-only input gives no root. Attribute values keep entity text but lose CR and
// LF. Element text decodes only &amp;, &lt; and &gt;, and keeps its inner line breaks.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParserAccepts,
    testing::Values(
        Accepted{"", ""},
        Accepted{"  \r\n\t ", ""},
        Accepted{"<a/>", "a"},
        Accepted{"<a></a>", "a"},
        Accepted{"<a:b.c-d_9/>", "a:b.c-d_9"},
        Accepted{"<a x=\"1\" y = \"two words\"/>", "a x=\"1\" y=\"two words\""},
        Accepted{"<a x=\"1\"x=\"2\"/>", "a x=\"1\" x=\"2\""},  // a repeated name is appended again
        Accepted{"<a x=\"\"/>", "a x=\"\""},
        Accepted{"<a x=\"l1\r\nl2\"/>", "a x=\"l1l2\""},  // line breaks dropped from values
        Accepted{"<a x=\"<&amp;\"/>", "a x=\"<&amp;\""},  // values are not decoded
        Accepted{"<a>  two  words </a>", "a '  two  words '"},
        Accepted{"<a>l1\r\nl2</a>", "a 'l1\r\nl2'"},
        Accepted{"<a>\n\t<b/>\n\t<c></c>\n</a>", "a {b; c}"},  // white space between nodes dropped
        Accepted{"<a>text<b/></a>", "a 'text' {b}"},
        Accepted{"<a><b><c>deep</c></b></a>", "a {b {c 'deep'}}"},
        Accepted{"<a/><b/>\n<c/>", "a; b; c"},
        Accepted{"<a>&amp;amp; &lt;x&gt; &quot; &#65; &</a>", "a '&amp; <x> &quot; &#65; &'"},
        // A node before the first child element belongs to the element's own level; one
        // among the children is a child.
        Accepted{"<a><!--c--><b/></a>", "a {b}; comment 'c'"},
        Accepted{"<a><b/><!--c--></a>", "a {b; comment 'c'}"},
        Accepted{"<a> <!--c-->x</a>", "a 'x'; comment 'c'"},
        Accepted{"<a <!--c--> x=\"1\"/>", "a x=\"1\"; comment 'c'"},
        // A closing tag with nothing open ends the parse; the rest is never read.
        Accepted{"<a/><!--c--></z> = garbage <", "a; comment 'c'"},
        Accepted{"</a>", ""},
        Accepted{"<!--  one\r\n    two\n\t\tthree \t -->", "comment 'one two three'"},
        Accepted{"<!--one \n two-->", "comment 'one two'"},
        Accepted{"<!--\n  one\n\n  two\n-->", "comment 'one two'"},
        Accepted{"<!-- a -- b -->", "comment 'a -- b'"},
        Accepted{"<!-- &amp; -->", "comment '&amp;'"},  // written back as stored, so kept as read
        Accepted{"<![CDATA[ <raw> &amp; ]]>", "CDATA ' <raw> &amp; '"},
        Accepted{"<!DOCTYPE  note [<!ELEMENT note (#PCDATA)>] >", "DOCTYPE 'note [<!ELEMENT note (#PCDATA)>] '"},
        Accepted{"<!DOCTYPE a &lt;&gt;>", "DOCTYPE 'a <>'"},
        Accepted{"<!ENTITY  e \"v\">", "ENTITY 'e \"v\"'"},
        Accepted{"<?target  some data \t?>", "PI 'target  some data'"},
        Accepted{"<?" "?>", "PI"},
        // Element text may start with "/", "?", "=" or ">": a folder path is written as
        // element text, and a written file must read back.
        Accepted{"<a>/home/user</a>", "a '/home/user'"},
        Accepted{"<a> ?.txt</a><b>=x</b><c>&gt;</c><d>/></d>", "a ' ?.txt'; b '=x'; c '>'; d '/>'"}));

// The exception's message, context and state number, compared exactly as written.
struct Rejected {
  const char* input;
  const char* message;
  const char* context;
  int state;
};

class ParserRejects : public testing::TestWithParam<Rejected> {};

// Each case parses into its own document. A normal return counts as a failure, and a thrown
// XMLSyntaxException must match all three fields.
TEST_P(ParserRejects, WithMessageContextAndState) {
  const Rejected& c = GetParam();
  XMLDocument document;
  try {
    document.parse(c.input);
    ADD_FAILURE() << "accepted: " << c.input;
  } catch (const XMLSyntaxException& e) {
    EXPECT_EQ(e.message(), c.message) << c.input;
    EXPECT_EQ(e.context(), c.context) << c.input;
    EXPECT_EQ(e.state(), c.state) << c.input;
    // This holds even when complete elements came before the fault, as in "<a/>b".
    EXPECT_EQ(document.root(), nullptr) << "a failed parse leaves no tree";
  }
}

// The context starts at the fault, with leading white space skipped, and runs to the end of its
// line. For "Mismatched close node" it starts at the name after "</". For "Unclosed node" it is
// the innermost open node's name, which is empty for a bare "<". Any "<?" whose target starts with
// "xml" is refused, even at the start. Element attribute values must use double quotes.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParserRejects,
    testing::Values(
        Rejected{"<a/>\n<?xml version=\"1.0\"?>", "Unexpected '<?'", "<?xml version=\"1.0\"?>", 1},
        Rejected{"<?xml-stylesheet href=\"s\"?>", "Unexpected '<?'", "<?xml-stylesheet href=\"s\"?>", 1},
        Rejected{"?>", "Unexpected '?>'", "?>", 1},
        Rejected{"<a ?>", "Unexpected '?>'", "?>", 5},
        Rejected{"<<a/>", "Unexpected '<'", "<a/>", 2},
        Rejected{"<a>x</<", "Unexpected '<'", "<", 4},
        Rejected{"<a x=\"1\" <b/>", "Unexpected '<'", "<b/>", 5},
        Rejected{"<a></a <b/>", "Unexpected '<'", "<b/>", 6},
        Rejected{">", "Unexpected '>'", ">", 1},
        Rejected{"<>", "Unexpected '>'", ">", 2},
        Rejected{"<a></>", "Unexpected '>'", ">", 4},
        Rejected{"<a</a>", "Unexpected '</'", "</a>", 5},
        Rejected{"<a></a</a>", "Unexpected '</'", "</a>", 6},
        Rejected{"/>", "Unexpected '/>'", "/>", 1},
        Rejected{"<a></a/>", "Unexpected '/>'", "/>", 6},
        Rejected{"<a></b>", "Mismatched close node", "b>", 4},
        Rejected{"<a><b></a></b>", "Mismatched close node", "a></b>", 4},
        Rejected{"<a/>b", "Attribute not valid here", "b", 1},
        Rejected{"<a><b/>tail</a>", "Attribute not valid here", "tail</a>", 1},
        Rejected{"<a></a b>", "Attribute not valid here", "b>", 6},
        Rejected{"<a b/>", "Expected '='", "/>", 5},
        Rejected{"<a b \"1\"/>", "Expected '='", "\"1\"/>", 5},
        Rejected{"<a b='1'/>", "Expected attribute value", "'1'/>", 5},
        Rejected{"<a b=/>", "Expected attribute value", "/>", 5},
        // The context is the rest of the offending line.
        Rejected{"<a>\r\n\t<b x='1'/>\r\n</a>\r\n", "Expected attribute value", "'1'/>", 5},
        Rejected{"<a>\n\t<b x=\"1\" y/>\n</a>\n", "Expected '='", "/>", 5},
        Rejected{"=", "Invalid syntax here", "=", 1},
        Rejected{"\"q\"", "Invalid syntax here", "\"q\"", 1},
        Rejected{"<a/>x=", "Attribute not valid here", "x=", 1},
        Rejected{"<a><b/> = 1</a>", "Invalid syntax here", "= 1</a>", 1},
        Rejected{"<a \x01/>", "Invalid syntax here", "\x01/>", 5},
        Rejected{"/x", "Invalid syntax here", "/x", 1},
        Rejected{"?x", "Invalid syntax here", "?x", 1},
        Rejected{"<!---->", "Invalid syntax here", "<!---->", 1},
        Rejected{"<!--- x -->", "Invalid syntax here", "<!--- x -->", 1},
        Rejected{"<!-- open", "Invalid syntax here", "<!-- open", 1},
        Rejected{"<!ELEMENT x>", "Invalid syntax here", "<!ELEMENT x>", 1},
        Rejected{"<!DOCTYPE a [<!ENTITY x>", "Invalid syntax here", "<!DOCTYPE a [<!ENTITY x>", 1},
        Rejected{"<!ENTITY x", "Invalid syntax here", "<!ENTITY x", 1},
        Rejected{"<![CDATA[x]>", "Invalid syntax here", "<![CDATA[x]>", 1},
        Rejected{"<?pi", "Invalid syntax here", "<?pi", 1},
        Rejected{"<a>", "Unclosed node", "a", 7},
        Rejected{"<a><b>text", "Unclosed node", "b", 3},
        Rejected{"<a><b/>", "Unclosed node", "a", 7},
        Rejected{"<a b=\"open", "Unclosed node", "a", 5},
        Rejected{"<a", "Unclosed node", "a", 5},
        Rejected{"<", "Unclosed node", "", 2},
        Rejected{"<a></", "Unclosed node", "a", 4},
        Rejected{"<a></a", "Unclosed node", "a", 6}));

}  // namespace
}  // namespace xmldoc::test
