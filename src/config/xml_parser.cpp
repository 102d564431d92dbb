#include "config/xml_parser.h"

#include "config/xml_document.h"
#include "config/xml_tokenizer.h"
#include "config/xml_utf8.h"

#include <memory>
#include <vector>

namespace xmldoc::detail {
namespace {

struct Level {
  XMLNode* parent = nullptr;    // null at the top level
  XMLNode* last = nullptr;      // where the next node of this level goes
  XMLElement* open = nullptr;   // the element open at this level, at most one
  ParserState state = ParserState::between_nodes;
};

class ElementParser {
 public:
  ElementParser(XMLDocument& document, const std::wstring& text) : document_(document), tokens_(text.c_str()) {}

  void run();

 private:
  [[noreturn]] void fail(const char* text, const Token& token) const {
    throw XMLSyntaxException(text, error_context(token.start), static_cast<int>(levels_.back().state));
  }
  template <class Node>
  void add_opaque(Level& level, const Token& token, bool decode);

  XMLDocument& document_;
  Tokenizer tokens_;
  std::vector<Level> levels_;
};

template <class Node>
void ElementParser::add_opaque(Level& level, const Token& token, bool decode) {
  auto node = std::make_unique<Node>();
  // Comments and CDATA sections are written back as stored, so they are stored as read:
  // decoding them would change their text, or break the file, on the next save.
  if (decode)
    node->set_text(token.text);
  else
    node->assign_text(token.text);
  level.last = document_.insert_after(level.parent, level.last, std::move(node));
}

void ElementParser::run() {
  levels_.push_back(Level{});
  while (true) {
    Level& level = levels_.back();
    const TokenMode mode = level.state == ParserState::content ? TokenMode::content : TokenMode::markup;
    Token token = tokens_.next(mode);
    switch (token.kind) {
      case TokenKind::end:
        if (level.open != nullptr)
          throw XMLSyntaxException(message::unclosed_node, error_context(level.open->name()),
                                   static_cast<int>(level.state));
        if (levels_.size() == 1) return;
        // The enclosing level meets the end as well, with its element still open.
        tokens_.rewind(token.start);
        levels_.pop_back();
        break;

      case TokenKind::close_tag_open:
        if (level.open == nullptr) {
          tokens_.rewind(token.start);
          if (levels_.size() == 1) return;
          levels_.pop_back();
        } else if (level.state == ParserState::after_text || level.state == ParserState::content) {
          level.state = ParserState::close_name;
        } else {
          fail(message::unexpected_close_tag, token);
        }
        break;

      case TokenKind::start_tag_open:
        if (level.state == ParserState::between_nodes) {
          auto element = std::make_unique<XMLElement>();
          level.open = element.get();
          level.last = document_.insert_after(level.parent, level.last, std::move(element));
          level.state = ParserState::element_name;
        } else if (level.state == ParserState::after_text || level.state == ParserState::content) {
          // The children of the open element form a level of their own; this level's state
          // stays as it is until the children are read.
          tokens_.rewind(token.start);
          XMLElement* parent = level.open;
          levels_.push_back(Level{parent, nullptr, nullptr, ParserState::between_nodes});
        } else {
          fail(message::unexpected_start_tag, token);
        }
        break;

      case TokenKind::tag_close:
        if (level.state == ParserState::in_start_tag) {
          level.state = ParserState::content;
        } else if (level.state == ParserState::close_end) {
          level.open = nullptr;
          level.state = ParserState::between_nodes;
        } else {
          fail(message::unexpected_tag_close, token);
        }
        break;

      case TokenKind::empty_element_close:
        if (level.state != ParserState::in_start_tag) fail(message::unexpected_empty_close, token);
        level.open = nullptr;
        level.state = ParserState::between_nodes;
        break;

      case TokenKind::name:
        if (level.state == ParserState::element_name) {
          level.open->set_name(std::move(token.text));
          level.state = ParserState::in_start_tag;
        } else if (level.state == ParserState::close_name) {
          if (token.text != level.open->name()) fail(message::mismatched_close, token);
          level.state = ParserState::close_end;
        } else if (level.state == ParserState::in_start_tag) {
          // An attribute: "=" and a double-quoted value must follow (a repeated name is
          // appended again).
          Token equals = tokens_.next(TokenMode::markup);
          if (equals.kind != TokenKind::equals) fail(message::expected_equals, equals);
          Token value = tokens_.next(TokenMode::markup);
          if (value.kind != TokenKind::quoted_value) fail(message::expected_value, value);
          level.open->append_attribute(std::move(token.text), std::move(value.text));
        } else {
          fail(message::attribute_not_valid, token);
        }
        break;

      case TokenKind::text:  // only read in the content state
        level.open->set_text(token.text);
        level.state = ParserState::after_text;
        break;

      case TokenKind::comment: add_opaque<XMLComment>(level, token, false); break;
      case TokenKind::cdata: add_opaque<XMLCData>(level, token, false); break;
      case TokenKind::doctype: add_opaque<XMLDocType>(level, token, true); break;
      case TokenKind::entity: add_opaque<XMLEntity>(level, token, true); break;
      case TokenKind::processing_instruction: add_opaque<XMLProcessingInstruction>(level, token, true); break;

      case TokenKind::xml_declaration: fail(message::unexpected_declaration, token);
      case TokenKind::pi_close: fail(message::unexpected_pi_close, token);
      case TokenKind::equals:
      case TokenKind::quoted_value:
      case TokenKind::invalid: fail(message::invalid_syntax, token);
    }
  }
}

}  // namespace

void parse_elements(XMLDocument& document, const std::wstring& text) { ElementParser(document, text).run(); }

}  // namespace xmldoc::detail
