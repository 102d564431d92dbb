#pragma once
// The GNU answers that both programs give before doing anything else: --version prints the
// program's name and version and the copyright line, --help the usage text; both end the
// program with status 0. Pure functions, any thread.

#include <string>
#include <string_view>

namespace corvasta {

enum class InfoRequest { none, help, version };

// The first of --help and --version among the arguments (argv[1] on); "--" ends the options,
// so a later "--help" is an operand.
InfoRequest info_request(int argc, const char* const* argv);

// "corvasta 0.1.0.0\nCopyright (C) 2026 Orlend\n" for the program name given.
std::string version_text(std::string_view program);

}  // namespace corvasta
