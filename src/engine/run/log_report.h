#pragma once
// Fixed pieces of the command reports: the settings block and the local time text.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "engine/run/command.h"
#include "engine/search/search_spec.h"

namespace corvasta {

// The current local time as YYYY-Mon-DD HH:MM:SS, e.g. 2026-Dec-11 16:45:02.
std::wstring local_time_text();
// The same text for another moment.
std::wstring local_time_text(std::time_t moment);

// A file that failed: its path and ": " in the normal colour, then the error text in red.
void WriteFileFailure(LogSink& log, const std::wstring& path, const std::wstring& error);

// A file left alone because it holds no text: its line, in grey.
void WriteBinaryFile(LogSink& log, const std::wstring& path);

// The totals of a Replace All (or of its preview): files searched, files modified, changes.
void WriteRunTotals(LogSink& log, std::size_t searched, std::uint64_t modified, std::uint64_t changes);

// The run's encoding as the report names it: "Automatic (else windows-1252)" when each
// file is read in its own.
std::wstring shown_encoding(const SearchSpec& spec);

// The settings block of a Replace All, between "{" and "}", all in the normal colour.
void WriteCommandHeader(LogSink& log, const SearchSpec& spec);

}  // namespace corvasta
