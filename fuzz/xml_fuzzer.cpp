// libFuzzer entry point for the XML reader: any input must either parse or fail with one of
// the layer's own exceptions, without a sanitizer report, a leak or a hang; what parses must
// write and read back (see xml_round_trip.h).

#include "xml_round_trip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(const std::string& fault) {
  if (fault.empty()) return;
  std::fprintf(stderr, "%s\n", fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xmldoc::XMLDocument document;
  try {
    document.parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const xmldoc::XMLException&) {
    return 0;
  }
  check(xmldoc::fuzz::round_trip_fault(document));
  check(xmldoc::fuzz::find_path_fault(document));

  // Cut the tree somewhere in the middle, which destroys a subtree and its later siblings.
  if (xmldoc::XMLNode* root = document.root(); root != nullptr) {
    xmldoc::XMLNode* node = root;
    for (std::size_t steps = size % 7; steps > 0; --steps) {
      xmldoc::XMLNode* next = node->first_child() != nullptr ? node->first_child() : node->next_sibling();
      if (next == nullptr) break;
      node = next;
    }
    document.truncate_at(node);
    check(xmldoc::fuzz::round_trip_fault(document));
  }
  return 0;
}
