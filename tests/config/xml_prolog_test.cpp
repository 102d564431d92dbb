// The prolog, the encoding check and the UTF-8 check, which run on the raw bytes before the
// element parser.

#include "config/xml_document.h"
#include "xml_tree_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace xmldoc::test {
namespace {

// The input is a std::string so a case can hold a NUL byte. The other fields are the expected
// version, encoding, standalone value and tree picture.
struct PrologCase {
  std::string input;
  const char* version;
  const char* encoding;
  const char* standalone;
  const char* tree;
};

class PrologAccepts : public testing::TestWithParam<PrologCase> {};

// The prolog fields are read back after a successful parse and compared with the root's tree
// picture.
TEST_P(PrologAccepts, ReadsTheFields) {
  const PrologCase& c = GetParam();
  XMLDocument document;
  document.parse(c.input);
  EXPECT_EQ(document.version(), c.version);
  EXPECT_EQ(document.encoding(), c.encoding);
  EXPECT_EQ(document.standalone(), c.standalone);
  EXPECT_EQ(tree_text(document.root()), c.tree);
}

// A UTF-8 byte-order mark and white space may come before "<?xml". Prolog values accept single
// quotes, and attributes need no space between them. Missing fields, or a missing prolog, give
// "1.0", "UTF-8" and "yes".
INSTANTIATE_TEST_SUITE_P(
    Prolog, PrologAccepts,
    testing::Values(
        PrologCase{"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", "1.0", "UTF-8", "yes", ""},
        PrologCase{"\xEF\xBB\xBF \r\n<?xml version='1.0' standalone='no'?>\n<a/>", "1.0", "UTF-8", "no", "a"},
        PrologCase{"<?xml standalone = \"no\"encoding=\"UTF-8\"?><a/>", "1.0", "UTF-8", "no", "a"},
        PrologCase{"<?xml ?><a/>", "1.0", "UTF-8", "yes", "a"},
        PrologCase{"<a/>", "1.0", "UTF-8", "yes", "a"},
        // The content starts right after "?>"; the rest of that line is ordinary content.
        PrologCase{"<?xml version=\"1.0\"?><!--c--><a/>", "1.0", "UTF-8", "yes", "comment 'c'; a"},
        // A NUL byte ends the text.
        PrologCase{std::string("<a/>\0<b/>", 9), "1.0", "UTF-8", "yes", "a"}));

// Each parse restores the defaults first, so the "no" from the first parse becomes "yes" again.
TEST(Prolog, FieldsAreResetByEveryParse) {
  XMLDocument document;
  document.parse("<?xml standalone=\"no\"?>");
  ASSERT_EQ(document.standalone(), "no");
  document.parse("<a/>");
  EXPECT_EQ(document.standalone(), "yes");
}

// Prolog faults are checked for message and context; the state is always expected to be 0.
struct PrologFault {
  const char* input;
  const char* message;
  const char* context;
};

class PrologRejects : public testing::TestWithParam<PrologFault> {};

TEST_P(PrologRejects, WithMessageAndContext) {
  const PrologFault& c = GetParam();
  XMLDocument document;
  try {
    document.parse(c.input);
    ADD_FAILURE() << "accepted: " << c.input;
  } catch (const XMLSyntaxException& e) {
    EXPECT_EQ(e.message(), c.message) << c.input;
    EXPECT_EQ(e.context(), c.context) << c.input;
    EXPECT_EQ(e.state(), 0) << c.input;
  }
}

// "Missing '?>'" is raised when the closing "?>" is not on the prolog's line, and the context is
// the rest of that line. Otherwise the context starts at the refused attribute. A space before
// "?>" is read as an attribute. Only version "1.0" is accepted, names are case sensitive, and
// quotes must match. An empty encoding, an encoding containing a space, a standalone value other
// than yes or no, and unknown names are all refused.
INSTANTIATE_TEST_SUITE_P(
    Prolog, PrologRejects,
    testing::Values(
        PrologFault{"<?xml version=\"1.0\"\n<a/>", "Missing '?>'", "version=\"1.0\""},
        PrologFault{"<?xml version=\"1.0\"? >", "Missing '?>'", "version=\"1.0\"? >"},
        PrologFault{"<?xml version=\"1.0\" ?>", "Invalid prolog attribute", "?>"},
        PrologFault{"<?xml version=\"1.1\"?>", "Invalid prolog attribute", "version=\"1.1\"?>"},
        PrologFault{"<?xml Version=\"1.0\"?>", "Invalid prolog attribute", "Version=\"1.0\"?>"},
        PrologFault{"<?xml version \"1.0\"?>", "Invalid prolog attribute", "version \"1.0\"?>"},
        PrologFault{"<?xml version=1.0?>", "Invalid prolog attribute", "version=1.0?>"},
        PrologFault{"<?xml version=\"1.0'?>", "Invalid prolog attribute", "version=\"1.0'?>"},
        PrologFault{"<?xml encoding=\"\"?>", "Invalid prolog attribute", "encoding=\"\"?>"},
        PrologFault{"<?xml encoding=\"UTF 8\"?>", "Invalid prolog attribute", "encoding=\"UTF 8\"?>"},
        PrologFault{"<?xml standalone=\"maybe\"?>", "Invalid prolog attribute", "standalone=\"maybe\"?>"},
        PrologFault{"<?xml version=\"1.0\" lang=\"en\"?>", "Invalid prolog attribute", "lang=\"en\"?>"}));

// Fields are stored as each attribute is read, so standalone "no" survives even though the later
// version="2" throws.
TEST(Prolog, FailedParseKeepsTheFieldsReadBeforeTheFault) {
  XMLDocument document;
  EXPECT_THROW(document.parse("<?xml standalone=\"no\" version=\"2\"?>"), XMLSyntaxException);
  EXPECT_EQ(document.standalone(), "no");
}

// An unsupported encoding throws SystemException, not a syntax error. Its context is the name as
// written, the document's encoding field keeps that name, and no root is built.
TEST(Prolog, OnlyUtf8SpelledExactlyIsSupported) {
  for (const char* encoding : {"utf-8", "UTF8", "ISO-8859-1"}) {
    XMLDocument document;
    try {
      document.parse(std::string("<?xml encoding=\"") + encoding + "\"?><a/>");
      ADD_FAILURE() << encoding;
    } catch (const SystemException& e) {
      EXPECT_EQ(e.message(), "Encoding not supported");
      EXPECT_EQ(e.context(), encoding);
      EXPECT_EQ(document.encoding(), encoding);
      EXPECT_EQ(document.root(), nullptr);
    }
  }
}

// Invalid sequences are refused, not repaired: a stray continuation byte, a truncated
// sequence, an overlong form, an encoded surrogate, a value beyond U+10FFFF, a Latin-1 byte.
TEST(Prolog, ContentThatIsNotUtf8IsRefused) {
  // Each bad sequence sits inside "<a>...</a>", so only the content bytes are at fault. The
  // message is the C library's EILSEQ text and the context is fixed.
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "caf\xE9"}) {
    XMLDocument document;
    try {
      document.parse(std::string("<a>") + bad + "</a>");
      ADD_FAILURE() << "accepted " << bad;
    } catch (const SystemException& e) {
      EXPECT_EQ(e.message(), std::strerror(EILSEQ));
      EXPECT_EQ(e.context(), "UTF-8 conversion error");
    }
  }
}

TEST(Prolog, Utf8ContentIsDecoded) {
  XMLDocument document;
  // The 2-, 3- and 4-byte sequences decode to U+00E9, U+20AC and U+1F600.
  document.parse("<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>");
  EXPECT_EQ(document.root()->text(), L"\u00E9\u20AC\U0001F600");
}

}  // namespace
}  // namespace xmldoc::test
