#pragma once
// An editable combo box whose edit field loses its selection whenever the box is resized,
// so a layout pass never leaves the whole filter text highlighted. The list is not sorted
// and typed text is never added to it by Enter: the form keeps the history itself.

#include <QComboBox>

namespace corvasta::ui {

class EditableCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit EditableCombo(QWidget* parent = nullptr);

  // The entries, in list order.
  QStringList entries() const;
  void set_entries(const QStringList& entries);
  // Puts text at the top of the list (an entry equal to it, ignoring case, moves there
  // instead; with max_entries entries or more and a new text, nothing but the text is
  // added unless the list holds exactly max_entries, when the last entry goes), selects it
  // and leaves the caret at the start.
  void record(const QString& text, int max_entries);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace corvasta::ui
