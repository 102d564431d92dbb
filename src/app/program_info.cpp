/*
 * Answers the two informational requests: info_request scans the arguments left to right and stops
 * at the first --help, --version or "--". version_text joins the given name, the product version
 * and the legal notice, each line ended by a newline.
 */
#include "app/program_info.h"

#include <cstring>

#include "config/utf8_text.h"
#include "config/version_info.h"

namespace corvasta {

InfoRequest info_request(int argc, const char* const* argv) {
  // Starts at 1, so argv[0] (the program path) never counts, and an argc of 0 or 1 gives none.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0) return InfoRequest::help;
    if (std::strcmp(argv[i], "--version") == 0) return InfoRequest::version;
  }
  return InfoRequest::none;
}

std::string version_text(std::string_view program) {
  const VersionInfo& version = version_info();
  std::string text(program);
  text += ' ';
  text += to_utf8(version.product_version);
  text += '\n';
  text += to_utf8(version.legal_notice);
  text += '\n';
  return text;
}

}  // namespace corvasta
