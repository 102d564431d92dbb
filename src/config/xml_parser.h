#pragma once
// The element parser: builds the node chain of a document from its converted text.
//
// Each nesting level (the top level, or the children of one element) is parsed with its own
// state. The levels live on an explicit stack rather than the call stack, so that no input,
// however deeply nested, can exhaust the stack.

#include <string>

namespace xmldoc {
class XMLDocument;
}

namespace xmldoc::detail {

// The states of one level; their numbers are recorded in XMLSyntaxException.
enum class ParserState {
  between_nodes = 1,   // no element open
  element_name = 2,    // after "<"
  after_text = 3,      // after an element's text: a child element or "</"
  close_name = 4,      // after "</"
  in_start_tag = 5,    // attributes, ">" or "/>"
  close_end = 6,       // after the closing name: ">"
  content = 7,         // after the ">" of a start tag
};

// Appends the nodes read from `text` to the empty document. A closing tag at the top level
// ends the parse; the rest of the text is ignored. Throws XMLSyntaxException.
void parse_elements(XMLDocument& document, const std::wstring& text);

}  // namespace xmldoc::detail
