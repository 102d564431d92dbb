#pragma once
// What the program knows of its own version: the texts that identify the writer of the
// configuration file and name the crash dump, and the four-part number the update check
// compares. Filled from the build's version (CMake's project version) and the kernel.
//
// version_info() is created on first use under the thread-safe initialisation of
// function-local statics and only read afterwards, so any thread may call it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvasta {

struct VersionInfo {
  // Each text is cut to its limit, as the fixed buffers it is copied into expect.
  static constexpr std::size_t max_product_version = 15;
  static constexpr std::size_t max_legal_notice = 127;
  static constexpr std::size_t max_company_name = 63;
  static constexpr std::size_t max_system_version_text = 15;

  std::wstring product_version;      // "0.1.0.0"
  std::wstring legal_notice;         // "Copyright (C) 2026 Orlend"
  std::wstring company_name;         // "Orlend"; empty when the build names no maker
  std::uint32_t system_version = 0;  // kernel major * 256 + minor; 0 when unknown
  std::wstring system_version_text;  // system_version in lower-case hexadecimal
};

// A record from the given texts, each cut to its limit, and the given kernel release
// ("6.1.0-18-amd64"; only the leading "major.minor" counts).
VersionInfo make_version_info(std::wstring_view product_version, std::wstring_view legal_notice,
                              std::wstring_view company_name, std::string_view kernel_release);

// The running program's record: the build's version, notice and maker, and uname's release.
const VersionInfo& version_info();

// The product version as two 32-bit halves: high = major * 65536 + minor,
// low = build * 65536 + revision.
struct FixedVersion {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
};

// The build's fixed version; empty when the build did not supply one.
std::optional<FixedVersion> fixed_version();

}  // namespace corvasta
