#include "files/codec.h"

#include "files/exceptions.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/ucnv_err.h>

#include "config/utf8_text.h"

namespace corvasta::converter {
namespace {

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");

void install_stop_callbacks(UConverter* converter, UErrorCode& status) {
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

// Anything a UTF-16 unit or pair can carry; a lone surrogate (which UTF-7 can decode to)
// goes to the converter as it is, and the converter decides whether it can be written.
bool is_encodable(std::uint32_t c) { return c <= 0x10FFFF; }

bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Blocks of ASCII go 16 characters at a time: with SSE2 (every x86-64 has it), else in
// plain loops.

// Whether the 32 bytes at p are all ASCII.
bool is_ascii_block32(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  return _mm_movemask_epi8(_mm_or_si128(low, high)) == 0;
#else
  std::uint64_t words[4];
  std::memcpy(words, p, sizeof words);
  return ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080u) == 0;
#endif
}

// Widens the 16 bytes at p into t (all 16 places are written) and returns how many of
// them, from the first, are ASCII: those are the valid characters.
int widen_ascii_prefix(const unsigned char* p, wchar_t* t) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi8(bytes, zero);
  const __m128i high = _mm_unpackhi_epi8(bytes, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_unpacklo_epi16(low, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4), _mm_unpackhi_epi16(low, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 8), _mm_unpacklo_epi16(high, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 12), _mm_unpackhi_epi16(high, zero));
  const int non_ascii = _mm_movemask_epi8(bytes);
  return non_ascii == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(non_ascii));
#else
  int n = 0;
  while (n < 16 && p[n] < 0x80) t[n] = static_cast<wchar_t>(p[n]), ++n;
  return n;
#endif
}

// Narrows the 16 wide characters at s into t (all 16 places are written) and returns how
// many of them, from the first, are ASCII (a negative one is not): those are valid.
int narrow_ascii_prefix(const wchar_t* s, char* t) {
#if defined(__SSE2__)
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  const __m128i high_bits = _mm_set1_epi32(~0x7F), zero = _mm_setzero_si128();
  const auto ascii = [&](__m128i x) { return _mm_cmpeq_epi32(_mm_and_si128(x, high_bits), zero); };
  const __m128i lanes = _mm_packs_epi16(_mm_packs_epi32(ascii(a), ascii(b)), _mm_packs_epi32(ascii(c), ascii(d)));
  const int non_ascii = ~_mm_movemask_epi8(lanes) & 0xFFFF;
  return non_ascii == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(non_ascii));
#else
  int n = 0;
  while (n < 16 && static_cast<std::uint32_t>(s[n]) < 0x80) t[n] = static_cast<char>(s[n]), ++n;
  return n;
#endif
}

// The sequence at p (before end) when it is whole and valid: its length, else 0.
std::size_t valid_sequence(const unsigned char* p, const unsigned char* end, std::uint32_t& code_point) {
  return utf8_sequence_at(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), 0,
                          code_point);
}

}  // namespace

void codec::Pivot::compact() {
  if (source == buffer) return;
  const std::ptrdiff_t pending = target - source;
  std::memmove(buffer, source, static_cast<std::size_t>(pending) * sizeof(UChar));
  source = buffer;
  target = buffer + pending;
}

codec::~codec() { close(); }

void codec::close() {
  if (named_ != nullptr) ucnv_close(named_);
  named_ = nullptr;
}

bool codec::open(const std::wstring& name) {
  close();
  UErrorCode status = U_ZERO_ERROR;
  const std::string ascii_name = to_utf8(name);
  named_ = ucnv_open(name.empty() ? nullptr : ascii_name.c_str(), &status);
  if (U_SUCCESS(status)) {
    const UErrorCode open_warning = status;  // ICU warns about ambiguous aliases
    install_stop_callbacks(named_, status);
    if (U_SUCCESS(status)) status = open_warning;
  }
  status_ = status;
  if (U_FAILURE(status)) {
    close();
    return false;
  }
  is_utf8_ = ucnv_getType(named_) == UCNV_UTF8;
  reset();
  return true;
}

void codec::Pivot::clear() { source = target = buffer; }

decode_state::~decode_state() {
  if (converter_ != nullptr) ucnv_close(converter_);
}

decode_state::decode_state(decode_state&& other) noexcept
    : converter_(other.converter_), pending_(std::move(other.pending_)) {
  other.converter_ = nullptr;
}

decode_state& decode_state::operator=(decode_state&& other) noexcept {
  if (this != &other) {
    if (converter_ != nullptr) ucnv_close(converter_);
    converter_ = other.converter_;
    pending_ = std::move(other.pending_);
    other.converter_ = nullptr;
  }
  return *this;
}

bool codec::save_decode_state(decode_state& state) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* copy = ucnv_clone(named_, &status);
  if (U_FAILURE(status)) {
    status_ = status;
    return false;
  }
  state = decode_state{};
  state.converter_ = copy;
  state.pending_.assign(decode_pivot_.source, decode_pivot_.target);
  return true;
}

bool codec::restore_decode_state(const decode_state& state) {
  if (state.converter_ == nullptr) {  // the initial state
    ucnv_resetToUnicode(named_);
    decode_pivot_.clear();
    status_ = U_ZERO_ERROR;
    return true;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* copy = ucnv_clone(state.converter_, &status);
  if (U_FAILURE(status)) {
    status_ = status;
    return false;
  }
  if (named_ != nullptr) ucnv_close(named_);
  named_ = copy;
  decode_pivot_.clear();
  std::copy(state.pending_.begin(), state.pending_.end(), decode_pivot_.buffer);
  decode_pivot_.target = decode_pivot_.buffer + state.pending_.size();
  status_ = status;
  return true;
}

void codec::reset() {
  if (named_ != nullptr) ucnv_reset(named_);
  decode_pivot_.clear();
  encode_pivot_.clear();
  encode_overflow_ = false;
}

int codec::converter_type() const { return named_ != nullptr ? ucnv_getType(named_) : UCNV_UNSUPPORTED_CONVERTER; }
int codec::min_char_size() const { return named_ != nullptr ? ucnv_getMinCharSize(named_) : 1; }
int codec::max_char_size() const { return named_ != nullptr ? ucnv_getMaxCharSize(named_) : 1; }

std::string codec::canonical_name() const {
  UErrorCode status = U_ZERO_ERROR;
  const char* name = named_ != nullptr ? ucnv_getName(named_, &status) : nullptr;
  return name != nullptr && U_SUCCESS(status) ? name : "";
}

// ICU converts between bytes and UTF-16; the program's text is UTF-32, so each direction
// passes through a UTF-16 pivot that this code fills or drains itself.
void codec::decode(const char*& source, const char* source_end, wchar_t*& target, wchar_t* target_end,
                   bool flush) {
  Pivot& p = decode_pivot_;
  status_ = U_ZERO_ERROR;
  if (is_utf8_) decode_valid_utf8(source, source_end, target, target_end);
  bool flushed = false;
  while (true) {
    while (p.source < p.target && target < target_end) {
      const UChar unit = *p.source;
      if (U16_IS_LEAD(unit) && p.source + 1 < p.target && U16_IS_TRAIL(p.source[1])) {
        *target++ = static_cast<wchar_t>(U16_GET_SUPPLEMENTARY(unit, p.source[1]));
        p.source += 2;
      } else if (U16_IS_LEAD(unit) && p.source + 1 == p.target && !flushed) {
        break;  // its trail unit comes with the next conversion
      } else {
        *target++ = static_cast<wchar_t>(unit);
        ++p.source;
      }
    }
    if (p.source < p.target && target == target_end) {
      status_ = U_BUFFER_OVERFLOW_ERROR;
      return;
    }
    if (source == source_end && (!flush || flushed)) return;
    p.compact();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(named_, &p.target, p.buffer + std::size(p.buffer), &source, source_end, nullptr, flush, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;  // drain the pivot, then go on
    if (U_FAILURE(status)) {
      status_ = status;
      return;
    }
    flushed = flush && source == source_end;
  }
}

bool codec::holds_nothing_decoded() {
  UErrorCode status = U_ZERO_ERROR;
  return decode_pivot_.source == decode_pivot_.target && ucnv_toUCountPending(named_, &status) == 0;
}

bool codec::holds_nothing_encoded() {
  UErrorCode status = U_ZERO_ERROR;
  return encode_pivot_.source == encode_pivot_.target && !encode_overflow_ &&
         ucnv_fromUCountPending(named_, &status) == 0;
}

// UTF-8 is by far the most common encoding, and decoding it straight to UTF-32 saves the
// pass through UTF-16. Only whole valid sequences are taken here, and only while the
// converter holds nothing; whatever is invalid, split or pending is left to the converter,
// so errors, their codes and the carrying of split sequences stay exactly ICU's.
void codec::decode_valid_utf8(const char*& source, const char* source_end, wchar_t*& target, wchar_t* target_end) {
  if (!direct_utf8_ || !holds_nothing_decoded()) return;
  const auto* p = reinterpret_cast<const unsigned char*>(source);
  const auto* const end = reinterpret_cast<const unsigned char*>(source_end);
  wchar_t* t = target;
  while (p < end && t < target_end) {
    if (*p < 0x80) {
      if (end - p >= 16 && target_end - t >= 16) {
        const int ascii = widen_ascii_prefix(p, t);
        p += ascii, t += ascii;
      } else {
        *t++ = static_cast<wchar_t>(*p++);
      }
      continue;
    }
    const unsigned lead = *p;
    if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {  // always valid
      *t++ = static_cast<wchar_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = valid_sequence(p, end, code_point);
    if (length == 0) break;
    *t++ = static_cast<wchar_t>(code_point);
    p += length;
  }
  source = reinterpret_cast<const char*>(p);
  target = t;
}

std::int64_t codec::count_valid_utf8(const char*& source, const char* source_end, std::int64_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(source);
  const auto* const end = reinterpret_cast<const unsigned char*>(source_end);
  std::int64_t count = 0;
  while (count < limit && p < end) {
    while (end - p >= 32 && limit - count >= 32 && is_ascii_block32(p)) {
      p += 32;
      count += 32;
    }
    if (count == limit || p == end) break;
    if (*p < 0x80) {
      ++p, ++count;
      continue;
    }
    std::uint32_t code_point = 0;
    const std::size_t length = valid_sequence(p, end, code_point);
    if (length == 0) break;
    p += length;
    ++count;
  }
  source = reinterpret_cast<const char*>(p);
  return count;
}

// Encoding to UTF-8 needs no ICU for a character that is neither a surrogate nor beyond
// U+10FFFF and fits whole in the target, while ICU holds nothing. Everything else (a
// surrogate, which ICU may pair with the next one or reject, a value it rejects, the
// character that fills the target, which ICU writes in part and finishes in its next call)
// is left to ICU, so its statuses, where it stops and what it writes stay exactly its own.
void codec::encode_valid_utf8(const wchar_t*& source, const wchar_t* source_end, char*& target, char* target_end) {
  const wchar_t* s = source;
  char* t = target;
  while (s < source_end) {
    if (static_cast<std::uint32_t>(*s) < 0x80 && source_end - s >= 16 && target_end - t >= 16) {
      const int ascii = narrow_ascii_prefix(s, t);
      s += ascii, t += ascii;
      continue;
    }
    const auto c = static_cast<std::uint32_t>(*s);
    const std::ptrdiff_t room = target_end - t;
    if (c < 0x80) {
      if (room < 1) break;
      *t++ = static_cast<char>(c);
    } else if (c < 0x800) {
      if (room < 2) break;
      t[0] = static_cast<char>(0xC0 | (c >> 6));
      t[1] = static_cast<char>(0x80 | (c & 0x3F));
      t += 2;
    } else if (c < 0x10000) {
      if (room < 3 || is_surrogate(c)) break;
      t[0] = static_cast<char>(0xE0 | (c >> 12));
      t[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      t[2] = static_cast<char>(0x80 | (c & 0x3F));
      t += 3;
    } else {
      if (room < 4 || !is_encodable(c)) break;
      t[0] = static_cast<char>(0xF0 | (c >> 18));
      t[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      t[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      t[3] = static_cast<char>(0x80 | (c & 0x3F));
      t += 4;
    }
    ++s;
  }
  source = s;
  target = t;
}

void codec::encode(const wchar_t*& source, const wchar_t* source_end, char*& target, char* target_end,
                   bool flush) {
  Pivot& p = encode_pivot_;
  status_ = U_ZERO_ERROR;
  while (true) {
    if (is_utf8_ && direct_utf8_ && holds_nothing_encoded()) {
      encode_valid_utf8(source, source_end, target, target_end);
      if (source == source_end) return;  // a flush has nothing to end: ICU holds nothing
    }
    p.compact();
    bool bad_character = false;
    const UChar* const pivot_end = p.buffer + std::size(p.buffer);
    while (source < source_end && p.target + 2 <= pivot_end) {
      const auto c = static_cast<std::uint32_t>(*source);
      if (!is_encodable(c)) {
        bad_character = true;
        break;
      }
      if (c >= 0x10000) {
        *p.target++ = U16_LEAD(c);
        *p.target++ = U16_TRAIL(c);
      } else {
        *p.target++ = static_cast<UChar>(c);
      }
      ++source;
    }
    const bool last = flush && source == source_end;
    UErrorCode status = U_ZERO_ERROR;
    const UChar* pending = p.source;
    ucnv_fromUnicode(named_, &target, target_end, &pending, p.target, nullptr, last, &status);
    p.source = const_cast<UChar*>(pending);
    encode_overflow_ = status == U_BUFFER_OVERFLOW_ERROR;
    if (U_FAILURE(status)) {
      status_ = status;  // 15 when the target filled up: the caller empties it and goes on
      return;
    }
    if (bad_character) {
      status_ = U_ILLEGAL_CHAR_FOUND;
      return;
    }
    if (source == source_end) return;
  }
}

std::wstring codec::decode_all(std::string_view bytes) {
  reset();
  std::wstring text(bytes.size() + 1, L'\0');  // at most one character per byte
  const char* source = bytes.data();
  wchar_t* target = text.data();
  decode(source, bytes.data() + bytes.size(), target, text.data() + text.size(), true);
  text.resize(static_cast<std::size_t>(target - text.data()));
  reset();
  return text;
}

}  // namespace corvasta::converter

namespace corvasta::converter {

void open_or_throw(codec& codec, const std::wstring& name) {
  if (codec.open(name)) return;
  const std::int32_t status = codec.status();
  throw conversion_error(status == status_file_not_found ? status_unsupported : status);
}

}  // namespace corvasta::converter
