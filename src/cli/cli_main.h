#pragma once

namespace corvasta::cli {

// The whole command-line front end: parses the arguments, runs one Replace All and
// returns the exit status.
int run_cli(int argc, char** argv);

}  // namespace corvasta::cli
