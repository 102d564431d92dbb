#pragma once
// The program's own XML reader and writer, used for the configuration file and nothing else.
//
// XMLDocument owns the chain of top-level nodes (the root and its following siblings) and,
// through them, every node. It reads a UTF-8 file's bytes into that tree (parse), writes the
// tree back as tab-indented UTF-8 with a byte-order mark and prolog line (save), and lets
// callers find nodes by slash paths and change names, texts and attributes. The typed
// configuration store derives from it and owns the meaning of the elements. Failures are the
// exceptions of xml_exceptions.h. Not thread-safe: one thread uses a document at a time.
//
// The dialect is deliberately small: elements with double-quoted attributes and text,
// comments, CDATA sections, DOCTYPE and ENTITY declarations and processing instructions
// (all kept as opaque text); only "&amp;", "&lt;" and "&gt;" are decoded.

#include "config/xml_exceptions.h"
#include "config/xml_node.h"

#include <memory>
#include <string>
#include <string_view>

namespace xmldoc {

class XMLDocument {
 public:
  XMLDocument() = default;
  virtual ~XMLDocument() = default;
  XMLDocument(const XMLDocument&) = delete;
  XMLDocument& operator=(const XMLDocument&) = delete;

  // The prolog fields: "1.0", "UTF-8" and "yes" until a parse reads others.
  const std::string& version() const { return version_; }
  const std::string& encoding() const { return encoding_; }
  const std::string& standalone() const { return standalone_; }

  // The first top-level node, or null for an empty document.
  XMLNode* root() { return root_.get(); }
  const XMLNode* root() const { return root_.get(); }

  // Replaces the tree by the one read from a file's bytes (the text ends at the first NUL
  // byte, if any). The old tree is destroyed first; on failure the tree stays empty and the
  // prolog fields keep what was read. Throws XMLSyntaxException for malformed input and
  // SystemException for an encoding other than "UTF-8" or bytes that are not UTF-8.
  void parse(std::string_view bytes);

  // The tree as text: each node on its own line, indented by one tab per level, followed by
  // LF; an empty document gives the empty text.
  std::wstring serialize() const;

  // Writes the byte-order mark, the prolog line and the tree as UTF-8, creating or
  // truncating the file ("\" in the path counts as "/"). Sets the encoding field to
  // "UTF-8". Throws SystemException (context: the path) when the file can't be written.
  void save(std::wstring_view path);
  // What save writes: the byte-order mark, the prolog line and the tree as UTF-8. Sets the
  // encoding field to "UTF-8".
  std::string to_bytes();

  // Creates a node as the last child of parent (null: after the last top-level node).
  XMLElement* add_element(XMLNode* parent, std::wstring name);
  XMLNode* add_node(XMLNode* parent, std::unique_ptr<XMLNode> node);
  // Links node among parent's children (null: the top level) right after previous, or as
  // the first of them when previous is null.
  XMLNode* insert_after(XMLNode* parent, XMLNode* previous, std::unique_ptr<XMLNode> node);

  // Destroys node with its subtree and every sibling that follows it: destroying a first
  // child empties its parent, destroying the root empties the document.
  void truncate_at(XMLNode* node);
  void destroy_children(XMLNode* node) { truncate_at(node->first_child()); }
  void clear() { truncate_at(root()); }

  // Finds a node by a path of names separated by "/" (repeated "/" count as one). A path
  // that starts with "/" searches the top level, from the top-level node above start on;
  // any other path searches start's children. "." stays, ".." goes up one level. An empty
  // path gives start; a missing name, or ".." above the top level, gives null.
  static XMLNode* find_path(XMLNode* start, std::wstring_view path);
  static const XMLNode* find_path(const XMLNode* start, std::wstring_view path);

 private:
  std::string version_ = "1.0";
  std::string encoding_ = "UTF-8";
  std::string standalone_ = "yes";
  std::unique_ptr<XMLNode> root_;
};

}  // namespace xmldoc
