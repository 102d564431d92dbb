#pragma once
// Writing a file's changes into a text view the way the Preview and History tabs show them:
// each change under its heading, the lines around it with their numbers, the line before
// ("-", the old text marked) and after ("+", the new text marked). UI thread only.

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include "engine/dry_run/shown_changes.h"
#include "ui/preview_colours.h"

class QTextEdit;

namespace corvasta::ui {

// A read-only view of changes: text selectable by mouse and keys, Tab moves on, long lines
// unwrapped, a fixed-pitch font (so the line numbers and the lines keep their columns).
void set_up_changes_view(QTextEdit& view, const QString& object_name, const QString& accessible_name);

class ChangeWriter {
 public:
  // Clears the view. With greyed, everything is written in grey, still readable (a view
  // that is no longer current).
  ChangeWriter(QTextEdit& view, bool greyed);
  // Moves the view to its start.
  ~ChangeWriter();
  ChangeWriter(const ChangeWriter&) = delete;
  ChangeWriter& operator=(const ChangeWriter&) = delete;

  void heading(const QString& text) { line(text, heading_); }
  void failure(const QString& text) { line(text, failure_); }
  void context(const QString& text) { line(text, context_); }
  void blank() { line(QString(), plain_); }
  // One change under its heading; an unticked one is greyed and its new text struck out.
  // Returns the view's block of its heading.
  int change(const ShownChange& change, const QString& heading_text, bool ticked = true);

 private:
  void line(const QString& text, const QTextCharFormat& format);
  void grey(QTextCharFormat& format) const;
  QTextCharFormat shade(QTextCharFormat format) const;

  QTextEdit& view_;
  QTextCursor cursor_;
  bool greyed_;
  PreviewColours marks_;
  QTextCharFormat plain_, heading_, failure_, context_;
};

}  // namespace corvasta::ui
