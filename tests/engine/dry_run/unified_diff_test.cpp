#include "engine/dry_run/unified_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvasta {
namespace {

// A text that counts how often it is read.
class CountedText : public DiffText {
 public:
  explicit CountedText(std::wstring text) : text_(std::move(text)) {}
  std::int64_t length() const override { return static_cast<std::int64_t>(text_.size()); }
  wchar_t at(std::int64_t position) const override {
    ++reads;
    return text_[static_cast<std::size_t>(position)];
  }
  mutable std::int64_t reads = 0;

 private:
  std::wstring text_;
};

class Lines : public DiffSink {
 public:
  void File(const std::wstring&) override {}
  void Line(DiffLineKind, std::wstring_view text) override { lines.emplace_back(text); }
  std::vector<std::wstring> lines;
};

// Each character of the text is read a bounded number of times however many replacements
// one line holds, so a dry run of a long line costs time in proportion to its diff.
TEST(UnifiedDiff, ReadsALongLineAFewTimesWhateverItsMatches) {
  struct Row {
    const char* what;
    std::wstring unit;     // repeated to make the text
    std::wstring prefix;   // of the text before the units
    std::wstring suffix;
  } rows[] = {
      {"one line", L"ab ", L"", L""},
      {"one line after short lines", L"ab ", L"1\n2\n3\n4\n", L""},
      {"one line between short lines", L"ab ", L"1\n2\n", L"\n5\n6\n7\n8"},
      {"many short lines", L"ab\n", L"", L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    constexpr int matches = 20000;
    std::wstring text = row.prefix;
    for (int i = 0; i < matches; ++i) text += row.unit;
    text += row.suffix;
    CountedText counted(text);
    Lines sink;
    UnifiedDiff diff(counted, L"f", sink);
    std::wstring expected_new = row.prefix;
    for (int i = 0; i < matches; ++i) {
      const auto at = static_cast<std::int64_t>(row.prefix.size() + i * row.unit.size());
      diff.Replace(at, at + 2, L"XYZ");
      expected_new += L"XYZ" + row.unit.substr(2);
    }
    expected_new += row.suffix;
    ASSERT_TRUE(diff.Finish());
    EXPECT_LE(counted.reads, 8 * counted.length());
    // The diff's added lines put together are the new text of the lines it changed.
    std::wstring added;
    for (const std::wstring& line : sink.lines)
      if (!line.empty() && line[0] == L'+') added += line.substr(1);
    std::wstring changed;
    for (std::size_t start = 0; start < expected_new.size();) {
      const std::size_t end = std::min(expected_new.find(L'\n', start), expected_new.size());
      const std::wstring line = expected_new.substr(start, end - start);
      if (line.find(L"XYZ") != std::wstring::npos) changed += line;
      start = end + 1;
    }
    EXPECT_EQ(added, changed);
  }
}

}  // namespace
}  // namespace corvasta
