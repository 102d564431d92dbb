#include "files/codec.h"

#include "files/exceptions.h"

#include <unicode/ucnv_err.h>

#include "files/utf8_text.h"

namespace corvasta::converter {
namespace {

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");
constexpr const char* wide_converter_name = U_IS_BIG_ENDIAN ? "UTF-32BE" : "UTF-32LE";

void install_stop_callbacks(UConverter* converter, UErrorCode& status) {
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
}

}  // namespace

codec::~codec() { close(); }

void codec::close() {
  if (named_ != nullptr) ucnv_close(named_);
  if (wide_ != nullptr) ucnv_close(wide_);
  named_ = wide_ = nullptr;
}

bool codec::open(const std::wstring& name) {
  close();
  status_ = status_ok;
  UErrorCode status = U_ZERO_ERROR;
  const std::string ascii_name = to_utf8(name);
  named_ = ucnv_open(name.empty() ? nullptr : ascii_name.c_str(), &status);
  if (U_SUCCESS(status)) {
    const UErrorCode open_warning = status;
    install_stop_callbacks(named_, status);
    UErrorCode wide_status = U_ZERO_ERROR;
    wide_ = ucnv_open(wide_converter_name, &wide_status);
    install_stop_callbacks(wide_, wide_status);
    if (U_FAILURE(wide_status)) status = wide_status;
    else if (U_SUCCESS(status)) status = open_warning;
  }
  status_ = status;
  if (U_FAILURE(status)) {
    close();
    return false;
  }
  reset();
  return true;
}

void codec::reset() {
  if (named_ != nullptr) ucnv_reset(named_);
  if (wide_ != nullptr) ucnv_reset(wide_);
  decode_pivot_ = Pivot{};
  encode_pivot_ = Pivot{};
}

int codec::min_char_size() const { return named_ != nullptr ? ucnv_getMinCharSize(named_) : 1; }
int codec::max_char_size() const { return named_ != nullptr ? ucnv_getMaxCharSize(named_) : 1; }

void codec::convert(UConverter* to, UConverter* from, Pivot& pivot, char*& target, const char* target_end,
                    const char*& source, const char* source_end, bool flush) {
  UErrorCode status = U_ZERO_ERROR;
  // The pivot keeps what one call converted but could not yet write, for the next call.
  ucnv_convertEx(to, from, &target, target_end, &source, source_end, pivot.buffer, &pivot.source, &pivot.target,
                 pivot.buffer + std::size(pivot.buffer), pivot.fresh, flush, &status);
  pivot.fresh = false;
  status_ = status;
}

void codec::decode(const char*& source, const char* source_end, wchar_t*& target, wchar_t* target_end,
                   bool flush) {
  char* bytes = reinterpret_cast<char*>(target);
  convert(wide_, named_, decode_pivot_, bytes, reinterpret_cast<const char*>(target_end), source, source_end, flush);
  // Target windows hold whole wide characters, so only whole ones are ever written.
  target = reinterpret_cast<wchar_t*>(bytes);
}

void codec::encode(const wchar_t*& source, const wchar_t* source_end, char*& target, char* target_end,
                   bool flush) {
  const char* bytes = reinterpret_cast<const char*>(source);
  convert(named_, wide_, encode_pivot_, target, target_end, bytes, reinterpret_cast<const char*>(source_end), flush);
  source = reinterpret_cast<const wchar_t*>(bytes);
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
