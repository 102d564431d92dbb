#pragma once
// The search texts and replacements used last, kept from one run to the next in
// "text-history.json" in the state folder beside the undo journal
// ($XDG_STATE_HOME/Orlend/Corvasta), not in the settings file. Each list holds the 16
// texts most recently run, newest first; beside them the search text and replacement of
// the last command run, which the Replace page shows again at the next start. UI thread
// only.

#include <QString>
#include <QStringList>

namespace corvasta::ui {

struct TextHistory {
  static constexpr int limit = 16;

  QStringList searches;
  QStringList replacements;
  QString last_search;
  QString last_replacement;

  // Puts the text on top of the list (moving it there when the list holds it already,
  // letter case counting), dropping the oldest beyond the limit; an empty text is not kept.
  static void record(QStringList& list, const QString& text);

  bool operator==(const TextHistory&) const = default;
};

// The file in the state folder; empty when there is no state folder (neither
// XDG_STATE_HOME nor HOME set).
QString text_history_path();

// What the file holds; empty lists and texts when it is missing or cannot be read.
TextHistory load_text_history(const QString& path);
// Writes the file whole, through a temporary file, creating the folder when missing;
// false when that fails (the previous file is then unchanged).
bool save_text_history(const QString& path, const TextHistory& history);

}  // namespace corvasta::ui
