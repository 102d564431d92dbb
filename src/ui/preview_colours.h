#pragma once
// The Preview tab's colours for a colour scheme: its marks (red for what goes, green for
// what comes, a pale yellow behind a status no longer current), each text readable on what
// it is drawn on in a light and in a dark scheme.

#include <QColor>
#include <QPalette>

namespace corvasta::ui {

struct PreviewColours {
  QColor failure;        // a file that cannot be previewed, on the list's and the view's base
  QColor context;        // the lines around a change
  QColor greyed;         // a preview no longer current, on the base
  QColor removed_line;   // backgrounds of the line before and after the change, and of
  QColor removed_mark;   // the replaced text and the replacement within them
  QColor added_line;
  QColor added_mark;
  QColor stale_status;   // behind the status line of a preview no longer current

  static PreviewColours of(const QPalette& palette);
  // Grey text readable on background (a marked line no longer current).
  QColor greyed_on(const QColor& background) const;
};

}  // namespace corvasta::ui
