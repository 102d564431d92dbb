/*
 * A combo box with editable text and a most-recent-first list: record moves the text, or an entry
 * matching it case-insensitively, to the top and drops the last entry when the list is full;
 * set_entries replaces the list but keeps the typed text.
 */
#include "ui/editable_combo.h"

#include <QLineEdit>

namespace corvasta::ui {

EditableCombo::EditableCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setDuplicatesEnabled(true);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(8);
}

QStringList EditableCombo::entries() const {
  QStringList list;
  for (int index = 0; index < count(); ++index) list << itemText(index);
  return list;
}

void EditableCombo::set_entries(const QStringList& entries) {
  // Saved because clear() also empties the edit text.
  const QString text = currentText();
  clear();
  addItems(entries);
  setEditText(text);
}

void EditableCombo::record(const QString& text, int max_entries) {
  QStringList list = entries();
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const QString& entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; });
  // A matched old copy is removed instead, so the length stays the same.
  if (found != list.end())
    list.erase(found);
  else if (list.size() == max_entries)
    list.removeLast();
  list.prepend(text);
  clear();
  addItems(list);
  setCurrentIndex(0);
  lineEdit()->setCursorPosition(0);
  lineEdit()->deselect();
}

void EditableCombo::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  if (lineEdit() != nullptr) lineEdit()->deselect();
}

}  // namespace corvasta::ui
