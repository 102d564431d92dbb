#pragma once
// Where a dry run tells, file by file, what Replace All would do, in positions only: a
// front end that lists the changes keeps a few numbers for each one and reads the text
// again when it shows them, so what it holds grows with the changes, never with the files.

#include <cstdint>
#include <string>
#include <vector>

#include "files/file_stamp.h"

namespace corvasta {

// A match of the decoded text, [start, end) in wide characters.
struct MatchSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const MatchSpan&) const = default;
};

class MatchSink {
 public:
  virtual ~MatchSink() = default;
  // A file that would change: the file as it was when read, and each match replaced in it,
  // in order; encoding: the encoding it is read in where each file has its own and that is
  // not UTF-8, else empty.
  virtual void FileMatched(const std::wstring& path, const FileStamp& read, std::vector<MatchSpan> matches,
                           const std::wstring& encoding) = 0;
  // A file that could not be searched or whose replacements could not be written (the
  // encoding cannot hold them); message says why.
  virtual void FileFailed(const std::wstring& path, const std::wstring& message) = 0;
};

}  // namespace corvasta
