/*
 * Plain-text editing for the shared multi-line field. Every insertion route (typed paste keys, the
 * context menu, drops) funnels into insert_within_limit, which enforces the length limit and makes
 * one undo step. Undo and redo go to the field's own TextUndoHistory once set_undo_limit has
 * created one, and to Qt's history otherwise; key presses feed typing into that history through a
 * Typing guard. Context-menu items are enabled and run through the command table's rules, with the
 * owner's extra items placed first. program_text rebuilds the text with the line break chosen in
 * the options.
 */
#include "ui/rich_text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "ui/command_table.h"
#include "ui/html_fragment.h"
#include "ui/question.h"
#include "ui/text_undo_history.h"

namespace corvasta::ui {
namespace {

constexpr auto html_mime_type = "text/html";

}  // namespace

// The CR LF bit is tested first, so it wins when both bits are set; with neither set the break is
// a lone CR.
const wchar_t* literal_line_break() {
  const std::uint32_t flags = settings().flags;
  if (flags & option_bit::line_breaks_crlf) return L"\r\n";
  if (flags & option_bit::line_breaks_lf) return L"\n";
  return L"\r";
}

// Counts code points: a high surrogate followed by a low one counts once. For example "a" plus an
// emoji has size 3 but length 2. A lone surrogate counts as one.
std::size_t wide_length(const QString& text) {
  std::size_t length = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++length;
  }
  return length;
}

RichTextField::RichTextField(QWidget* parent) : QPlainTextEdit(parent) {}

RichTextField::~RichTextField() = default;

void RichTextField::set_undo_limit(int limit) {
  // The old history goes first and Qt's own undo is switched off, so with limit 0 no history
  // remains at all; a positive limit builds a fresh, empty one.
  history_.reset();
  setUndoRedoEnabled(false);
  if (limit > 0) history_ = std::make_unique<TextUndoHistory>(*this, limit);
}

void RichTextField::clear_undo_history() {
  if (history_) history_->clear();
  // Both histories are cleared, because either may hold steps depending on whether set_undo_limit
  // has run.
  document()->clearUndoRedoStacks();
  document()->setModified(false);
}

// Without a history of its own the answer comes from the document, which reports nothing once
// set_undo_limit has switched Qt's undo off.
bool RichTextField::can_undo() const { return history_ ? history_->can_undo() : document()->isUndoAvailable(); }
bool RichTextField::can_redo() const { return history_ ? history_->can_redo() : document()->isRedoAvailable(); }

void RichTextField::undo() {
  if (history_)
    history_->undo();
  else
    QPlainTextEdit::undo();
}

void RichTextField::redo() {
  if (history_)
    history_->redo();
  else
    QPlainTextEdit::redo();
}

bool RichTextField::can_paste_clipboard() const {
  // The paste command, the menu item and the key all ask this, so a read-only field or an empty
  // clipboard disables each of them.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return !isReadOnly() && data != nullptr && canInsertFromMimeData(data);
}

bool RichTextField::clipboard_has_html() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && data->hasFormat(QLatin1String(html_mime_type));
}

// HTML alone counts as pasteable, because insertFromMimeData falls back to the entry's text and
// paste_clipboard can extract text from the HTML.
bool RichTextField::canInsertFromMimeData(const QMimeData* source) const {
  return source->hasText() || source->hasFormat(QLatin1String(html_mime_type));
}

// Every path that inserts clipboard or dropped data ends here: characters only.
void RichTextField::insertFromMimeData(const QMimeData* source) { insert_within_limit(source->text()); }

bool RichTextField::paste_clipboard(bool html) {
  if (!can_paste_clipboard()) return false;
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QString text;
  // If HTML is asked for but the clipboard has no HTML entry, the plain text is pasted instead.
  if (html && data->hasFormat(QLatin1String(html_mime_type))) {
    const QByteArray bytes = data->data(QLatin1String(html_mime_type));
    // The raw HTML bytes go to clipboard_html_text, and the wide string it returns becomes the
    // inserted text.
    text = QString::fromStdWString(clipboard_html_text(std::string_view(bytes.constData(), bytes.size())));
  } else {
    text = data->text();
  }
  return insert_within_limit(text);
}

bool RichTextField::insert_within_limit(const QString& text) {
  // An empty text is refused before the limit check, so it neither warns nor creates an undo step.
  if (text.isEmpty()) return false;
  // The whole present text counts, even the part the selection would replace.
  const std::size_t present = wide_length(document()->toRawText());
  // Example: with limit 10 and 8 characters present, a 2-character paste is allowed (8+2 = 10),
  // but a 3-character paste is refused even if it would replace a 5-character selection.
  if (text_limit_ < wide_length(text) + present) {
    warn(this, string_text(string_id::text_limit_exceeded));
    return false;
  }
  // One undo step per paste: Qt would otherwise merge it with the typing around it.
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  cursor.insertText(text);
  cursor.endEditBlock();
  // The edited cursor is set back so that the caret ends after the inserted text.
  setTextCursor(cursor);
  return true;
}

std::wstring RichTextField::program_text() const {
  const std::wstring line_break = literal_line_break();
  std::wstring text;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // Paragraphs are joined with the break and none is added after the last. Paragraphs "ab" and
    // "c" under CR LF give "ab\r\nc".
    if (block != document()->begin()) text += line_break;
    for (const char32_t c : block.text().toUcs4()) {
      if (c == QChar::LineSeparator)  // Shift+Enter's break within a paragraph
        text += line_break;
      else
        text += static_cast<wchar_t>(c);
    }
  }
  return text;
}

bool RichTextField::is_command_enabled(int command) const {
  // An id without a spec in the context-menu table is always disabled.
  const CommandSpec* spec = context_menu_spec(static_cast<unsigned>(command));
  return spec != nullptr && rule_allows(spec->enabled, CommandScope{this});
}

void RichTextField::run_command(int command) {
  // Keys and menu items both pass this check, so a shortcut never does what the menu would refuse.
  if (!is_command_enabled(command)) return;
  switch (command) {
    case cmd_select_all: selectAll(); break;
    case cmd_delete_all:
      selectAll();
      textCursor().removeSelectedText();
      break;
    case cmd_cut: cut(); break;
    case cmd_copy: copy(); break;
    case cmd_paste: paste_clipboard(false); break;
    case cmd_paste_html: paste_clipboard(true); break;
    case cmd_clear: textCursor().removeSelectedText(); break;
    case cmd_undo: undo(); break;
    case cmd_redo: redo(); break;
    default: break;
  }
}

std::unique_ptr<QMenu> RichTextField::make_context_menu() {
  auto menu = std::make_unique<QMenu>(this);
  if (extra_menu_) {
    extra_menu_(*menu);
    // The separator goes in only when the owner's callback actually added items.
    if (!menu->actions().isEmpty()) menu->addSeparator();
  }
  add_context_group(*menu, "text field", CommandScope{this},
                    [this](unsigned id) { run_command(static_cast<int>(id)); });
  return menu;
}

void RichTextField::open_context_menu(QPoint global_position) {
  const std::unique_ptr<QMenu> menu = make_context_menu();
  menu->exec(global_position);
}

void RichTextField::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) {
    // A right click without a selection first puts the caret on the clicked character,
    // so the owner's items act on the clicked line.
    if (!textCursor().hasSelection()) setTextCursor(cursorForPosition(event->pos()));
    open_context_menu(event->globalPos());
  } else {
    const QRect caret = cursorRect();
    // Keyboard menus open at the caret's bottom-left. Coordinates are clamped at 0, so a caret
    // scrolled above or left of the viewport opens the menu at the viewport's edge; a left of -5
    // becomes 0.
    open_context_menu(viewport()->mapToGlobal(QPoint(std::max(caret.left(), 0), std::max(caret.bottom(), 0))));
  }
  event->accept();
}

void RichTextField::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is dropped so that keypad keys match the same combinations as the main
  // keys.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  // Paste and Shift+Insert are taken over so that they go through the limit and the single undo
  // step.
  if (event->matches(QKeySequence::Paste) || (key == Qt::Key_Insert && modifiers == Qt::ShiftModifier)) {
    paste_clipboard(false);
  } else if (key == Qt::Key_H && modifiers == Qt::ControlModifier) {
    run_command(cmd_paste_html);
  } else if (event->matches(QKeySequence::Undo)) {
    run_command(cmd_undo);
  } else if (event->matches(QKeySequence::Redo) || (key == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
    run_command(cmd_redo);
  } else if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
    const QPoint caret = cursorRect().center();
    // A synthetic keyboard-reason event takes the same path as a real one, placing the menu by the
    // caret.
    QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, caret, viewport()->mapToGlobal(caret));
    contextMenuEvent(&menu_event);
  } else {
    // Characters, Backspace and Delete join the typing before them in the undo history.
    const bool typing = key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                        (!event->text().isEmpty() && event->text().at(0).isPrint());
    // The guard lives across the base handler, so the keystroke's edit is recorded as typing; a
    // null pointer means the keystroke is not joined to earlier typing.
    const TextUndoHistory::Typing keystroke(typing ? history_.get() : nullptr);
    QPlainTextEdit::keyPressEvent(event);
    // Returning here leaves accepting the event to Qt's own handler.
    return;
  }
  event->accept();
}

}  // namespace corvasta::ui
