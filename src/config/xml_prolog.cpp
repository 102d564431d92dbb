#include "config/xml_prolog.h"

#include "config/utf8_text.h"

#include "config/xml_exceptions.h"
#include "config/xml_utf8.h"

namespace xmldoc::detail {
namespace {

bool is_space_byte(char c) { return is_space(static_cast<unsigned char>(c)); }

// The context is quoted from the raw bytes, which have not been checked yet.
[[noreturn]] void fail(const char* text, std::string_view bytes, std::size_t at) {
  throw XMLSyntaxException(text, error_context(corvasta::from_utf8(bytes.substr(at))), 0);
}

class PrologReader {
 public:
  PrologReader(std::string_view bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

  std::size_t pos() const { return pos_; }

  void skip_space() {
    while (pos_ < bytes_.size() && is_space_byte(bytes_[pos_])) ++pos_;
  }

  bool take(std::string_view word) {
    if (bytes_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // A value in single or double quotes, closed by the same quote, without white space.
  // False for a missing quote, an empty or unclosed value or white space inside it.
  bool quoted_value(std::string& value) {
    if (pos_ >= bytes_.size() || (bytes_[pos_] != '"' && bytes_[pos_] != '\'')) return false;
    const char quote = bytes_[pos_++];
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != quote) {
      if (is_space_byte(bytes_[pos_])) return false;
      ++pos_;
    }
    if (pos_ >= bytes_.size() || pos_ == start) return false;
    value.assign(bytes_.substr(start, pos_ - start));
    ++pos_;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_;
};

}  // namespace

std::size_t read_prolog(std::string_view bytes, std::string& version, std::string& encoding,
                        std::string& standalone) {
  version = "1.0";
  encoding = "UTF-8";
  standalone = "yes";

  std::size_t pos = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < bytes.size() && is_space_byte(bytes[pos])) ++pos;
  if (bytes.substr(pos, 6) != "<?xml ") return pos;

  const std::size_t attributes = pos + 6;
  const std::size_t question = bytes.find('?', attributes);
  if (question == std::string_view::npos || bytes.substr(question + 1, 1) != ">")
    fail(message::missing_prolog_end, bytes, attributes);

  // White space before "?>" is refused too: the loop then meets "?" where a word belongs.
  PrologReader reader(bytes, attributes);
  while (reader.pos() < question) {
    reader.skip_space();
    const std::size_t attribute = reader.pos();
    std::string* field = nullptr;
    if (reader.take("version"))
      field = &version;
    else if (reader.take("encoding"))
      field = &encoding;
    else if (reader.take("standalone"))
      field = &standalone;
    else
      fail(message::invalid_prolog_attribute, bytes, attribute);

    std::string value;
    reader.skip_space();
    if (!reader.take("=")) fail(message::invalid_prolog_attribute, bytes, attribute);
    reader.skip_space();
    if (!reader.quoted_value(value)) fail(message::invalid_prolog_attribute, bytes, attribute);
    if (field == &version && value != "1.0") fail(message::invalid_prolog_attribute, bytes, attribute);
    if (field == &standalone && value != "yes" && value != "no")
      fail(message::invalid_prolog_attribute, bytes, attribute);
    *field = std::move(value);
  }
  return question + 2;
}

}  // namespace xmldoc::detail
