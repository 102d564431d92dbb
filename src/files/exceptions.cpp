/*
 * Builds the messages of the exception types from system errno texts or ICU status texts, and
 * turns errno values into wide text through the system's strerror functions.
 */
#include "files/exceptions.h"

#include <string.h>

#include <utility>

#include "config/utf8_text.h"

namespace corvasta {

// what_ is built from message_, which works only because message_ is declared, and so initialised,
// before what_.
errors::BaseException::BaseException(std::wstring message, std::int32_t code)
    : message_(std::move(message)), code_(code), what_(to_utf8(message_)) {}

errors::BaseException::~BaseException() = default;

mapfile_error::mapfile_error(int error_code) : BaseException(system_message(error_code), error_code) {}

file_error::file_error(const std::wstring& path, int error_code)
    : BaseException(path + L": " + system_message(error_code), error_code) {}

converter::conversion_error::conversion_error(std::int32_t status)
    : BaseException(conversion_error_text(status), status) {}

std::wstring system_message(int error_code) {
  if (error_code == 0) return {};
  // strerrordesc_np tells whether the system knows the code at all; strerror_r gives the
  // text in the user's language.
  if (strerrordesc_np(error_code) == nullptr) return std::to_wstring(error_code);
  char buffer[512];
  // This is the GNU strerror_r, which returns a pointer either into buffer or to a static string,
  // so its result, not buffer, is what gets converted.
  const char* text = strerror_r(error_code, buffer, sizeof buffer);
  return from_utf8(text);
}

}  // namespace corvasta
