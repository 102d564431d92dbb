#pragma once
// The program's help: the HTML pages of the user's manual, shipped with the program and
// shown in a browser window of its own at "html/" + topic. One window for the process,
// made on first use; it stays until the program ends. User-interface thread only.

#include <QMainWindow>
#include <QString>

class QTextBrowser;

namespace corvasta::ui {

class HelpWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The page shown when no topic is given: the manual's contents.
  static constexpr const char* contents_topic = "index.htm";

  explicit HelpWindow(const QString& help_folder, QWidget* parent = nullptr);

  // Shows the page of a topic ("UILog.htm"); the contents when the topic is empty or names
  // no page.
  void show_topic(const QString& topic);
  QTextBrowser& browser() const { return *browser_; }

 private:
  QString help_folder_;
  QTextBrowser* browser_;
};

// The folder holding html/ with the manual's pages: beside an installed program
// (<prefix>/bin/../share/corvasta/help), at the prefix the program was built for, or in
// the source tree of a program run from its build folder. Empty when none holds them.
QString find_help_folder(const QString& application_folder);

// Opens the help window at a topic (the contents when empty). When the pages cannot be
// found, says so in a message box.
void open_help_window(const QString& topic = {});

}  // namespace corvasta::ui
