#pragma once
// The About box: the application icon, "Corvasta Version ..." with the word size of the
// build, the legal notice and OK. Modal; made and destroyed by the About command.

#include "config/version_info.h"

#include <QDialog>

class QLabel;

namespace corvasta::ui {

// "Corvasta Version 0.1.0.0 (64-bit)"; with an empty product version the two blanks stay.
QString about_version_text(const VersionInfo& version);

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr, const VersionInfo& version = version_info());

  QString version_text() const;
  QString legal_notice() const;

 private:
  QLabel* version_label_;
  QLabel* notice_label_;
};

// Shows the About box modally.
void show_about_box(QWidget* parent);

}  // namespace corvasta::ui
