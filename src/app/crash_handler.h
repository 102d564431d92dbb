#pragma once
// The crash handler: when the program dies of a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) the user is offered a diagnostic file.
//
// The handler runs on the failing thread, on an alternate signal stack, and uses only
// async-signal-safe calls: it writes a text report (signal, faulting address, registers,
// stack trace of the failing thread, memory map) into an anonymous memory file, starts a
// separate process of the program (`program --crash-report FD`), which asks the user and
// writes the dump file only on Yes, waits for it, and then lets the signal take its default
// course, so the process still ends by that signal. Nothing of the broken process (windows,
// settings, heap) is touched.
//
// install_crash_handler is meant for static initialisation, so that failures during
// start-up are covered; it is installed once and never removed.

#include "config/version_info.h"

#include <string>
#include <string_view>

namespace corvasta {

// The argument that makes the program the reporting process.
inline constexpr char crash_report_argument[] = "--crash-report";

// Installs the handlers for the calling process (the alternate stack for the calling
// thread). Returns true so that it can initialise a static constant.
bool install_crash_handler();

// Makes a later crash of this process go straight to the default handling (the reporting
// process uses it: it must not report about itself).
void disable_crash_handler();

// The temporary folder: $TMPDIR when set and not empty, else "/tmp".
std::string temporary_folder();

// temp_folder + "/Corvasta-" + product version + "-" + system version in hexadecimal +
// ".dmp"; empty when the path would exceed the system's path limit.
std::string dump_file_path(std::string_view temp_folder, const VersionInfo& version = version_info());

}  // namespace corvasta
