/*
 * Implements the typed value store over an XML tree. load_file reads and checks the file or builds
 * a fresh tree, and section finds or appends section elements under the application element. The
 * read and write pairs convert each value type to and from the text of its value element, all
 * through the shared lookup find_value. Every change to the tree sets modified_, which write_file
 * tests before it stamps the header and saves.
 */
#include "config/xml_config.h"

#include "config/xml_config_file.h"
#include "config/xml_exceptions.h"
#include "config/xml_utf8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace xmldoc {
namespace {

// The whole text as a signed decimal number (leading white space and a sign allowed,
// clamped to the 32-bit limits); false when anything else is in the text. An empty text is
// the number 0.
bool parse_int(std::wstring_view text, std::int32_t& value) {
  // An empty text is what write_int leaves for a fresh 0, so it must read as 0.
  if (text.empty()) {
    value = 0;
    return true;
  }
  std::size_t i = 0;
  while (i < text.size() && detail::is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const std::size_t digits = i;
  std::int64_t magnitude = 0;
  // One past the largest int32, so that -2147483648 is reachable; positive values are cut back by
  // one below.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    magnitude = std::min(magnitude * 10 + (text[i] - L'0'), limit);
  // Fails when no digit follows the sign or anything trails the digits: "+" and "42 " are refused,
  // while " -7" is accepted.
  if (i == digits || i != text.size()) return false;
  // "99999999999" gives 2147483647, and "-99999999999" gives -2147483648.
  const std::int64_t signed_value = negative ? -magnitude : std::min(magnitude, limit - 1);
  value = static_cast<std::int32_t>(signed_value);
  return true;
}

// The value of one hexadecimal digit in either case, or -1 so that read_blob can refuse the text.
int hex_digit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

const wchar_t* type_name(ValueType type) {
  switch (type) {
    case ValueType::int_value: return L"int";
    case ValueType::string_value: return L"string";
    case ValueType::blob: return L"blob";
    case ValueType::collection: return L"collection";
    case ValueType::bitset: return L"bitset";
    default: return L"unknown";
  }
}

XMLConfig::XMLConfig(std::wstring file_name, std::wstring version, std::wstring vendor)
    : file_name_(std::move(file_name)),
      vendor_(std::move(vendor)),
      version_(std::move(version)) {}

void XMLConfig::resolve_path() { path_ = resolve_config_path(file_name_, vendor_, application_name); }

// The path of the application element, under which the sections lie.
static const std::wstring& application_path() {
  static const std::wstring path = std::wstring(L"/") + XMLConfig::application_name + L"/";
  return path;
}

XMLNode* XMLConfig::application_element() {
  return root() != nullptr ? find_path(root(), application_path()) : nullptr;
}

bool XMLConfig::load_file() {
  // Any earlier tree and path are dropped first, so a second load starts from nothing.
  clear();
  path_.clear();
  resolve_path();
  const std::optional<std::string> bytes = read_config_file(path_);
  // A missing file leaves the tree empty, which the next check treats like a file with nothing but
  // a prolog.
  if (bytes) parse(*bytes);
  if (root() == nullptr) {
    // No file, or one with nothing but a prolog: start afresh.
    reset();
  } else {
    XMLNode* header = find_path(root(), L"/header");
    const XMLNode* application = find_value(header, L"application", ValueType::string_value);
    // Only a header naming this application is accepted; the tree is destroyed before throwing, so
    // no caller goes on with a foreign document.
    if (application == nullptr || application->text() != application_name) {
      clear();
      throw XMLConfigException(wrong_application);
    }
  }
  // A file with a valid header but no application element gets one and is marked modified, so the
  // completed tree is written back.
  if (application_element() == nullptr) {
    add_element(nullptr, application_name);
    modified_ = true;
  }
  return true;
}

void XMLConfig::reset() {
  clear();
  XMLNode* header = add_element(nullptr, L"header");
  add_value(header, L"application", ValueType::string_value)->assign_text(application_name);
  add_element(nullptr, application_name);
  if (path_.empty()) resolve_path();  // load_file has resolved it already
  modified_ = true;
}

XMLNode* XMLConfig::section(std::wstring_view name, bool create) {
  if (root() == nullptr) return nullptr;
  XMLNode* found = find_path(root(), application_path() + std::wstring(name));
  // An existing section is returned whether or not create is set; only a missing one is appended,
  // and only with create.
  if (found != nullptr || !create) return found;
  XMLNode* application = application_element();
  // Without an application element there is nowhere to append, so null comes back and nothing is
  // marked.
  if (application == nullptr) return nullptr;
  modified_ = true;
  return add_element(application, std::wstring(name));
}

XMLNode* XMLConfig::find_value(XMLNode* parent, std::wstring_view name, ValueType type) const {
  if (parent == nullptr) return nullptr;
  for (XMLNode* child = parent->first_child(); child != nullptr; child = child->next_sibling()) {
    const std::wstring* child_name = child->attribute(L"name");
    if (child_name == nullptr || *child_name != name) continue;
    const std::wstring* child_type = child->attribute(L"type");
    // The first child with a matching name decides: when it has no type attribute, null is
    // returned and later children of that name are not examined.
    if (child_type == nullptr) return nullptr;
    // Compared by the type's name, so a child typed "string" that is read as int throws instead of
    // being read.
    if (*child_type != type_name(type)) throw XMLConfigException(type_mismatch);
    return child;
  }
  return nullptr;
}

XMLNode* XMLConfig::add_value(XMLNode* parent, std::wstring_view name, ValueType type) {
  XMLNode* value = add_element(parent, L"value");
  value->append_attribute(L"name", std::wstring(name));
  value->append_attribute(L"type", type_name(type));
  modified_ = true;
  return value;
}

XMLNode* XMLConfig::find_or_add(XMLNode* parent, std::wstring_view name, ValueType type) {
  XMLNode* value = find_value(parent, name, type);
  return value != nullptr ? value : add_value(parent, name, type);
}

std::int32_t XMLConfig::read_int(XMLNode* section, std::wstring_view name, std::int32_t default_value) const {
  const XMLNode* value = find_value(section, name, ValueType::int_value);
  std::int32_t number = 0;
  // A missing value, or a text that is not a number such as "abc", gives default_value.
  return value != nullptr && parse_int(value->text(), number) ? number : default_value;
}

void XMLConfig::write_int(XMLNode* section, std::wstring_view name, std::int32_t value) {
  XMLNode* node = find_or_add(section, name, ValueType::int_value);
  // A text that already reads as the value stays, so a fresh 0 keeps its empty text; any
  // other text is replaced, so that what was written is what is read.
  std::int32_t current = 0;
  if (parse_int(node->text(), current) && current == value) return;
  node->assign_text(std::to_wstring(value));
  modified_ = true;
}

std::wstring XMLConfig::read_string(XMLNode* section, std::wstring_view name,
                                    std::wstring_view default_value) const {
  const XMLNode* value = find_value(section, name, ValueType::string_value);
  return value != nullptr ? value->text() : std::wstring(default_value);
}

void XMLConfig::write_string(XMLNode* section, std::wstring_view name, std::wstring_view value) {
  XMLNode* node = find_or_add(section, name, ValueType::string_value);
  if (node->text() == value) return;
  // Stored as given (not entity-decoded): the file form is escaped on saving and decoded on
  // reading, so the text comes back exactly.
  node->assign_text(std::wstring(value));
  modified_ = true;
}

bool XMLConfig::read_blob(XMLNode* section, std::wstring_view name, std::span<std::uint8_t> bytes) const {
  const XMLNode* value = find_value(section, name, ValueType::blob);
  if (value == nullptr) return false;
  const std::wstring& text = value->text();
  if (text.size() < 2 * bytes.size()) return false;
  // Decoded into a separate buffer, so bytes is left untouched when a later digit is invalid.
  std::vector<std::uint8_t> decoded(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int low = hex_digit(text[2 * i]);
    const int high = hex_digit(text[2 * i + 1]);
    if (low < 0 || high < 0) return false;
    // The first digit of each pair is the low nibble: "A3" gives 0x3A.
    decoded[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  std::copy(decoded.begin(), decoded.end(), bytes.begin());
  return true;
}

void XMLConfig::write_blob(XMLNode* section, std::wstring_view name, std::span<const std::uint8_t> bytes) {
  static constexpr wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    text.push_back(digits[byte & 0x0F]);
    // Low nibble first, to match read_blob: 0x3A is written as "A3".
    text.push_back(digits[byte >> 4]);
  }
  XMLNode* node = find_or_add(section, name, ValueType::blob);
  if (node->text() == text) return;
  node->assign_text(std::move(text));
  modified_ = true;
}

std::uint32_t XMLConfig::read_bitset(XMLNode* section, std::wstring_view name, unsigned bits) const {
  const XMLNode* value = find_value(section, name, ValueType::bitset);
  if (value == nullptr) return 0;
  std::uint32_t set = 0;
  std::size_t position = 0;
  const std::wstring& text = value->text();
  // Walks from the last character, which is bit 0: with bits 4, "0101" gives 5.
  for (auto it = text.rbegin(); it != text.rend(); ++it, ++position) {
    if (*it != L'1') continue;
    // A "1" at or past `bits` throws while a "0" there is accepted, so a longer text of zeros
    // still reads.
    if (position >= bits || position >= 32) throw std::out_of_range(invalid_bitset_position);
    set |= std::uint32_t{1} << position;
  }
  return set;
}

void XMLConfig::write_bitset(XMLNode* section, std::wstring_view name, std::uint32_t value, unsigned bits) {
  std::wstring text;
  // Counts down from bits - 1, so the highest bit is written first: bits 4 and value 5 give
  // "0101"; positions from 32 up are written as "0".
  for (unsigned position = bits; position-- > 0;)
    text.push_back(position < 32 && (value >> position & 1) != 0 ? L'1' : L'0');
  find_or_add(section, name, ValueType::bitset)->assign_text(std::move(text));
  // Marked modified even when the new text equals the old one.
  modified_ = true;
}

void XMLConfig::read_collection(XMLNode* section, std::wstring_view name,
                                std::vector<std::wstring>& items) const {
  // A value of the wrong type throws before the list is touched.
  const XMLNode* value = find_value(section, name, ValueType::collection);
  items.clear();
  if (value == nullptr) return;
  for (const XMLNode* child = value->first_child(); child != nullptr; child = child->next_sibling())
    items.push_back(child->text());
}

void XMLConfig::write_collection(XMLNode* section, std::wstring_view name,
                                 const std::vector<std::wstring>& items) {
  XMLNode* value = find_value(section, name, ValueType::collection);
  if (value != nullptr)
    destroy_children(value);
  else
    value = add_value(section, name, ValueType::collection);
  // The old children are destroyed and each item is added again in order, so the store is always
  // marked modified.
  for (const std::wstring& item : items) add_element(value, L"element")->assign_text(item);
  modified_ = true;
}

bool XMLConfig::write_file() {
  if (!modified_ || path_.empty()) return false;
  XMLNode* header = root() != nullptr ? find_path(root(), L"/header") : nullptr;
  if (header == nullptr) return false;
  // Stamping the header can itself set modified_, which is why the flag is cleared only after the
  // save.
  write_string(header, L"version", version_);
  write_string(header, L"vendor", vendor_);
  // If save_replacing throws, modified_ stays set and true is not returned.
  save_replacing(*this, path_);
  modified_ = false;
  return true;
}

}  // namespace xmldoc
