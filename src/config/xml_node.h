#pragma once
// The nodes of an XML document: elements and five kinds of opaque nodes (comment, CDATA
// section, DOCTYPE and ENTITY declaration, processing instruction).
//
// Ownership: a node owns its attributes, its first child and its next sibling, and through
// them its whole subtree and every sibling after it; the parent and previous-sibling links
// are back pointers. Nodes are linked, unlinked and destroyed only through XMLDocument,
// which keeps the links consistent. Not thread-safe: one thread uses a document at a time.

#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace xmldoc {

class XMLDocument;

struct XMLAttribute {
  std::wstring name;
  std::wstring value;
};

class XMLNode {
 public:
  virtual ~XMLNode();
  XMLNode(const XMLNode&) = delete;
  XMLNode& operator=(const XMLNode&) = delete;

  // The markup that opens and closes the node in a written file.
  virtual std::wstring write_open() const = 0;
  virtual std::wstring write_close() const = 0;

  // An element's tag name; the other kinds carry a fixed name ("comment", "CDATA",
  // "DOCTYPE", "ENTITY", "PI").
  const std::wstring& name() const { return name_; }
  void set_name(std::wstring name) { name_ = std::move(name); }

  // Element content, or the whole content of an opaque node.
  const std::wstring& text() const { return text_; }
  // Stores the text with "&amp;", "&lt;" and "&gt;" decoded; any other "&" stays as it is.
  void set_text(std::wstring_view text);
  // Stores the text exactly as given.
  void assign_text(std::wstring text) { text_ = std::move(text); }
  // The text with "&", "<" and ">" escaped; nothing else changes.
  std::wstring escaped_text() const;

  // Attributes in document order; a name may occur more than once.
  const std::list<XMLAttribute>& attributes() const { return attributes_; }
  // The value of the first attribute of that name, or null.
  const std::wstring* attribute(std::wstring_view name) const;
  // Gives the first attribute of that name the value, or appends a new attribute.
  void set_attribute(std::wstring_view name, std::wstring_view value);
  // Appends an attribute even when one of that name exists.
  void append_attribute(std::wstring name, std::wstring value);

  XMLNode* parent() { return parent_; }
  const XMLNode* parent() const { return parent_; }
  XMLNode* first_child() { return first_child_.get(); }
  const XMLNode* first_child() const { return first_child_.get(); }
  XMLNode* next_sibling() { return next_.get(); }
  const XMLNode* next_sibling() const { return next_.get(); }
  XMLNode* previous_sibling() { return previous_; }
  const XMLNode* previous_sibling() const { return previous_; }

 protected:
  explicit XMLNode(std::wstring name) : name_(std::move(name)) {}

 private:
  friend class XMLDocument;

  std::wstring name_;
  std::wstring text_;
  std::list<XMLAttribute> attributes_;
  XMLNode* parent_ = nullptr;
  XMLNode* previous_ = nullptr;
  std::unique_ptr<XMLNode> first_child_;
  std::unique_ptr<XMLNode> next_;
};

// "<name a=\"v\">text" ... "</name>", or "<name a=\"v\"/>" without children and text.
// Attribute values are written as stored, not escaped.
class XMLElement final : public XMLNode {
 public:
  explicit XMLElement(std::wstring name = {}) : XMLNode(std::move(name)) {}
  std::wstring write_open() const override;
  std::wstring write_close() const override;
};

// "<!-- text -->", text as stored.
class XMLComment final : public XMLNode {
 public:
  XMLComment() : XMLNode(L"comment") {}
  std::wstring write_open() const override;
  std::wstring write_close() const override { return {}; }
};

// "<![CDATA[text]]>", text as stored.
class XMLCData final : public XMLNode {
 public:
  XMLCData() : XMLNode(L"CDATA") {}
  std::wstring write_open() const override;
  std::wstring write_close() const override { return {}; }
};

// "<!DOCTYPE text>", text escaped.
class XMLDocType final : public XMLNode {
 public:
  XMLDocType() : XMLNode(L"DOCTYPE") {}
  std::wstring write_open() const override;
  std::wstring write_close() const override { return {}; }
};

// "<!ENTITY text>", text escaped.
class XMLEntity final : public XMLNode {
 public:
  XMLEntity() : XMLNode(L"ENTITY") {}
  std::wstring write_open() const override;
  std::wstring write_close() const override { return {}; }
};

// "<?text?>", text escaped ("<? text?>" when the text starts with "xml").
class XMLProcessingInstruction final : public XMLNode {
 public:
  XMLProcessingInstruction() : XMLNode(L"PI") {}
  std::wstring write_open() const override;
  std::wstring write_close() const override { return {}; }
};

}  // namespace xmldoc
