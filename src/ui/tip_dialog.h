#pragma once
// The "Tip of the Day" dialog: one tip from the TipSource on a painted panel with a light
// bulb and "Did you know ...", "&Next tip", "&Show tips on startup" and Close.
//
// Constructing it moves to the next tip (skipping the end marker, so the list wraps);
// however it is closed, the start-up suppression byte of the tip state becomes the
// opposite of the check box. Modal, user-interface thread only.

#include "app/tip_source.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace corvasta::ui {

class TipDialog : public QDialog {
  Q_OBJECT
 public:
  TipDialog(TipSource& source, TipState& state, QWidget* parent = nullptr);

  QString tip_text() const { return tip_; }
  bool show_on_startup() const;
  QPushButton* next_button() const { return next_; }
  QCheckBox* startup_check() const { return startup_; }

  void done(int result) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void next_tip();

  TipSource& source_;
  TipState& state_;
  QString tip_;
  QCheckBox* startup_;
  QPushButton* next_;
  QRect panel_;      // the painted area
  QRect bulb_;       // where the picture goes
  QRect text_area_;  // where the tip goes
};

// The start-up showing and the Tip of the Day command: the process-wide source and the
// settings' tip state.
void show_tip_of_the_day(QWidget* parent);

}  // namespace corvasta::ui
