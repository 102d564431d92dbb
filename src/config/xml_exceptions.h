#pragma once
// Exceptions of the XML layer and of the configuration store built on it. They are thrown
// by value and caught by reference. Message and context are narrow UTF-8 text; an empty
// text means the part is absent. Whoever shows them to the user joins context and message
// (the settings file writes context, "\nERROR: ", message); this layer shows nothing itself.

#include <exception>
#include <string>
#include <utility>

namespace xmldoc {

class XMLException : public std::exception {
 public:
  explicit XMLException(std::string message, std::string context = {})
      : message_(std::move(message)), context_(std::move(context)) {}

  const std::string& message() const noexcept { return message_; }
  const std::string& context() const noexcept { return context_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::string context_;
};

// Malformed input. The context is the input text at the fault (one line at most); state()
// is the parser state at the fault (1 to 7, see xml_parser.h; 0 for a fault in the prolog).
// The state is for diagnosis only and is never shown to the user.
class XMLSyntaxException : public XMLException {
 public:
  XMLSyntaxException(std::string message, std::string context, int state)
      : XMLException(std::move(message), std::move(context)), state_(state) {}

  int state() const noexcept { return state_; }

 private:
  int state_;
};

// A file or conversion failure: an unsupported encoding, bytes that are not UTF-8, a file
// that can't be written.
class SystemException : public XMLException {
 public:
  using XMLException::XMLException;
};

// Raised by the typed configuration store (wrong application, data type mismatch).
class XMLConfigException : public XMLException {
 public:
  using XMLException::XMLException;
};

// The texts of the syntax and system messages, exactly as they reach the user.
namespace message {
inline constexpr const char* missing_prolog_end = "Missing '?>'";
inline constexpr const char* invalid_prolog_attribute = "Invalid prolog attribute";
inline constexpr const char* encoding_not_supported = "Encoding not supported";
inline constexpr const char* utf8_conversion_error = "UTF-8 conversion error";
inline constexpr const char* unexpected_declaration = "Unexpected '<?'";
inline constexpr const char* unexpected_pi_close = "Unexpected '?>'";
inline constexpr const char* unexpected_start_tag = "Unexpected '<'";
inline constexpr const char* unexpected_tag_close = "Unexpected '>'";
inline constexpr const char* unexpected_close_tag = "Unexpected '</'";
inline constexpr const char* unexpected_empty_close = "Unexpected '/>'";
inline constexpr const char* mismatched_close = "Mismatched close node";
inline constexpr const char* attribute_not_valid = "Attribute not valid here";
inline constexpr const char* expected_equals = "Expected '='";
inline constexpr const char* expected_value = "Expected attribute value";
inline constexpr const char* invalid_syntax = "Invalid syntax here";
inline constexpr const char* unclosed_node = "Unclosed node";
}  // namespace message

}  // namespace xmldoc
