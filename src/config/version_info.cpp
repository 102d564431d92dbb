/*
 * Builds the version record from the build's version texts and the kernel release reported by
 * uname, cutting each text to the limit of its field. fixed_version packs the build's four version
 * parts into two 32-bit halves. version_info builds its record on the first call and returns that
 * same object on every later call.
 */
#include "config/version_info.h"

#include <sys/utsname.h>

#include <cstdio>

namespace corvasta {
namespace {

constexpr wchar_t legal_notice_text[] = L"Copyright (C) 2026 Orlend";
constexpr wchar_t company_name_text[] = L"Orlend";

std::wstring cut(std::wstring_view text, std::size_t limit) { return std::wstring(text.substr(0, limit)); }

// The build's version text is ASCII digits and dots.
std::wstring widen_ascii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// The leading decimal number of text (advanced past it), or 0 when it starts with none.
std::uint32_t take_number(std::string_view& text) {
  std::uint32_t value = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    // Digits past this size are still consumed but no longer added in, so a long run of digits
    // cannot overflow.
    if (value < 0x10000) value = value * 10 + static_cast<std::uint32_t>(text.front() - '0');
    text.remove_prefix(1);
  }
  return value;
}

std::uint32_t kernel_version(std::string_view release) {
  const std::uint32_t major = take_number(release);
  // Minor stays 0 when no dot follows the major number; for "6.1.0-18-amd64" the result is 6 * 256
  // + 1 = 1537.
  std::uint32_t minor = 0;
  if (!release.empty() && release.front() == '.') {
    release.remove_prefix(1);
    minor = take_number(release);
  }
  // Each part has one byte in the combined number.
  return (major & 0xFF) * 256 + (minor & 0xFF);
}

}  // namespace

VersionInfo make_version_info(std::wstring_view product_version, std::wstring_view legal_notice,
                              std::wstring_view company_name, std::string_view kernel_release) {
  VersionInfo info;
  info.product_version = cut(product_version, VersionInfo::max_product_version);
  info.legal_notice = cut(legal_notice, VersionInfo::max_legal_notice);
  info.company_name = cut(company_name, VersionInfo::max_company_name);
  info.system_version = kernel_version(kernel_release);
  char text[16];
  // Hexadecimal without a prefix: 1537 gives "601", and the largest possible value, 0xFFFF, needs
  // only 4 characters of the buffer.
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(info.system_version));
  info.system_version_text = cut(widen_ascii(text), VersionInfo::max_system_version_text);
  return info;
}

const VersionInfo& version_info() {
  static const VersionInfo info = [] {
    struct utsname names;
    // A failing uname leaves the release empty, so system_version is 0.
    const std::string release = ::uname(&names) == 0 ? names.release : "";
#ifdef CORVASTA_VERSION
    const std::wstring product = widen_ascii(CORVASTA_VERSION);
#else
    const std::wstring product;
#endif
    return make_version_info(product, legal_notice_text, company_name_text, release);
  }();
  return info;
}

std::optional<FixedVersion> fixed_version() {
#if defined(CORVASTA_VERSION_MAJOR) && defined(CORVASTA_VERSION_MINOR)
  // "+ 0" keeps a part that the project version leaves out (defined as nothing) at 0.
  const std::uint32_t major = (CORVASTA_VERSION_MAJOR + 0);
  const std::uint32_t minor = (CORVASTA_VERSION_MINOR + 0);
  const std::uint32_t build = (CORVASTA_VERSION_PATCH + 0);
  const std::uint32_t revision = (CORVASTA_VERSION_TWEAK + 0);
  return FixedVersion{(major << 16) + (minor & 0xFFFF), (build << 16) + (revision & 0xFFFF)};
#else
  return std::nullopt;
#endif
}

}  // namespace corvasta
