#include "config/xml_tokenizer.h"

#include "config/xml_utf8.h"

#include <cwchar>
#include <string_view>

namespace xmldoc::detail {
namespace {

// True when the text at p starts with the prefix; never reads past the terminating NUL.
bool at(const wchar_t* p, std::wstring_view prefix) {
  for (wchar_t c : prefix) {
    if (*p != c) return false;
    ++p;
  }
  return true;
}

const wchar_t* skip_space(const wchar_t* p) {
  while (is_space(*p)) ++p;
  return p;
}

// The first occurrence of the marker at or after p, or null.
const wchar_t* find(const wchar_t* p, std::wstring_view marker) {
  for (; *p != 0; ++p)
    if (at(p, marker)) return p;
  return nullptr;
}

bool is_name_char(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
         c == L'-' || c == L'_' || c == L':';
}

Token make(Token token, TokenKind kind) {
  token.kind = kind;
  return token;
}

// A comment's text is folded onto one line: trailing white space goes, every line loses its
// leading blanks and tabs, and the lines are joined with one blank (none where the text so
// far is empty or already ends with one).
std::wstring fold_comment(std::wstring_view raw) {
  while (!raw.empty() && is_space(raw.back())) raw.remove_suffix(1);
  std::wstring out;
  while (true) {
    const std::size_t end = raw.find_first_of(L"\r\n");
    std::wstring_view line = raw.substr(0, end);
    while (!line.empty() && (line.front() == L' ' || line.front() == L'\t')) line.remove_prefix(1);
    if (!out.empty() && out.back() != L' ') out.push_back(L' ');
    out.append(line);
    if (end == std::wstring_view::npos) break;
    raw.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

Token Tokenizer::next(TokenMode mode) {
  Token token;
  token.start = cursor_;
  cursor_ = skip_space(cursor_);
  const wchar_t* p = cursor_;

  if (*p == 0) return make(token, TokenKind::end);
  if (*p == L'<') {
    if (at(p, L"<?xml")) {
      cursor_ += 5;
      return make(token, TokenKind::xml_declaration);
    }
    if (at(p, L"<?")) return processing_instruction(token);
    if (at(p, L"<!--")) return comment(token);
    if (at(p, L"<!DOCTYPE")) return doctype(token);
    if (at(p, L"<!ENTITY")) return entity(token);
    if (at(p, L"<![CDATA[")) return cdata(token);
    if (at(p, L"<!")) return make(token, TokenKind::invalid);
    if (at(p, L"</")) {
      cursor_ += 2;
      return make(token, TokenKind::close_tag_open);
    }
    cursor_ += 1;
    return make(token, TokenKind::start_tag_open);
  }
  // Element text may start with any of "/", "?", "=" and ">": a written folder path begins
  // with "/", and a file this program writes must read back.
  if (mode == TokenMode::content) return text(token);
  switch (*p) {
    case L'/':
      if (at(p, L"/>")) {
        cursor_ += 2;
        return make(token, TokenKind::empty_element_close);
      }
      return make(token, TokenKind::invalid);
    case L'?':
      if (at(p, L"?>")) {
        cursor_ += 2;
        return make(token, TokenKind::pi_close);
      }
      return make(token, TokenKind::invalid);
    case L'=':
      cursor_ += 1;
      return make(token, TokenKind::equals);
    case L'>':
      cursor_ += 1;
      return make(token, TokenKind::tag_close);
    case L'"':
      return quoted_value(token);
    default:
      return name(token);
  }
}

Token Tokenizer::processing_instruction(Token token) {
  const wchar_t* begin = skip_space(cursor_ + 2);
  const wchar_t* close = find(begin, L"?>");
  if (close == nullptr) return make(token, TokenKind::invalid);
  const wchar_t* end = close;
  while (end > begin && is_space(end[-1])) --end;
  token.text.assign(begin, end);
  cursor_ = close + 2;
  return make(token, TokenKind::processing_instruction);
}

Token Tokenizer::comment(Token token) {
  const wchar_t* begin = cursor_ + 4;
  if (*begin == L'-') return make(token, TokenKind::invalid);
  const wchar_t* close = find(begin, L"-->");
  if (close == nullptr) return make(token, TokenKind::invalid);
  token.text = fold_comment(std::wstring_view(begin, static_cast<std::size_t>(close - begin)));
  cursor_ = close + 3;
  return make(token, TokenKind::comment);
}

// Each "<" inside the declaration (an internal subset) needs its own ">".
Token Tokenizer::doctype(Token token) {
  const wchar_t* begin = skip_space(cursor_ + 9);
  int depth = 1;
  for (const wchar_t* p = begin; *p != 0; ++p) {
    if (*p == L'<') {
      ++depth;
    } else if (*p == L'>' && --depth == 0) {
      token.text.assign(begin, p);
      cursor_ = p + 1;
      return make(token, TokenKind::doctype);
    }
  }
  return make(token, TokenKind::invalid);
}

Token Tokenizer::entity(Token token) {
  const wchar_t* begin = skip_space(cursor_ + 8);
  const wchar_t* close = std::wcschr(begin, L'>');
  if (close == nullptr) return make(token, TokenKind::invalid);
  token.text.assign(begin, close);
  cursor_ = close + 1;
  return make(token, TokenKind::entity);
}

Token Tokenizer::cdata(Token token) {
  const wchar_t* begin = cursor_ + 9;
  const wchar_t* close = find(begin, L"]]>");
  if (close == nullptr) return make(token, TokenKind::invalid);
  token.text.assign(begin, close);
  cursor_ = close + 3;
  return make(token, TokenKind::cdata);
}

// Up to the next quote or the end of the text; line breaks are dropped, nothing is decoded.
Token Tokenizer::quoted_value(Token token) {
  const wchar_t* p = cursor_ + 1;
  for (; *p != 0 && *p != L'"'; ++p)
    if (*p != L'\r' && *p != L'\n') token.text.push_back(*p);
  cursor_ = *p == L'"' ? p + 1 : p;
  return make(token, TokenKind::quoted_value);
}

Token Tokenizer::name(Token token) {
  const wchar_t* p = cursor_;
  while (is_name_char(*p)) ++p;
  if (p == cursor_) return make(token, TokenKind::invalid);
  token.text.assign(cursor_, p);
  cursor_ = p;
  return make(token, TokenKind::name);
}

// Element text keeps the white space before it and runs up to the next "<".
Token Tokenizer::text(Token token) {
  const wchar_t* p = cursor_;
  while (*p != 0 && *p != L'<') ++p;
  token.text.assign(token.start, p);
  cursor_ = p;
  return make(token, TokenKind::text);
}

}  // namespace xmldoc::detail
