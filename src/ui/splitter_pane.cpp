#include "ui/splitter_pane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitterHandle>

#include <algorithm>

namespace corvasta::ui {
namespace {

class FocusKeepingHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    focus_ = QApplication::focusWidget();
    QSplitterHandle::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QSplitterHandle::mouseReleaseEvent(event);
    if (focus_) focus_->setFocus(Qt::OtherFocusReason);
    focus_ = nullptr;
  }

 private:
  QPointer<QWidget> focus_;
};

}  // namespace

SplitterPane::SplitterPane(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setChildrenCollapsible(true);
}

void SplitterPane::set_first_size(int size) {
  // The second widget stretches, so the first keeps its size as the window is resized.
  setStretchFactor(0, 0);
  setStretchFactor(1, 1);
  const bool across = orientation() == Qt::Horizontal;
  const int total = across ? width() : height();
  // A size stored in a larger window is kept within this one, leaving the second widget
  // the least it needs.
  if (count() > 1) {
    const QSize least = widget(1)->minimumSizeHint().expandedTo(widget(1)->minimumSize());
    size = std::min(size, total - handleWidth() - (across ? least.width() : least.height()));
  }
  size = std::max(0, size);
  setSizes({size, std::max(1, total - size - handleWidth())});
}

int SplitterPane::first_size() const {
  const QList<int> all = sizes();
  return all.isEmpty() ? 0 : all.front();
}

QSplitterHandle* SplitterPane::createHandle() { return new FocusKeepingHandle(orientation(), this); }

}  // namespace corvasta::ui
