#pragma once
// A 64-bit hash of a file's bytes, to tell later whether a file still holds what a run left
// in it where its stamp cannot tell: network and FUSE file systems number inodes by path
// or afresh at each mount, and keep modification times in whole seconds. It is kept in the
// undo journal, so its value must never change from one build to the next.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace corvasta {

// XXH3 (64 bits, seed 0) of libxxhash. Boost.CRC's CRC-64 measured 320 MB/s against
// XXH3's 14 GB/s, and a run hashes every byte it reads and writes; std::hash and
// boost::hash are not fixed from one release to the next, and ICU offers none.
class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  // Starts again with no bytes.
  void reset();
  void add(const void* bytes, std::size_t length);
  // The hash of the bytes added since the last reset.
  std::uint64_t value() const;

 private:
  struct State;
  State* state_;
};

// The hash of the whole file at path (following a symbolic link), read a view at a time;
// nothing when it cannot be opened or read, or is not a regular file.
std::optional<std::uint64_t> content_hash_of(const std::wstring& path);

}  // namespace corvasta
