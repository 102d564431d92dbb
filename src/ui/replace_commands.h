#pragma once
// The commands of the Replace page: Replace All, Cancel, Undo, Redo, Delete Undo Files,
// the test commands and Load Test File, what the page's own enabling rules ask, and the
// check of the page's values that a command runs before it starts. They describe the run
// to the engine's RunSetup and show the problems it finds; they own no engine logic.
// Takes these commands from the frame while it lives. UI thread only; Replace All runs to
// its end inside the call, pumping events between files.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "ui/command_target.h"

namespace corvasta {
class Command;
class ReplaceCommand;
class RunSetup;
struct RunDescription;
struct RunProblem;
}

namespace corvasta::ui {

class FormReplace;

class ReplaceCommands : public QObject, public CommandTarget {
  Q_OBJECT

 public:
  // Published for the command table's rules while it lives.
  explicit ReplaceCommands(FormReplace& form);
  ~ReplaceCommands() override;

  bool can_replace_all() const;
  bool can_cancel() const;
  bool can_undo() const;
  bool can_redo() const;
  bool can_delete_undo_files() const;
  // Test Find, Test Sub-expressions and Test Replace: not busy, a search text, and text in
  // the Test pane.
  bool can_test() const;
  bool can_load_test_file() const;

  void replace_all();
  void cancel();
  void undo();
  void redo();
  void delete_undo_files();
  // Test Find; with show_subexpressions, Test Sub-expressions.
  void test_find(bool show_subexpressions);
  void test_replace();
  // Asks for a file, loads it into the Test pane in the page's encoding and brings the
  // pane to the front.
  void load_test_file();

  // Reads the controls and, while the page is in front, checks the search expression, the
  // nesting of the replacement and both filters; a problem is shown and the focus put where it is. The result is kept as
  // the form's valid flag.
  bool validate();

  // What the page's values, the options and the checked folders describe now.
  corvasta::RunDescription describe_current() const;
  // Checks the page as Replace All does and gathers its files, with the gathering shown in
  // the status bar; null when there is nothing to run (the reason has been shown).
  std::unique_ptr<corvasta::RunSetup> prepare_run();
  // Runs a Replace All as one undoable command, as F9 does, and afterwards records the
  // filter and the folder and reloads the Test page as the options say.
  void run_replace(std::unique_ptr<corvasta::ReplaceCommand> command);
  // Puts the idle text back in the status bar.
  void show_idle_status() { emit status_text(QString()); }

 signals:
  // A text for the status bar while gathering; an empty text asks for the idle text again.
  void status_text(const QString& text);
  // After a Replace All that found files, with the folder to add to the recent folders.
  void folder_used(const std::wstring& folder);

 private:
  void show_problem(const corvasta::RunProblem& problem);
  // Runs a test command; no value when it failed (the failure has been shown).
  std::optional<bool> run_test_command(std::unique_ptr<corvasta::Command> command);

  FormReplace& m_form;
};

}  // namespace corvasta::ui
