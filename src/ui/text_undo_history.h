#pragma once
// An undo history of at most a given number of steps for a plain-text field; the oldest
// step is dropped when one more arrives. Qt's own history cannot drop its oldest steps, so
// the field's document keeps none and every change is recorded here from the document's
// change signal: where it happened, the text it removed (from a copy of the text as it was
// before) and the text it added. Consecutive typing is one step, as are consecutive
// Backspaces or Deletes; every other change (an edit block such as a paste or a Test
// Replace, Enter, a cut) is a step of its own. The document's modified mark follows undo and
// redo back to the state last marked unmodified. Owned by the field it records; user-
// interface thread only.

#include <QObject>
#include <QString>
#include <QUndoStack>

class QPlainTextEdit;

namespace corvasta::ui {

class TextUndoHistory : public QObject {
 public:
  // limit is at least 1. Switches off the document's own history.
  TextUndoHistory(QPlainTextEdit& field, int limit);

  bool can_undo() const { return stack_.canUndo(); }
  bool can_redo() const { return stack_.canRedo(); }
  void undo();
  void redo();
  // Forgets every step; the present text becomes the unmodified state.
  void clear();

  // While one exists, the field's changes are keystrokes, which join the typing before them.
  class Typing {
   public:
    explicit Typing(TextUndoHistory* history);
    ~Typing();
    Typing(const Typing&) = delete;
    Typing& operator=(const Typing&) = delete;

   private:
    TextUndoHistory* history_;
  };

 private:
  class Change;

  void record(int position);
  // Puts before in place of the text [position, position + after.size()) and the caret
  // after it, without recording the change.
  void apply(int position, const QString& after, const QString& before);
  void show_modified();
  // The document's text, one paragraph separator per line break.
  QString document_text() const;

  QPlainTextEdit& field_;
  QUndoStack stack_;
  QString shadow_;  // the text as it was after the last change
  bool applying_ = false;
  bool typing_ = false;
  bool joins_previous_ = false;  // false after an undo, a redo or a clear: the next typing starts a step
};

}  // namespace corvasta::ui
