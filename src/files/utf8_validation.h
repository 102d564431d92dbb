#pragma once
// Fast UTF-8 validation of a file's raw bytes, exactly as strict as the decoder: a sequence
// is valid when utf8_sequence_at takes it (and ICU's converter decodes it without error),
// so overlong forms, surrogates, values beyond U+10FFFF, stray continuation bytes and a
// sequence cut off by the end of the bytes are all invalid. Pure functions; any thread.

#include <cstddef>
#include <string_view>

namespace corvasta {

// Length of the longest start of bytes made of whole valid sequences: bytes.size() when
// all of it is valid, otherwise the offset of the first sequence that is not.
std::size_t valid_utf8_prefix(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

namespace utf8_validation_detail {
// The portable form, a byte at a time with ASCII taken eight bytes at a time; what
// valid_utf8_prefix runs on a processor without AVX2. Tests hold the two against each
// other.
std::size_t portable_valid_prefix(std::string_view bytes);
}  // namespace utf8_validation_detail

}  // namespace corvasta
