#include "app/program_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvasta {
namespace {

TEST(InfoRequest, TheFirstOfHelpAndVersionBeforeADoubleDash) {
  const struct {
    std::vector<const char*> arguments;
    InfoRequest expected;
  } cases[] = {
      {{"corvasta"}, InfoRequest::none},
      {{"corvasta", "-f", "/srv"}, InfoRequest::none},
      {{"corvasta", "--version"}, InfoRequest::version},
      {{"corvasta", "-f", "/srv", "--help", "--version"}, InfoRequest::help},
      {{"corvasta", "--version", "--help"}, InfoRequest::version},
      {{"corvasta", "--", "--help"}, InfoRequest::none},
      {{"corvasta", "--helpful", "-help", "--Version"}, InfoRequest::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(info_request(static_cast<int>(c.arguments.size()), c.arguments.data()), c.expected)
        << c.arguments.size() << " arguments";
  }
}

TEST(VersionText, NameAndVersionThenTheCopyrightLine) {
  EXPECT_EQ(version_text("corvasta"), "corvasta " CORVASTA_VERSION "\nCopyright (C) 2026 Orlend\n");
}

}  // namespace
}  // namespace corvasta
