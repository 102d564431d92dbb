#pragma once
// Random access to a large sequence of elements through exactly one mapped view at a time,
// so a file of any length is read, decoded and searched while only one window of it is in
// the address space. Two instances are used: bytes of a file opened read-only, and wide
// characters in a read-write section (an unlinked temporary file whose pages the system
// may write back and drop, so memory use does not grow with the text). A section no larger
// than one view would be mapped whole anyway, so it is kept in the process's own memory
// instead: most text files are small, and this spares each a temporary file.
// A view of a file opened read-only is read into a buffer of one view rather than mapped:
// Linux cannot keep other programs from shortening a file, and reading a mapped page past
// the new end would kill the program (SIGBUS). A file that shrinks fails with EIO instead.
// Not thread-safe: every dereference may replace the view, so a mapped file and all its
// iterators belong to one thread. The owner closes it; destruction closes it too.

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "files/content_hash.h"
#include "files/exceptions.h"
#include "files/mapfile_platform.h"

namespace corvasta {

template <typename T>
class basic_mapfile {
 public:
  enum : std::int32_t { good = 0, end = 1, failed = 2 };

  basic_mapfile() = default;
  ~basic_mapfile() { close(); }
  basic_mapfile(const basic_mapfile&) = delete;
  basic_mapfile& operator=(const basic_mapfile&) = delete;

  // Opens a file read-only and maps its first view. True on success, including an empty
  // file (status end, nothing mapped); every failure throws mapfile_error.
  bool open(const std::wstring& path);
  // Makes a read-write section of capacity bytes and maps its first view. True on
  // success, including capacity 0 (status end); failures throw mapfile_error.
  bool create(std::uint64_t capacity_bytes);
  // A read-only sequence of size elements whose views are produced on demand (decoded text
  // that is never stored whole): produce(view start, element count) gives the elements of
  // that view, or null when it cannot (the view then fails like an unreadable one).
  using view_producer = std::function<const T*(std::int64_t start, std::int64_t count)>;
  void open_generated(std::int64_t size, view_producer produce);
  // Unmaps, closes and returns to the closed state (status good). Never throws.
  void close();
  // Makes the view holding position current; false when it cannot (status is then end or
  // failed, and both stay until the next close). Never throws.
  bool map_view(std::int64_t position);
  // Stores elements at a position of a section without mapping it (the fast path for
  // filling a section); throws mapfile_error.
  void write(std::int64_t position, const T* data, std::size_t count);

  std::int32_t status() const { return status_; }
  std::uint32_t error_code() const { return error_code_; }
  std::int64_t size() const { return size_; }
  bool writable() const { return writable_; }
  // What opening the file found out (identity, reached through a link); read-only files.
  const mapfile_platform::opened_file& opened() const { return opened_; }
  // The hash of a read-only file's bytes, once every view has been read in order from the
  // start (views read again later are not counted twice); nothing before. It stays after
  // close, until the next open.
  const std::optional<std::uint64_t>& content_hash() const { return content_hash_; }
  // The current view (null when none is mapped).
  const T* view_data() const { return view_base_; }
  // A section held in memory (no larger than one view) can be filled in place.
  T* memory_section() { return in_memory_ ? memory_.get() : nullptr; }
  std::int64_t view_begin() const { return view_begin_; }
  std::int64_t view_end() const { return view_end_; }
  // Elements per view.
  std::int64_t view_elements() const { return granularity / sizeof(T); }

  // Bytes per view; set before open or create.
  std::uint32_t granularity = mapfile_platform::allocation_granularity;
  // Asked whenever a read (element, an iterator's dereference) needs another view, so that
  // a reader that spends long in one file, such as a slow expression, can be stopped by
  // throwing from it; a view change costs far more than the call. Kept across close.
  std::function<void()> before_view_change;

  // Element at p, mapping its view if needed. The first test is the fast path of every
  // character the regular-expression engine reads.
  T element(std::int64_t p) {
    if (p >= view_begin_ && p < view_end_) return view_base_[p - view_begin_];
    return element_slow(p);
  }

 private:
  T element_slow(std::int64_t p);
  bool fail(int error);
  void unmap_view();

  std::int32_t status_ = good;
  std::uint32_t error_code_ = 0;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t view_begin_ = 0;
  std::int64_t view_end_ = 0;
  T* view_base_ = nullptr;
  bool writable_ = false;
  // The in-memory section, or the view of a read-only file (kept for reuse).
  std::unique_ptr<T[]> memory_;
  mapfile_platform::opened_file opened_;
  view_producer produce_;
  std::int64_t memory_capacity_ = 0;
  bool in_memory_ = false;
  // The hash of the bytes read so far, while they were read in order: hashed_ counts them.
  std::unique_ptr<ContentHash> hashing_;
  std::uint64_t hashed_ = 0;
  std::optional<std::uint64_t> content_hash_;
};

// A read-only random-access iterator over a mapped file: a position and the file. Moving
// and comparing never maps anything; only reading an element outside the current view does.
template <typename T>
class mapfile_iterator {
 public:
  // Declared explicitly: Boost.Regex takes its fast path only for random-access iterators.
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::int64_t;
  using pointer = const T*;
  using reference = T;

  mapfile_iterator() = default;
  mapfile_iterator(std::int64_t position, basic_mapfile<T>* file) : position_(position), file_(file) {}

  T operator*() const { return file_->element(position_); }
  T operator[](difference_type offset) const { return file_->element(position_ + offset); }

  mapfile_iterator& operator++() { ++position_; return *this; }
  mapfile_iterator operator++(int) { auto old = *this; ++position_; return old; }
  mapfile_iterator& operator--() { --position_; return *this; }
  mapfile_iterator operator--(int) { auto old = *this; --position_; return old; }
  mapfile_iterator& operator+=(difference_type n) { position_ += n; return *this; }
  mapfile_iterator& operator-=(difference_type n) { position_ -= n; return *this; }
  friend mapfile_iterator operator+(mapfile_iterator it, difference_type n) { return it += n; }
  friend mapfile_iterator operator+(difference_type n, mapfile_iterator it) { return it += n; }
  friend mapfile_iterator operator-(mapfile_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const mapfile_iterator& a, const mapfile_iterator& b) {
    return a.position_ - b.position_;
  }
  // By position only: iterators are only ever compared within one file.
  friend bool operator==(const mapfile_iterator& a, const mapfile_iterator& b) { return a.position_ == b.position_; }
  friend std::strong_ordering operator<=>(const mapfile_iterator& a, const mapfile_iterator& b) {
    return a.position_ <=> b.position_;
  }

  std::int64_t position() const { return position_; }

 private:
  std::int64_t position_ = 0;
  basic_mapfile<T>* file_ = nullptr;
};

template <typename T>
bool basic_mapfile<T>::open(const std::wstring& path) {
  close();
  content_hash_.reset();
  if (!path.empty()) {
    const int error = mapfile_platform::open_for_reading(path, fd_, size_, &opened_);
    if (error != 0) throw mapfile_error(error);
  }
  if (!hashing_) hashing_ = std::make_unique<ContentHash>();
  hashing_->reset();
  hashed_ = 0;
  if (size_ == 0) {
    content_hash_ = hashing_->value();
    status_ = end;
    return true;
  }
  writable_ = false;
  if (!map_view(0)) throw mapfile_error(static_cast<int>(error_code_));
  status_ = good;
  return true;
}

template <typename T>
void basic_mapfile<T>::open_generated(std::int64_t size, view_producer produce) {
  close();
  size_ = size;
  produce_ = std::move(produce);
  status_ = size_ == 0 ? end : good;
}

template <typename T>
bool basic_mapfile<T>::create(std::uint64_t capacity_bytes) {
  close();
  size_ = static_cast<std::int64_t>(capacity_bytes / sizeof(T));
  if (size_ == 0) {
    status_ = end;
    return true;
  }
  if (capacity_bytes <= granularity) {
    if (memory_capacity_ < size_) {
      memory_.reset(new T[static_cast<std::size_t>(size_)]);
      memory_capacity_ = size_;
    }
    in_memory_ = true;
    writable_ = true;
    map_view(0);
    status_ = good;
    return true;
  }
  const int error = mapfile_platform::create_section(capacity_bytes, fd_);
  if (error != 0) {
    size_ = 0;
    throw mapfile_error(error);
  }
  writable_ = true;
  if (!map_view(0)) throw mapfile_error(static_cast<int>(error_code_));
  status_ = good;
  return true;
}

template <typename T>
void basic_mapfile<T>::unmap_view() {
  if (view_base_ != nullptr && writable_ && !in_memory_)
    mapfile_platform::unmap(view_base_, static_cast<std::size_t>(view_end_ - view_begin_) * sizeof(T));
  view_base_ = nullptr;
  view_begin_ = view_end_ = 0;
}

template <typename T>
void basic_mapfile<T>::close() {
  unmap_view();
  mapfile_platform::close_file(fd_);
  fd_ = -1;
  size_ = 0;
  status_ = good;
  writable_ = false;
  in_memory_ = false;
  produce_ = nullptr;
}

template <typename T>
bool basic_mapfile<T>::fail(int error) {
  status_ = failed;
  error_code_ = static_cast<std::uint32_t>(error);
  return false;
}

template <typename T>
bool basic_mapfile<T>::map_view(std::int64_t position) {
  if (!writable_ && position == size_) {
    status_ = end;
    return false;
  }
  if (status_ != good) return false;
  if (position < 0 || position >= size_) return fail(EINVAL);
  const std::int64_t per_view = view_elements();
  const std::int64_t start = position - position % per_view;
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::int64_t>(granularity, (size_ - start) * static_cast<std::int64_t>(sizeof(T))));
  if (in_memory_) {
    view_base_ = memory_.get();
    view_begin_ = 0;
    view_end_ = size_;
    return true;
  }
  if (produce_) {
    const std::int64_t count = static_cast<std::int64_t>(length / sizeof(T));
    const T* base = produce_(start, count);
    if (base == nullptr) {
      view_base_ = nullptr;
      view_begin_ = view_end_ = 0;
      return fail(EIO);
    }
    view_base_ = const_cast<T*>(base);  // read-only: nothing writes through it
    view_begin_ = start;
    view_end_ = start + count;
    return true;
  }
  if (!writable_) {
    view_base_ = nullptr;
    view_begin_ = view_end_ = 0;
    if (memory_capacity_ < per_view) {
      memory_.reset(new T[static_cast<std::size_t>(per_view)]);
      memory_capacity_ = per_view;
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(start) * sizeof(T);
    const int error = mapfile_platform::read_at(fd_, offset, memory_.get(), length);
    if (error != 0) return fail(error);
    if (hashing_ && offset == hashed_) {
      hashing_->add(memory_.get(), length);
      hashed_ += length;
      if (hashed_ == static_cast<std::uint64_t>(size_) * sizeof(T)) content_hash_ = hashing_->value();
    }
    view_base_ = memory_.get();
    view_begin_ = start;
    view_end_ = start + static_cast<std::int64_t>(length / sizeof(T));
    return true;
  }
  if (view_base_ != nullptr) {
    const int error =
        mapfile_platform::unmap(view_base_, static_cast<std::size_t>(view_end_ - view_begin_) * sizeof(T));
    view_base_ = nullptr;
    view_begin_ = view_end_ = 0;
    if (error != 0) return fail(error);
  }
  void* base = nullptr;
  const int error =
      mapfile_platform::map(fd_, static_cast<std::uint64_t>(start) * sizeof(T), length, writable_, base);
  if (error != 0) return fail(error);
  view_base_ = static_cast<T*>(base);
  view_begin_ = start;
  view_end_ = start + static_cast<std::int64_t>(length / sizeof(T));
  return true;
}

template <typename T>
void basic_mapfile<T>::write(std::int64_t position, const T* data, std::size_t count) {
  if (position < 0 || position + static_cast<std::int64_t>(count) > size_) throw mapfile_error(EINVAL);
  if (in_memory_) {
    std::copy(data, data + count, memory_.get() + position);
    return;
  }
  const int error =
      mapfile_platform::write_at(fd_, static_cast<std::uint64_t>(position) * sizeof(T), data, count * sizeof(T));
  if (error != 0) throw mapfile_error(error);
}

template <typename T>
T basic_mapfile<T>::element_slow(std::int64_t p) {
  if (p == size_) {
    // The end position is compared, never read; reading it only records the end (of a
    // stored file: views produced on demand stay readable).
    if (!produce_) status_ = end;
    return T();
  }
  if (before_view_change) before_view_change();
  if (!map_view(p)) throw std::out_of_range("Invalid iterator position in basic_mapfile");
  return view_base_[p - view_begin_];
}

using byte_mapfile = basic_mapfile<unsigned char>;
using wide_mapfile = basic_mapfile<wchar_t>;

}  // namespace corvasta
