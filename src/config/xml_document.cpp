#include "config/xml_document.h"

#include "config/file_replace.h"
#include "config/utf8_text.h"

#include "config/xml_parser.h"
#include "config/xml_prolog.h"
#include "config/xml_utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace xmldoc {
namespace {

const XMLNode* first_top_level(const XMLNode* node) {
  while (node->parent() != nullptr) node = node->parent();
  while (node->previous_sibling() != nullptr) node = node->previous_sibling();
  return node;
}

const XMLNode* find_path_from(const XMLNode* start, std::wstring_view path) {
  if (path.empty()) return start;
  // The search runs among the children of `parent` (null: the top level), which begin at
  // `first`; `result` is the node selected so far.
  const XMLNode* parent = start;
  const XMLNode* first = start != nullptr ? start->first_child() : nullptr;
  const XMLNode* result = start;
  if (path.front() == L'/') {
    const XMLNode* top = start;
    while (top != nullptr && top->parent() != nullptr) top = top->parent();
    parent = nullptr;
    first = top;
    result = top;
  }
  std::size_t pos = 0;
  while (true) {
    while (pos < path.size() && path[pos] == L'/') ++pos;
    if (pos == path.size()) break;
    const std::size_t end = std::min(path.find(L'/', pos), path.size());
    const std::wstring_view segment = path.substr(pos, end - pos);
    pos = end;
    if (segment == L".") continue;
    if (segment == L"..") {
      if (parent == nullptr) return nullptr;  // above the top level
      const XMLNode* up = parent->parent();
      first = up != nullptr ? up->first_child() : first_top_level(parent);
      parent = up;
      result = up;
      continue;
    }
    const XMLNode* node = first;
    while (node != nullptr && node->name() != segment) node = node->next_sibling();
    if (node == nullptr) return nullptr;
    result = node;
    parent = node;
    first = node->first_child();
  }
  return result;
}

// Opens a regular file for writing, creating it or cutting it to nothing. Anything else (a
// folder, a FIFO, a device) is refused rather than written into or waited on.
int open_for_writing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat info;
  int error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  else if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

void XMLDocument::parse(std::string_view bytes) {
  clear();
  bytes = bytes.substr(0, bytes.find('\0'));
  const std::size_t content = detail::read_prolog(bytes, version_, encoding_, standalone_);
  if (encoding_ != "UTF-8") throw SystemException(message::encoding_not_supported, encoding_);
  std::wstring text;
  if (!detail::decode_utf8(bytes.substr(content), text))
    throw SystemException(detail::system_text(EILSEQ), message::utf8_conversion_error);
  try {
    detail::parse_elements(*this, text);
  } catch (...) {
    clear();
    throw;
  }
}

namespace {

// Hands the written form of the tree from node on to put, a piece at a time. Depth first
// without recursion: `open` holds the ancestors whose closing tag is still due.
template <typename Put>
void write_tree(const XMLNode* node, Put put) {
  if (node == nullptr) return;
  std::vector<const XMLNode*> open;
  const auto indent = [&] { put(std::wstring(open.size(), L'\t')); };
  while (node != nullptr) {
    indent();
    put(node->write_open());
    if (node->first_child() != nullptr) {
      put(L"\n");
      open.push_back(node);
      node = node->first_child();
      continue;
    }
    put(node->write_close());
    while (node->next_sibling() == nullptr && !open.empty()) {
      node = open.back();
      open.pop_back();
      put(L"\n");
      indent();
      put(node->write_close());
    }
    node = node->next_sibling();
    if (node != nullptr) put(L"\n");
  }
  put(L"\n");
}

}  // namespace

std::wstring XMLDocument::serialize() const {
  std::wstring out;
  write_tree(root(), [&](std::wstring_view piece) { out += piece; });
  return out;
}

void XMLDocument::save(std::wstring_view path) {
  const std::string native = corvasta::to_utf8(detail::forward_slashes(path));
  // The tree is converted before the file is touched; the conversion itself can't fail.
  const std::string bytes = to_bytes();
  const int fd = open_for_writing(native);
  if (fd < 0) throw SystemException(detail::system_text(errno), native);
  // A short write (a full disk) must not pass for success.
  bool ok = corvasta::write_all(fd, bytes) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) throw SystemException(detail::system_text(error), native);
}

std::string XMLDocument::to_bytes() {
  encoding_ = "UTF-8";
  std::string out = "\xEF\xBB\xBF<?xml version=\"" + version_ + "\" encoding=\"" + encoding_ + "\" standalone=\"" +
                    standalone_ + "\"?>\n";
  // Encoded a piece at a time: a large tree (the undo journal of a run over many files) is
  // never held whole as wide text as well.
  write_tree(root(), [&](std::wstring_view piece) { detail::append_encoded_utf8(out, piece); });
  return out;
}

XMLElement* XMLDocument::add_element(XMLNode* parent, std::wstring name) {
  auto element = std::make_unique<XMLElement>(std::move(name));
  XMLElement* raw = element.get();
  add_node(parent, std::move(element));
  return raw;
}

XMLNode* XMLDocument::add_node(XMLNode* parent, std::unique_ptr<XMLNode> node) {
  XMLNode* last = parent != nullptr ? parent->first_child() : root();
  while (last != nullptr && last->next_sibling() != nullptr) last = last->next_sibling();
  return insert_after(parent, last, std::move(node));
}

XMLNode* XMLDocument::insert_after(XMLNode* parent, XMLNode* previous, std::unique_ptr<XMLNode> node) {
  XMLNode* raw = node.get();
  std::unique_ptr<XMLNode>& slot =
      previous != nullptr ? previous->next_ : (parent != nullptr ? parent->first_child_ : root_);
  raw->parent_ = parent;
  raw->previous_ = previous;
  raw->next_ = std::move(slot);
  if (raw->next_ != nullptr) raw->next_->previous_ = raw;
  slot = std::move(node);
  return raw;
}

void XMLDocument::truncate_at(XMLNode* node) {
  if (node == nullptr) return;
  std::unique_ptr<XMLNode>& slot = node->previous_ != nullptr ? node->previous_->next_
                                   : node->parent_ != nullptr ? node->parent_->first_child_
                                                              : root_;
  slot.reset();
}

XMLNode* XMLDocument::find_path(XMLNode* start, std::wstring_view path) {
  // The nodes are the caller's to change; the search itself only reads.
  return const_cast<XMLNode*>(find_path_from(start, path));
}

const XMLNode* XMLDocument::find_path(const XMLNode* start, std::wstring_view path) {
  return find_path_from(start, path);
}

}  // namespace xmldoc
