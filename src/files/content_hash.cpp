/*
 * Wraps an XXH3 64-bit streaming state behind an opaque State, which keeps xxhash out of the
 * header. content_hash_of opens a file, reads it in chunks of the platform's allocation
 * granularity, feeds each chunk to a ContentHash and returns the digest. It returns nothing when
 * the open or any read fails.
 */
#include "files/content_hash.h"

#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <new>

#include "files/mapfile_platform.h"

namespace corvasta {

struct ContentHash::State {
  XXH3_state_t* xxh = nullptr;
};

ContentHash::ContentHash() : state_(new State) {
  state_->xxh = XXH3_createState();
  // The constructor throws here, so its destructor will not run; State must be freed before
  // throwing.
  if (state_->xxh == nullptr) {
    delete state_;
    throw std::bad_alloc();
  }
  // Resetting seeds the new state with seed 0 before the first add.
  reset();
}

ContentHash::~ContentHash() {
  XXH3_freeState(state_->xxh);
  delete state_;
}

void ContentHash::reset() { XXH3_64bits_reset(state_->xxh); }

void ContentHash::add(const void* bytes, std::size_t length) {
  // A zero-length add is skipped, so a null pointer with no bytes never reaches the library.
  if (length > 0) XXH3_64bits_update(state_->xxh, bytes, length);
}

std::uint64_t ContentHash::value() const { return XXH3_64bits_digest(state_->xxh); }

std::optional<std::uint64_t> content_hash_of(const std::wstring& path) {
  int fd = -1;
  std::int64_t size = 0;
  if (mapfile_platform::open_for_reading(path, fd, size) != 0) return std::nullopt;
  struct Closer {
    int fd;
    // Closes the descriptor on every return, including after a failed read.
    ~Closer() { mapfile_platform::close_file(fd); }
  } closer{fd};
  constexpr std::size_t chunk = mapfile_platform::allocation_granularity;
  const std::unique_ptr<char[]> buffer(new char[chunk]);
  ContentHash hash;
  // Up to the size the open found: a file that shrinks meanwhile fails (EIO).
  for (std::int64_t offset = 0; offset < size;) {
    // Every read is a full chunk except the last: a 100000-byte file with a 65536-byte chunk reads
    // 65536 bytes, then 34464.
    const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(chunk, size - offset));
    if (mapfile_platform::read_at(fd, static_cast<std::uint64_t>(offset), buffer.get(), length) != 0)
      return std::nullopt;
    hash.add(buffer.get(), length);
    offset += static_cast<std::int64_t>(length);
  }
  return hash.value();
}

}  // namespace corvasta
