/*
 * Writes shown changes into a QTextEdit through one cursor that ChangeWriter keeps at the end of
 * the document. Each line starts a new block, except when nothing has been written yet, so the
 * view never opens with an empty line; change then appends further runs to that same block for the
 * matched and replaced text. Every format passes through shade, which greys it when the writer was
 * made for a view that is no longer current. The destructor moves the view's cursor back to the
 * start, so a filled view opens at its top.
 */
#include "ui/change_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextEdit>

#include "ui/qt_text.h"

namespace corvasta::ui {

void set_up_changes_view(QTextEdit& view, const QString& object_name, const QString& accessible_name) {
  view.setObjectName(object_name);
  view.setAccessibleName(accessible_name);
  view.setReadOnly(true);
  view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view.setFocusPolicy(Qt::StrongFocus);
  view.setTabChangesFocus(true);
  view.setLineWrapMode(QTextEdit::NoWrap);
  view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

ChangeWriter::ChangeWriter(QTextEdit& view, bool greyed)
    : view_(view), greyed_(greyed), marks_(PreviewColours::of(QApplication::palette())) {
  view_.clear();
  cursor_ = QTextCursor(view_.document());
  heading_.setFontWeight(QFont::Bold);
  failure_.setForeground(marks_.failure);
  context_.setForeground(marks_.context);
}

ChangeWriter::~ChangeWriter() { view_.moveCursor(QTextCursor::Start); }

// Grey text, readable on the background the format has.
void ChangeWriter::grey(QTextCharFormat& format) const {
  // A format with its own background gets a grey chosen to be readable on that background; any
  // other format gets the grey meant for the view's background.
  format.setForeground(format.hasProperty(QTextFormat::BackgroundBrush) ? marks_.greyed_on(format.background().color())
                                                                        : marks_.greyed);
}

QTextCharFormat ChangeWriter::shade(QTextCharFormat format) const {
  if (greyed_) grey(format);
  return format;
}

void ChangeWriter::line(const QString& text, const QTextCharFormat& format) {
  // Position 0 means the document is still empty, so the first line goes into the block that
  // already exists.
  if (cursor_.position() > 0) cursor_.insertBlock();
  cursor_.insertText(text, shade(format));
}

int ChangeWriter::change(const ShownChange& change, const QString& heading_text, bool ticked) {
  // The heading is about to open a new block unless the view is empty, so its number is the
  // current block plus one: with blocks 0 to 2 written it lands in block 3, and in an empty view
  // it is block 0.
  const int block = cursor_.block().blockNumber() + (cursor_.position() > 0 ? 1 : 0);
  heading(heading_text);
  const auto number = [](std::int64_t at) { return QStringLiteral("%1  ").arg(at, 7); };
  std::int64_t at = change.line - static_cast<std::int64_t>(change.before.size());
  for (const std::wstring& before : change.before) context(number(at++) + to_qt(before));
  // The line before and after the change, the replaced text marked in each.
  QTextCharFormat removed = plain_, removed_mark = plain_, added = plain_, added_mark = plain_;
  removed.setBackground(marks_.removed_line);
  // An unticked change keeps the plain removed-line background on its old text, so nothing is
  // marked as being replaced.
  removed_mark.setBackground(ticked ? marks_.removed_mark : marks_.removed_line);
  added.setBackground(marks_.added_line);
  added_mark.setBackground(marks_.added_mark);
  if (!ticked) {
    for (QTextCharFormat* format : {&removed, &removed_mark, &added, &added_mark}) grey(*format);
    added_mark.setFontStrikeOut(true);
  }
  // Both lines share head and tail; only the middle run differs, the matched text on the "-" line
  // and the replacement on the "+" line.
  line(QStringLiteral("- %1 ").arg(change.line, 6) + to_qt(change.head), removed);
  cursor_.insertText(to_qt(change.matched), shade(removed_mark));
  cursor_.insertText(to_qt(change.tail), shade(removed));
  line(QStringLiteral("+ %1 ").arg(change.new_line, 6) + to_qt(change.head), added);
  cursor_.insertText(to_qt(change.replacement), shade(added_mark));
  cursor_.insertText(to_qt(change.tail), shade(added));
  at = change.line + 1;
  for (const std::wstring& after : change.after) context(number(at++) + to_qt(after));
  blank();
  return block;
}

}  // namespace corvasta::ui
