#pragma once
// A splitter that leaves the keyboard focus where it was while the user drags a bar.

#include <QSplitter>

namespace corvasta::ui {

class SplitterPane : public QSplitter {
  Q_OBJECT

 public:
  SplitterPane(Qt::Orientation orientation, QWidget* parent);

  // Size of the first widget along the splitter; the second takes the rest. Applied when
  // the splitter next lays out, so it may be set before the window is shown.
  void set_first_size(int size);
  int first_size() const;

 protected:
  QSplitterHandle* createHandle() override;
};

}  // namespace corvasta::ui
