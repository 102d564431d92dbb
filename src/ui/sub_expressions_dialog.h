#pragma once
// The Sub-expressions window of Test Sub-expressions: what each sub-expression of the
// found match captured: the whole match ($0), then one row per sub-expression ($1, $2,
// ...), with every CR and LF shown as the two characters \r and \n. Modal and resizable;
// its rectangle is kept in the settings (Registers) from one opening to the next.
// User-interface thread only.

#include <QDialog>

#include <string>
#include <vector>

class QTreeWidget;

namespace corvasta::ui {

class SubExpressionsDialog : public QDialog {
  Q_OBJECT

 public:
  // texts[0] is the whole match, listed first as $0.
  SubExpressionsDialog(const std::vector<std::wstring>& texts, QWidget* parent = nullptr);

  QTreeWidget* list() const { return list_; }
  // A captured text as the list shows it.
  static QString shown_text(const std::wstring& text);

  void done(int result) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_contents_column();

  QTreeWidget* list_;
};

}  // namespace corvasta::ui
