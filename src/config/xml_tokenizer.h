#pragma once
// Splits the wide text of a configuration file into the tokens of the element parser.
// Before each token the tokenizer notes the token start (before any white space), then
// skips white space. In content mode (right after the ">" of a start tag) anything that does
// not start with "<" is element text; in markup mode names, "=" and quoted values are read.

#include <string>

namespace xmldoc::detail {

enum class TokenKind {
  end,                     // the terminating NUL
  xml_declaration,         // "<?xml"
  processing_instruction,  // "<?...?>"
  comment,                 // "<!--...-->"
  doctype,                 // "<!DOCTYPE ...>"
  entity,                  // "<!ENTITY ...>"
  cdata,                   // "<![CDATA[...]]>"
  close_tag_open,          // "</"
  start_tag_open,          // "<"
  empty_element_close,     // "/>"
  pi_close,                // "?>"
  equals,                  // "="
  tag_close,               // ">"
  quoted_value,            // "..." (markup mode)
  name,                    // letters, digits, ".", "-", "_", ":" (markup mode)
  text,                    // element text (content mode)
  invalid,
};

enum class TokenMode { markup, content };

struct Token {
  TokenKind kind = TokenKind::end;
  std::wstring text;
  const wchar_t* start = nullptr;  // the token start, before any white space
};

class Tokenizer {
 public:
  // `text` must stay alive and end with a NUL; it holds no other NUL.
  explicit Tokenizer(const wchar_t* text) : cursor_(text) {}

  Token next(TokenMode mode);
  // Moves the cursor back to where a token started, so that it is read again.
  void rewind(const wchar_t* position) { cursor_ = position; }

 private:
  Token processing_instruction(Token token);
  Token comment(Token token);
  Token doctype(Token token);
  Token entity(Token token);
  Token cdata(Token token);
  Token quoted_value(Token token);
  Token name(Token token);
  Token text(Token token);

  const wchar_t* cursor_;
};

}  // namespace xmldoc::detail
