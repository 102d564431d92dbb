/*
 * Implements non-recursive node destruction, the decoding and escaping of node text, attribute
 * lookup and the markup each node kind writes. set_text decodes exactly the three entities that
 * escaped_text produces. Elements, DOCTYPE, ENTITY and processing instructions write escaped text,
 * while comments and CDATA write their text as stored.
 */
#include "config/xml_node.h"

#include <vector>

namespace xmldoc {
namespace {

bool starts_with_at(std::wstring_view text, std::size_t at, std::wstring_view prefix) {
  // substr clamps the length at the text's end, so a prefix running past the end compares unequal.
  return text.substr(at, prefix.size()) == prefix;
}

}  // namespace

// Destroys the subtree and the following siblings without recursion, so that a long chain
// or a deep tree can't exhaust the stack. Each node is detached before it dies, so its own
// destructor finds nothing left to do.
XMLNode::~XMLNode() {
  // Each popped node dies at the end of its iteration, after its child and sibling links have been
  // moved out.
  std::vector<std::unique_ptr<XMLNode>> pending;
  if (first_child_) pending.push_back(std::move(first_child_));
  if (next_) pending.push_back(std::move(next_));
  while (!pending.empty()) {
    std::unique_ptr<XMLNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->first_child_) pending.push_back(std::move(node->first_child_));
    if (node->next_) pending.push_back(std::move(node->next_));
  }
}

void XMLNode::set_text(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  // Decoding is a single pass. "&amp;lt;" becomes "&lt;", not "<", because the index skips past
  // each decoded entity.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (starts_with_at(text, i + 1, L"amp;")) {
        out.push_back(L'&');
        // Together with the loop's ++i, this skips all five characters of "&amp;".
        i += 4;
        continue;
      }
      if (starts_with_at(text, i + 1, L"lt;")) {
        out.push_back(L'<');
        i += 3;
        continue;
      }
      if (starts_with_at(text, i + 1, L"gt;")) {
        out.push_back(L'>');
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  text_ = std::move(out);
}

std::wstring XMLNode::escaped_text() const {
  std::wstring out;
  out.reserve(text_.size());
  for (wchar_t c : text_) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

const std::wstring* XMLNode::attribute(std::wstring_view name) const {
  for (const XMLAttribute& a : attributes_)
    if (a.name == name) return &a.value;
  return nullptr;
}

void XMLNode::set_attribute(std::wstring_view name, std::wstring_view value) {
  for (XMLAttribute& a : attributes_) {
    if (a.name == name) {
      a.value = value;
      return;
    }
  }
  attributes_.push_back({std::wstring(name), std::wstring(value)});
}

void XMLNode::append_attribute(std::wstring name, std::wstring value) {
  attributes_.push_back({std::move(name), std::move(value)});
}

std::wstring XMLElement::write_open() const {
  std::wstring out = L"<" + name();
  for (const XMLAttribute& a : attributes()) out += L" " + a.name + L"=\"" + a.value + L"\"";
  // With no children and empty text, the element closes itself. write_close tests the same
  // condition, so the open and close markup always agree.
  if (first_child() != nullptr || !text().empty())
    out += L">" + escaped_text();
  else
    out += L"/>";
  return out;
}

std::wstring XMLElement::write_close() const {
  if (first_child() != nullptr || !text().empty()) return L"</" + name() + L">";
  return {};
}

std::wstring XMLComment::write_open() const { return L"<!-- " + text() + L" -->"; }
std::wstring XMLCData::write_open() const { return L"<![CDATA[" + text() + L"]]>"; }
std::wstring XMLDocType::write_open() const { return L"<!DOCTYPE " + escaped_text() + L">"; }
std::wstring XMLEntity::write_open() const { return L"<!ENTITY " + escaped_text() + L">"; }
// "<?xml" would read back as a second declaration; the reader skips the blank that avoids it.
std::wstring XMLProcessingInstruction::write_open() const {
  // Any text starting with "xml", such as "xml-stylesheet", also gets the blank.
  return (text().starts_with(L"xml") ? L"<? " : L"<?") + escaped_text() + L"?>";
}

}  // namespace xmldoc
