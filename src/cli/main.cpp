/*
 * Hands the command line to run_cli and exits with its status.
 */
#include "cli/cli_main.h"

int main(int argc, char** argv) { return corvasta::cli::run_cli(argc, argv); }
