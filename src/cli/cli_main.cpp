#include "cli/cli_main.h"

#include <cstdio>

namespace corvasta::cli {

int run_cli(int, char**) {
  std::puts("corvasta-cli: not yet available");
  return 2;
}

}  // namespace corvasta::cli
