#pragma once
// A one-line picture of a node chain for test expectations:
//   <a x="1">hi<b/></a><!--c-->   reads as   a x="1" 'hi' {b}; comment 'c'
// Each node: its name, its attributes, its text in quotes, its children in braces; siblings
// are separated by "; ". Texts are shown as stored (UTF-8), line breaks as they are.

#include "config/xml_document.h"

#include <string>
#include <string_view>

namespace xmldoc::test {

std::string tree_text(const XMLNode* first);

// A whole file: the bytes given, as the parser receives them.
std::string tree_of(std::string_view bytes);

std::string utf8(std::wstring_view text);

}  // namespace xmldoc::test
