#pragma once
// A store of named, typed values for one application, kept in an XML document.
//
// The file starts with a "header" element that names the application (and, once this
// program has written the file, the product version and the vendor), followed by an element
// named after the application that holds the sections; a section holds "value" elements:
//   <value name="height" type="int">100</value>
// Text forms: int is signed decimal (an empty text reads as 0); string is the text itself;
// blob is two upper-case hexadecimal digits per byte, the low nibble's digit first (0x3A is
// "A3"); collection is one child "element" per item; bitset is one "0" or "1" per bit, the
// last character being bit 0.
//
// A store is short-lived: one for each load and one for each save of the settings, on the
// user-interface thread. It keeps a modified flag so that an unchanged document is not
// written. Failures are the exceptions of xml_exceptions.h, passed through unchanged, plus
// XMLConfigException ("Wrong configuration file for this application", "Data type
// mismatch") and std::out_of_range ("invalid bitset position").

#include "config/xml_document.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xmldoc {

// The numbers are fixed; the names are what the type attribute holds.
enum class ValueType { int_value = 0, string_value = 1, blob = 2, collection = 3, bitset = 4, unknown = 5 };

// "int", "string", "blob", "collection", "bitset"; "unknown" for any other number.
const wchar_t* type_name(ValueType type);

inline constexpr const char* wrong_application = "Wrong configuration file for this application";
inline constexpr const char* type_mismatch = "Data type mismatch";
inline constexpr const char* invalid_bitset_position = "invalid bitset position";

class XMLConfig : public XMLDocument {
 public:
  static constexpr const wchar_t* application_name = L"Corvasta";

  // file_name: "config2.xml", or a path given on the command line. version and vendor are
  // the product version and company name written into the header.
  XMLConfig(std::wstring file_name, std::wstring version, std::wstring vendor);

  // Resolves the path (see resolve_config_path) and reads the file. No file, or a file with
  // nothing but a prolog, gives a fresh document (as after reset). A file whose header does
  // not name this application is refused and the tree destroyed. Returns true.
  bool load_file();

  // A fresh document: the header naming the application and an empty application element.
  // Resolves the path again and marks the store modified.
  void reset();

  // The section element `name` under the application element, or null. With create, a
  // missing section is appended (and the store marked modified).
  XMLNode* section(std::wstring_view name, bool create);

  // The first child of parent whose first "name" attribute is `name` (null for a null
  // parent or when there is none, or when that child has no "type" attribute). Throws
  // XMLConfigException "Data type mismatch" when its type attribute names another type.
  XMLNode* find_value(XMLNode* parent, std::wstring_view name, ValueType type) const;
  // Appends a new value element to parent and marks the store modified.
  XMLNode* add_value(XMLNode* parent, std::wstring_view name, ValueType type);

  // Typed access to the values of a section (or of any element holding values, such as the
  // header). The reads leave the store unchanged; a missing value gives the default. The
  // writes find the value or add it, and mark the store modified when they change it.

  // A text that is not wholly a decimal number gives the default; out-of-range numbers
  // clamp to the 32-bit limits. A fresh value written as 0 keeps its empty text.
  std::int32_t read_int(XMLNode* section, std::wstring_view name, std::int32_t default_value) const;
  void write_int(XMLNode* section, std::wstring_view name, std::int32_t value);

  std::wstring read_string(XMLNode* section, std::wstring_view name, std::wstring_view default_value) const;
  // The text is stored exactly as given, so whatever it holds ("&amp;" included) reads back
  // unchanged.
  void write_string(XMLNode* section, std::wstring_view name, std::wstring_view value);

  // Fills bytes only when the value exists and its first 2 * bytes.size() characters are
  // hexadecimal digits (later characters are ignored); returns whether it did.
  bool read_blob(XMLNode* section, std::wstring_view name, std::span<std::uint8_t> bytes) const;
  void write_blob(XMLNode* section, std::wstring_view name, std::span<const std::uint8_t> bytes);

  // A set of `bits` bits (1 to 32): every "1" sets its bit, anything else leaves it clear.
  // A "1" beyond the set throws std::out_of_range "invalid bitset position".
  std::uint32_t read_bitset(XMLNode* section, std::wstring_view name, unsigned bits) const;
  // Always rewrites the text with exactly `bits` characters.
  void write_bitset(XMLNode* section, std::wstring_view name, std::uint32_t value, unsigned bits);

  // Replaces items by the texts of the value's children, in order (empty when missing).
  void read_collection(XMLNode* section, std::wstring_view name, std::vector<std::wstring>& items) const;
  void write_collection(XMLNode* section, std::wstring_view name, const std::vector<std::wstring>& items);

  // When modified and the path is known: sets the header's "version" and "vendor", saves the
  // file (see save_replacing), clears modified and returns true; otherwise returns false.
  bool write_file();

  bool modified() const { return modified_; }
  // The resolved path; empty until load_file or reset.
  const std::wstring& path() const { return path_; }

 private:
  XMLNode* find_or_add(XMLNode* parent, std::wstring_view name, ValueType type);
  XMLNode* application_element();
  void resolve_path();

  bool modified_ = false;
  std::wstring file_name_;
  std::wstring path_;
  std::wstring vendor_;
  std::wstring version_;
};

}  // namespace xmldoc
