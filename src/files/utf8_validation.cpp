#include "files/utf8_validation.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define CORVASTA_UTF8_AVX2 1
#include <immintrin.h>
#endif

namespace corvasta {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence that starts with the non-ASCII byte p[0] (n bytes left), or
// 0. The ranges are the table of well-formed sequences in the Unicode standard, which is
// what utf8_sequence_at and ICU accept: the second byte's range excludes overlong forms
// (after E0 and F0), surrogates (after ED) and values beyond U+10FFFF (after F4).
std::size_t multibyte_length(const unsigned char* p, std::size_t n) {
  const unsigned char lead = p[0];
  if (lead >= 0xC2 && lead <= 0xDF) return n >= 2 && is_continuation(p[1]) ? 2 : 0;
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length;
  if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;  // a continuation byte, C0, C1 or F5 to FF
  }
  if (n < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!is_continuation(p[k])) return 0;
  return length;
}

// The valid prefix of p[0, n), given that p[0, from) is made of whole valid sequences.
std::size_t portable_prefix_from(const unsigned char* p, std::size_t n, std::size_t from) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t i = from;
  while (i < n) {
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      if ((word & high_bits) == 0) {
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = multibyte_length(p + i, n - i);
    if (length == 0) return i;
    i += length;
  }
  return n;
}

#if defined(CORVASTA_UTF8_AVX2)

// The vector form checks 64 bytes at a time with three table lookups per byte, by the
// high and low half of the byte before it and the high half of the byte itself; each
// table gives a bit per kind of error, and a byte is in error when one bit is set in all
// three (Keiser and Lemire, "Validating UTF-8 in less than one instruction per byte").
// Third and fourth bytes of a sequence are told apart from stray continuation bytes by
// the bytes two and three back.
constexpr std::uint8_t too_short = 1 << 0;   // a lead byte or ASCII where a continuation byte is due
constexpr std::uint8_t too_long = 1 << 1;    // a continuation byte after ASCII
constexpr std::uint8_t overlong_3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t too_large = 1 << 3;   // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t surrogate = 1 << 4;   // ED A0..BF
constexpr std::uint8_t overlong_2 = 1 << 5;  // C0, C1 followed by a continuation byte
constexpr std::uint8_t too_large_1000 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t overlong_4 = 1 << 6;      // F0 80..8F
constexpr std::uint8_t two_continuations = 1 << 7;
constexpr std::uint8_t carry = too_short | too_long | two_continuations;  // whatever the low half

alignas(16) constexpr std::uint8_t by_previous_high[16] = {
    too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long,  // 0x: ASCII
    two_continuations, two_continuations, two_continuations, two_continuations,       // 8x to Bx
    too_short | overlong_2,                                                           // Cx
    too_short,                                                                        // Dx
    too_short | overlong_3 | surrogate,                                               // Ex
    too_short | too_large | too_large_1000 | overlong_4,                              // Fx
};
alignas(16) constexpr std::uint8_t by_previous_low[16] = {
    carry | overlong_3 | overlong_2 | overlong_4,  // x0
    carry | overlong_2,                            // x1
    carry,
    carry,
    carry | too_large,                   // x4
    carry | too_large | too_large_1000,  // x5
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,  // x8
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000 | surrogate,  // xD
    carry | too_large | too_large_1000,
    carry | too_large | too_large_1000,
};
alignas(16) constexpr std::uint8_t by_current_high[16] = {
    too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,  // ASCII
    too_long | overlong_2 | two_continuations | overlong_3 | too_large_1000 | overlong_4,    // 8x
    too_long | overlong_2 | two_continuations | overlong_3 | too_large,                     // 9x
    too_long | overlong_2 | two_continuations | surrogate | too_large,                      // Ax
    too_long | overlong_2 | two_continuations | surrogate | too_large,                      // Bx
    too_short, too_short, too_short, too_short,                                              // Cx to Fx
};

__attribute__((target("avx2"))) __m256i table(const std::uint8_t (&entries)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(entries)));
}

__attribute__((target("avx2"))) __m256i high_half(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of input shifted by n, the last n bytes of previous moving in.
template <int n>
__attribute__((target("avx2"))) __m256i previous(__m256i input, __m256i previous_input) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous_input, input, 0x21), 16 - n);
}

struct Tables {
  __m256i previous_high, previous_low, current_high;
};

// Nonzero where 32 bytes, after the 32 before them, are in error.
__attribute__((target("avx2"))) __m256i errors(__m256i input, __m256i previous_input, const Tables& tables) {
  const __m256i prev1 = previous<1>(input, previous_input);
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(tables.previous_high, high_half(prev1)),
                       _mm256_shuffle_epi8(tables.previous_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
      _mm256_shuffle_epi8(tables.current_high, high_half(input)));
  // Only a byte two after E0..FF or three after F0..FF keeps its top bit here.
  const __m256i third = _mm256_subs_epu8(previous<2>(input, previous_input), _mm256_set1_epi8(char(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(previous<3>(input, previous_input), _mm256_set1_epi8(char(0xF0 - 0x80)));
  const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
  return _mm256_xor_si256(must_continue, special);
}

// Nonzero when the 32 bytes end inside a sequence.
__attribute__((target("avx2"))) __m256i ends_inside_sequence(__m256i input) {
  const __m256i last_complete = _mm256_setr_epi8(
      char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
      char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
      char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF),
      char(0xFF), char(0xFF), char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
  return _mm256_subs_epu8(input, last_complete);
}

__attribute__((target("avx2"))) std::size_t avx2_valid_prefix(const unsigned char* p, std::size_t n) {
  const Tables tables{table(by_previous_high), table(by_previous_low), table(by_current_high)};
  __m256i previous_input = _mm256_setzero_si256();
  __m256i pending = _mm256_setzero_si256();  // nonzero when the last block ended inside a sequence
  alignas(32) unsigned char tail[64];
  for (std::size_t i = 0;; i += 64) {
    const bool last = n - i < 64;
    const unsigned char* block = p + i;
    if (last) {
      // The rest, padded with ASCII, which also shows up a sequence cut off by the end.
      std::memset(tail, 0, sizeof tail);
      if (n > i) std::memcpy(tail, p + i, n - i);
      block = tail;
    }
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    __m256i error;
    if (_mm256_movemask_epi8(_mm256_or_si256(first, second)) == 0) {
      error = pending;  // ASCII: only a sequence left open before it is wrong
      pending = _mm256_setzero_si256();
    } else {
      error = _mm256_or_si256(errors(first, previous_input, tables), errors(second, first, tables));
      pending = ends_inside_sequence(second);
    }
    previous_input = second;
    if (!_mm256_testz_si256(error, error)) {
      // Everything before the block is whole sequences but perhaps the last, which may
      // run into the block: the exact place is found from that sequence's first byte.
      std::size_t from = i;
      for (int k = 0; k < 3 && from > 0 && is_continuation(p[from - 1]); ++k) --from;
      if (from > 0) --from;
      return portable_prefix_from(p, n, from);
    }
    if (last) return n;
  }
}

bool has_avx2() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

#endif

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(CORVASTA_UTF8_AVX2)
  if (has_avx2()) return avx2_valid_prefix(p, bytes.size());
#endif
  return portable_prefix_from(p, bytes.size(), 0);
}

namespace utf8_validation_detail {

std::size_t portable_valid_prefix(std::string_view bytes) {
  return portable_prefix_from(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0);
}

}  // namespace utf8_validation_detail
}  // namespace corvasta
