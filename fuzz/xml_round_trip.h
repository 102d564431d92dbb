#pragma once
// The properties that the fuzz target checks on every document the XML reader accepts, and
// that the test suite checks on the seed corpus:
//  - what serialize writes reads back, with the same nodes, names, attributes and texts;
//  - find_path finds every node's first namesake by name from its parent, and ".." goes up.
// The text of an element with children is compared by prefix only: the line break and tabs
// written before its first child read back as part of that text.

#include "config/xml_document.h"
#include "config/xml_utf8.h"

#include <string>
#include <vector>

namespace xmldoc::fuzz {

// One line per node, depth first, without recursion (the fuzzer builds deep trees).
inline std::vector<std::wstring> shape(const XMLNode* node) {
  std::vector<std::wstring> lines;
  std::vector<const XMLNode*> open;
  while (node != nullptr) {
    std::wstring line(open.size(), L' ');
    if (dynamic_cast<const XMLElement*>(node) != nullptr) {
      line += L"<" + node->name();
      for (const XMLAttribute& a : node->attributes()) line += L" " + a.name + L"=\"" + a.value + L"\"";
      line += L">";
      line += node->first_child() != nullptr ? L"..." : node->text();
    } else {
      line += node->write_open();
    }
    lines.push_back(std::move(line));
    if (node->first_child() != nullptr) {
      open.push_back(node);
      node = node->first_child();
      continue;
    }
    while (node->next_sibling() == nullptr && !open.empty()) {
      node = open.back();
      open.pop_back();
    }
    node = node->next_sibling();
  }
  return lines;
}

inline std::string narrow(const std::wstring& text) { return detail::encode_utf8(text); }

inline std::string round_trip_fault(const XMLDocument& document) {
  const std::string file = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" +
                           detail::encode_utf8(document.serialize());
  XMLDocument again;
  try {
    again.parse(file);
  } catch (const XMLException& e) {
    return "written text does not read back: " + e.message() + " at \"" + e.context() + "\"";
  }
  const std::vector<std::wstring> before = shape(document.root());
  const std::vector<std::wstring> after = shape(again.root());
  if (before.size() != after.size()) return "node count changed on reading back";
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool prefix = before[i].ends_with(L"...") && after[i].starts_with(before[i].substr(0, before[i].size() - 3));
    if (before[i] != after[i] && !prefix) return "node changed on reading back: " + narrow(before[i]) + " / " + narrow(after[i]);
  }
  return {};
}

inline std::string find_path_fault(const XMLDocument& document) {
  std::vector<const XMLNode*> pending{document.root()};
  while (!pending.empty()) {
    const XMLNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    pending.push_back(node->next_sibling());
    pending.push_back(node->first_child());
    if (XMLDocument::find_path(node, L".") != node) return "\".\" left " + narrow(node->name());
    if (node->name() == L"." || node->name() == L"..") continue;
    const XMLNode* first = node->parent() != nullptr ? node->parent()->first_child() : document.root();
    while (first->name() != node->name()) first = first->next_sibling();
    const XMLNode* found = node->parent() != nullptr ? XMLDocument::find_path(node->parent(), node->name())
                                                     : XMLDocument::find_path(document.root(), L"/" + node->name());
    if (found != first) return "not found by name: " + narrow(node->name());
    if (XMLDocument::find_path(node, L"../" + node->name()) != first) return "not found through \"..\": " + narrow(node->name());
    if (node->first_child() != nullptr && XMLDocument::find_path(node->first_child(), L"..") != node)
      return "\"..\" missed the parent " + narrow(node->name());
  }
  return {};
}

}  // namespace xmldoc::fuzz
