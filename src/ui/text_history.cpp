/*
 * Keeps the search and replacement texts between runs as one JSON object with a "search" and a
 * "replacement" member, each holding a "last" string and a "history" array. record keeps each list
 * newest first and capped at limit. load_text_history reads the file back into a TextHistory, and
 * save_text_history writes it whole through QSaveFile. The path comes from the undo journal's
 * state folder, so an empty path means there is nowhere to read or write.
 */
#include "ui/text_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "engine/undo/undo_journal.h"

namespace corvasta::ui {
namespace {

constexpr char file_name[] = "text-history.json";

// Takes the string entries of a JSON array in order and passes over any other entry. Once limit
// strings are kept the rest are ignored, so a file listing 20 strings yields the first 16. A value
// that is not an array yields an empty list.
QStringList list_of(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& entry : value.toArray())
    if (entry.isString() && list.size() < TextHistory::limit) list << entry.toString();
  return list;
}

}  // namespace

void TextHistory::record(QStringList& list, const QString& text) {
  if (text.isEmpty()) return;
  // Removing before prepending keeps each text once: recording "b" into ["a","b","c"] gives
  // ["b","a","c"].
  list.removeAll(text);
  list.prepend(text);
  while (list.size() > limit) list.removeLast();
}

QString text_history_path() {
  const std::string folder = UndoJournal::default_folder();
  if (folder.empty()) return {};
  return QFile::decodeName(QByteArray::fromStdString(folder)) + QLatin1Char('/') + QLatin1String(file_name);
}

TextHistory load_text_history(const QString& path) {
  QFile file(path);
  // An empty path, a missing file and a failed open all give the default TextHistory.
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  // Malformed JSON gives a null document whose object is empty, so every lookup below falls back
  // to an empty value.
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  const QJsonObject search = root.value(QStringLiteral("search")).toObject();
  const QJsonObject replacement = root.value(QStringLiteral("replacement")).toObject();
  // The order follows the struct's fields: searches, replacements, last_search, last_replacement.
  return {list_of(search.value(QStringLiteral("history"))), list_of(replacement.value(QStringLiteral("history"))),
          search.value(QStringLiteral("last")).toString(), replacement.value(QStringLiteral("last")).toString()};
}

bool save_text_history(const QString& path, const TextHistory& history) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) return false;
  const auto part = [](const QString& last, const QStringList& list) {
    return QJsonObject{{QStringLiteral("last"), last}, {QStringLiteral("history"), QJsonArray::fromStringList(list)}};
  };
  const QJsonObject root{{QStringLiteral("search"), part(history.last_search, history.searches)},
                         {QStringLiteral("replacement"), part(history.last_replacement, history.replacements)}};
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(QJsonDocument(root).toJson());
  // commit replaces the file only when every write succeeded.
  return file.commit();
}

}  // namespace corvasta::ui
