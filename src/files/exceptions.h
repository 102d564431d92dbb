#pragma once
// The exception family of every file, mapping and conversion failure. Each carries a wide
// message for the log and a code: a system errno value, or an ICU status for conversions.
// Callers catch a kind by its own type, or the family by BaseException, and show message().

#include <cstdint>
#include <exception>
#include <string>

namespace corvasta {

namespace errors {

class BaseException : public std::exception {
 public:
  BaseException(std::wstring message, std::int32_t code);
  ~BaseException() override;

  virtual const std::wstring& message() const { return message_; }
  virtual std::int32_t code() const { return code_; }
  // The message as UTF-8, for generic std::exception handlers.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::wstring message_;
  std::int32_t code_;
  std::string what_;
};

}  // namespace errors

// A file or section that cannot be opened or mapped; message is the system text.
class mapfile_error : public errors::BaseException {
 public:
  explicit mapfile_error(int error_code);
};

// A file that cannot be renamed or deleted; message is the path, ": " and the system text.
class file_error : public errors::BaseException {
 public:
  file_error(const std::wstring& path, int error_code);
};

namespace converter {

// Text that cannot be decoded or encoded; code is the ICU status.
class conversion_error : public errors::BaseException {
 public:
  explicit conversion_error(std::int32_t status);
};

// The message for an ICU status code; codes outside 0 to 30 give "Unexpected error".
const wchar_t* conversion_error_text(std::int32_t status);

}  // namespace converter

// The system's text for an errno value: empty for 0, the code in decimal when the system
// has no text for it.
std::wstring system_message(int error_code);

}  // namespace corvasta
