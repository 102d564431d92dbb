#pragma once
// The reporting process of the crash handler (see app/crash_handler.h): a fresh process of
// the program, started by the failing one with the report on an inherited file descriptor.
// It asks whether to save a diagnostic file and, on Yes, writes the report to the dump file
// in the temporary folder, telling the user where it went or what failed. Every box goes
// through ui::ask under the caption "Corvasta", with no icon.

#include <optional>
#include <string>

namespace corvasta::desktop {

// When argv is `program --crash-report FD`: disables the crash handler for this process,
// creates the QApplication, runs the reporter and returns its exit code. Otherwise nothing.
std::optional<int> run_crash_reporter_if_asked(int& argc, char** argv);

// Asks and writes; needs a QApplication. The report is read from report_fd (from its
// current position to the end). Returns 0 when the file was saved or the user said No.
int run_crash_reporter(int report_fd);

// Writes the report to path through a new file beside it (mode 0600), renamed over path, so
// that an earlier dump of the same name is replaced and a link planted at that name in a
// shared temporary folder is replaced rather than followed. Returns the box to show.
std::string save_dump_file(const std::string& path, const std::string& report);

}  // namespace corvasta::desktop
