/*
 * Builds the one-line tree pictures the parser tests compare against. tree_of parses the bytes in
 * a fresh document and passes its root chain to tree_text, which walks the siblings, recurses into
 * children and converts wide names, values and texts to UTF-8.
 */
#include "xml_tree_text.h"

#include "config/xml_utf8.h"

namespace xmldoc::test {

std::string utf8(std::wstring_view text) { return detail::encode_utf8(text); }

std::string tree_text(const XMLNode* first) {
  std::string out;
  for (const XMLNode* node = first; node != nullptr; node = node->next_sibling()) {
    if (node != first) out += "; ";
    out += utf8(node->name());
    for (const XMLAttribute& a : node->attributes()) out += " " + utf8(a.name) + "=\"" + utf8(a.value) + "\"";
    // Empty text is left out, so "<a></a>" shows only "a".
    if (!node->text().empty()) out += " '" + utf8(node->text()) + "'";
    if (node->first_child() != nullptr) out += " {" + tree_text(node->first_child()) + "}";
  }
  return out;
}

std::string tree_of(std::string_view bytes) {
  XMLDocument document;
  document.parse(bytes);
  return tree_text(document.root());
}

}  // namespace xmldoc::test
