/*
 * Checks the version record. make_version_info cuts the product version, legal notice and company
 * name to fixed lengths. It also turns a kernel release string into a packed major/minor number
 * with its hex text. version_info and fixed_version describe the running build from the
 * CORVASTA_VERSION macros.
 */
#include "config/version_info.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(VersionInfo, TextsAreCutToTheirLimits) {
  // The 19-character version keeps its first 15 characters, the 200-character notice keeps 127 and
  // the 80-character company name keeps 63.
  const VersionInfo info = make_version_info(L"1.2.3.4-beta.567890", std::wstring(200, L'c'),
                                             std::wstring(80, L'o'), "6.1.0-18-amd64");
  EXPECT_EQ(info.product_version, L"1.2.3.4-beta.56");
  EXPECT_EQ(info.legal_notice.size(), 127u);
  EXPECT_EQ(info.company_name.size(), 63u);
}

TEST(VersionInfo, RecordWithoutCompanyName) {
  const VersionInfo info = make_version_info(L"0.1.0.0", L"Copyright (C) 2026 Orlend", L"", "5.10.0");
  EXPECT_EQ(info.product_version, L"0.1.0.0");
  EXPECT_TRUE(info.company_name.empty());
}

TEST(VersionInfo, SystemVersionIsKernelMajorAndMinor) {
  const struct {
    const char* release;
    std::uint32_t number;
    const wchar_t* text;
  } cases[] = {
      {"6.1.0-18-amd64", 0x601, L"601"},
      {"5.15.146.1-microsoft-standard-WSL2", 0x50F, L"50f"},
      {"4", 0x400, L"400"},
      {"", 0, L"0"},
  };
  // Major goes in the high byte and minor in the low byte, and the text is lowercase hex without
  // leading zeros: 5.15 gives 0x50F and "50f". A missing minor counts as 0 and an empty release
  // gives 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    const VersionInfo info = make_version_info(L"", L"", L"", c.release);
    EXPECT_EQ(info.system_version, c.number);
    EXPECT_EQ(info.system_version_text, c.text);
  }
}

TEST(VersionInfo, RunningProgramIsDescribedByTheBuild) {
  const VersionInfo& info = version_info();
  EXPECT_EQ(info.product_version, L"" CORVASTA_VERSION);
  EXPECT_EQ(info.company_name, L"Orlend");
  EXPECT_NE(info.legal_notice.find(L"Orlend"), std::wstring::npos);
  EXPECT_GT(info.system_version, 0u);
  // Every call returns the same object.
  EXPECT_EQ(&info, &version_info());

  const auto fixed = fixed_version();
  ASSERT_TRUE(fixed.has_value());
  // Each 32-bit word packs two 16-bit parts, with the first part in the upper half.
  EXPECT_EQ(fixed->high, std::uint32_t{CORVASTA_VERSION_MAJOR} << 16 | CORVASTA_VERSION_MINOR);
  EXPECT_EQ(fixed->low, std::uint32_t{CORVASTA_VERSION_PATCH} << 16 | CORVASTA_VERSION_TWEAK);
}

}  // namespace
}  // namespace corvasta
