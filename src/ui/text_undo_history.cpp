/*
 * Records every edit of a plain-text field as a Change on a QUndoStack, found by comparing a
 * shadow copy of the text with the document's text after each contentsChange. Undo and redo call
 * back into apply, which rewrites the document with applying_ set so that the signal handler does
 * not record the edit again. typing_ is set by a live Typing guard and joins_previous_ is cleared
 * by undo, redo and clear; both are copied into each Change as it is made. The stack's clean state
 * drives the document's modified mark.
 */
#include "ui/text_undo_history.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoCommand>

#include <algorithm>

namespace corvasta::ui {

// One step: at position, removed was replaced by added.
class TextUndoHistory::Change : public QUndoCommand {
 public:
  Change(TextUndoHistory& history, int position, QString removed, QString added, bool typing, bool joins_previous)
      : history_(history),
        position_(position),
        removed_(std::move(removed)),
        added_(std::move(added)),
        typing_(typing),
        joins_previous_(joins_previous) {}

  // Only keystrokes are offered to the step before them.
  int id() const override { return typing_ ? 1 : -1; }

  // QUndoStack offers a new command here only when both ids are 1, so other is always a typing
  // Change and the cast holds.
  bool mergeWith(const QUndoCommand* other) override {
    const auto& next = static_cast<const Change&>(*other);
    if (!next.joins_previous_) return false;
    // Typing goes on where it stopped; a line break starts a step of its own.
    if (!added_.isEmpty() && next.removed_.isEmpty() && !has_line_break(added_) && !has_line_break(next.added_) &&
        next.position_ == position_ + added_.size()) {
      // For example, "ab" added at 4 followed by "c" added at 6 (4 + 2) becomes one step adding
      // "abc" at 4.
      added_ += next.added_;
      return true;
    }
    // Past this point both steps must be pure removals.
    if (!added_.isEmpty() || !next.added_.isEmpty()) return false;
    // For example, "c" removed at 6 and then "b" removed at 5 (5 + 1 = 6) becomes "bc" removed at
    // 5.
    if (next.position_ + next.removed_.size() == position_) {  // Backspace
      position_ = next.position_;
      removed_.prepend(next.removed_);
      return true;
    }
    // For example, "b" removed at 5 and then "c" removed at 5 becomes "bc" removed at 5.
    if (next.position_ == position_) {  // Delete
      removed_ += next.removed_;
      return true;
    }
    return false;
  }

  void undo() override { history_.apply(position_, added_, removed_); }
  void redo() override {
    // QUndoStack::push calls redo on the new command, but the document already holds the change,
    // so that first call only clears done_.
    if (done_) {  // pushed after the change happened
      done_ = false;
      return;
    }
    history_.apply(position_, removed_, added_);
  }

 private:
  // toRawText writes each line break as U+2029, so this is how the breaks that Enter makes are
  // found.
  static bool has_line_break(const QString& text) { return text.contains(QChar::ParagraphSeparator); }

  TextUndoHistory& history_;
  int position_;
  QString removed_;
  QString added_;
  bool typing_;
  bool joins_previous_;
  bool done_ = true;
};

TextUndoHistory::TextUndoHistory(QPlainTextEdit& field, int limit) : field_(field) {
  QTextDocument& document = *field_.document();
  // With the document's own history off, this stack is the only history, and its undo limit holds.
  document.setUndoRedoEnabled(false);
  stack_.setUndoLimit(limit);
  shadow_ = document_text();
  connect(&document, &QTextDocument::contentsChange, this, [this](int position, int, int) {
    // Edits made by apply are already on the stack, and recording them would push them a second
    // time.
    if (!applying_) record(position);
  });
  // Whoever marks the text unmodified (a load, a save) makes it the state undo returns to.
  connect(&document, &QTextDocument::modificationChanged, this, [this](bool modified) {
    if (!modified) stack_.setClean();
  });
}

QString TextUndoHistory::document_text() const { return field_.document()->toRawText(); }

void TextUndoHistory::record(int position) {
  QString now = document_text();
  // Qt names where the change starts; the text on either side is compared, not trusted.
  const qsizetype shorter = std::min(shadow_.size(), now.size());
  const qsizetype prefix_limit = std::clamp<qsizetype>(position, 0, shorter);
  // Counts the leading characters shared by the old and new text, but no further than Qt's
  // position. For example, shadow "aab" becomes "aaab" at position 1: the prefix is 1 and the
  // suffix is 2, so added is "a" at 1 with nothing removed.
  const qsizetype prefix =
      std::mismatch(shadow_.cbegin(), shadow_.cbegin() + prefix_limit, now.cbegin()).first - shadow_.cbegin();
  // Limiting the suffix to what the prefix left of the shorter text keeps the two from
  // overlapping, so both lengths in the mid calls stay at zero or more.
  const qsizetype suffix_limit = shorter - prefix;
  const qsizetype suffix =
      std::mismatch(shadow_.crbegin(), shadow_.crbegin() + suffix_limit, now.crbegin()).first - shadow_.crbegin();
  QString removed = shadow_.mid(prefix, shadow_.size() - prefix - suffix);
  QString added = now.mid(prefix, now.size() - prefix - suffix);
  shadow_ = std::move(now);
  if (removed.isEmpty() && added.isEmpty()) return;  // formats only
  stack_.push(new Change(*this, static_cast<int>(prefix), std::move(removed), std::move(added), typing_, joins_previous_));
  // Later changes may join this one until an undo, a redo or a clear.
  joins_previous_ = true;
  show_modified();
}

void TextUndoHistory::apply(int position, const QString& present, const QString& replacement) {
  QTextCursor cursor(field_.document());
  cursor.setPosition(position);
  // The anchor stays at position and the cursor moves to its end, so present is selected and is
  // then replaced or removed.
  cursor.setPosition(position + static_cast<int>(present.size()), QTextCursor::KeepAnchor);
  applying_ = true;
  cursor.beginEditBlock();
  if (replacement.isEmpty())
    cursor.removeSelectedText();
  else
    cursor.insertText(replacement);  // each paragraph separator becomes a line break again
  cursor.endEditBlock();
  applying_ = false;
  // record was skipped during the edit, so the shadow is brought up to date here.
  shadow_ = document_text();
  // Setting the field's cursor puts the caret where the replaced text ends.
  field_.setTextCursor(cursor);
}

void TextUndoHistory::undo() {
  stack_.undo();
  // A keystroke after an undo must start a fresh step rather than merge into the one now on top.
  joins_previous_ = false;
  show_modified();
}

void TextUndoHistory::redo() {
  stack_.redo();
  joins_previous_ = false;
  show_modified();
}

void TextUndoHistory::clear() {
  stack_.clear();
  // The shadow must match the text kept as the new starting point, or the next record would
  // compare against stale text.
  shadow_ = document_text();
  joins_previous_ = false;
  show_modified();
}

// The mark clears only when the stack's index is back at the clean index set by the last setClean.
void TextUndoHistory::show_modified() { field_.document()->setModified(!stack_.isClean()); }

// A null history is accepted, and the guard then changes nothing.
TextUndoHistory::Typing::Typing(TextUndoHistory* history) : history_(history) {
  if (history_ != nullptr) history_->typing_ = true;
}

TextUndoHistory::Typing::~Typing() {
  if (history_ != nullptr) history_->typing_ = false;
}

}  // namespace corvasta::ui
