/*
 * Runs the Replace page's commands. Each run is described from the form's values, the option flags
 * and the checked folders. validate checks that description and puts the caret where any fault is.
 * For Replace All, prepare_run then gathers the files and run_replace hands the resulting command
 * to the undo store. Test commands go to the same store through run_test_command. Engine
 * exceptions are caught: a Replace All failure is written to the log, and a test failure is shown
 * in a box.
 */
#include "ui/replace_commands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <vector>

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "engine/undo/replace_command.h"
#include "engine/setup/run_setup.h"
#include "engine/test_pane/test_find_command.h"
#include "engine/test_pane/test_replace_command.h"
#include "engine/undo/undo_store.h"
#include "files/encodings.h"
#include "files/folder_source.h"
#include "ui/command_ids.h"
#include "ui/command_rules.h"
#include "ui/editable_combo.h"
#include "ui/file_dialog.h"
#include "ui/form_replace.h"
#include "ui/qt_text.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"
#include "ui/sub_expressions_dialog.h"

namespace corvasta::ui {
namespace {


// A position in wide characters as a position in the widget's UTF-16 text.
int qt_position(const std::wstring& text, std::ptrdiff_t position) {
  // The position is clamped into the text first, so a negative or too-large position lands at the
  // start or the end. Converting the prefix counts UTF-16 units, so where wchar_t holds 32 bits, a
  // character outside the basic plane before the position adds two to the result.
  const auto end = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(position, 0, std::ptrdiff_t(text.size())));
  return static_cast<int>(to_qt(text.substr(0, end)).size());
}

// After a refused text: the field takes the focus, with the caret where the fault is.
void put_caret_at_fault(RichTextField* field, const std::wstring& text, std::ptrdiff_t position) {
  QTextCursor caret = field->textCursor();
  caret.setPosition(qt_position(text, position));
  field->setTextCursor(caret);
  field->setFocus();
}

// "No files matched %s"; a filter that holds ';' or ',' is most likely a list written the
// way other programs want it, so a hint follows.
QString no_files_matched_text(const QString& include) {
  // The include text replaces "%s" literally; a filter such as "*.txt;*.htm" also gets the hint
  // about blanks.
  QString text = string_text(string_id::no_files_matched).replace(QLatin1String("%s"), include);
  if (include.contains(QLatin1Char(';')) || include.contains(QLatin1Char(',')))
    text += QStringLiteral("\n\nSeparate wildcards with blanks, for example \"*.txt *.htm\", not with ';' or ','.");
  return text;
}

// Only the search field is checked here; neither can_replace_all nor can_test looks at the
// replacement.
bool has_search_text(const FormReplace& form) { return !form.search_field()->document()->isEmpty(); }

bool busy() { return rules::busy(); }

// The run the form's values, the options and the checked folders describe.
RunDescription describe_run(const FormReplace& form, const FormReplace::Values& values) {
  // The replacement is taken from the form rather than from values. folders starts empty and is
  // filled from the folder source below; without a folder source the run has no folders.
  RunDescription run{.search = values.search,
                     .replacement = form.replacement_text(),
                     .modes = values.modes,
                     .option_flags = settings().flags,
                     .encoding = values.encoding,
                     .fallback_encoding = values.fallback_encoding,
                     .include_filter = values.include,
                     .exclude_filter = values.exclude,
                     .folders = {},
                     .subfolders = values.option(FormReplace::auto_subfolders)};
  if (folder_source* source = the_folder_source()) source->checked_paths(run.folders);
  return run;
}

RunDescription describe_run(const FormReplace& form) { return describe_run(form, form.values()); }

}  // namespace

// test_find and test_subexpressions share one member, which differs only in whether the
// sub-expressions dialog follows. Publishing makes this object the one that replace_commands()
// returns.
ReplaceCommands::ReplaceCommands(FormReplace& form) : m_form(form) {
  add_command(command_id::replace_all, {.run = [this] { replace_all(); }});
  add_command(command_id::cancel, {.run = [this] { cancel(); }});
  add_command(command_id::undo, {.run = [this] { undo(); }});
  add_command(command_id::redo, {.run = [this] { redo(); }});
  add_command(command_id::delete_undo_files, {.run = [this] { delete_undo_files(); }});
  add_command(command_id::test_find, {.run = [this] { test_find(false); }});
  add_command(command_id::test_subexpressions, {.run = [this] { test_find(true); }});
  add_command(command_id::test_replace, {.run = [this] { test_replace(); }});
  add_command(command_id::load_test_file, {.run = [this] { load_test_file(); }});
  publish_replace_commands(this);
}

ReplaceCommands::~ReplaceCommands() {
  // It withdraws itself only while it is still the published object, so destroying an older object
  // does not unpublish a newer one.
  if (replace_commands() == this) publish_replace_commands(nullptr);
}

// Replace All needs an idle program, search text, a non-empty include filter and at least one
// checked folder. The other checks defer to the shared rules with a default argument.
bool ReplaceCommands::can_replace_all() const {
  folder_source* folders = the_folder_source();
  return !busy() && has_search_text(m_form) && !m_form.include_combo()->currentText().isEmpty() &&
         folders != nullptr && folders->checked_count() != 0;
}
bool ReplaceCommands::can_cancel() const { return rules::can_cancel({}); }
bool ReplaceCommands::can_undo() const { return rules::can_undo({}); }
bool ReplaceCommands::can_redo() const { return rules::can_redo({}); }
bool ReplaceCommands::can_delete_undo_files() const { return rules::can_delete_undo_files({}); }
bool ReplaceCommands::can_test() const {
  TestPaneAccess* pane = test_pane();
  return !busy() && has_search_text(m_form) && pane != nullptr && pane->HasText();
}
bool ReplaceCommands::can_load_test_file() const { return rules::can_load_test_file({}); }

// Shows the problem and puts the focus (and the caret) where it is.
void ReplaceCommands::show_problem(const RunProblem& problem) {
  // The box is shown first, and the focus moves only after it closes. Without a position, the
  // caret goes to the start of the search or replacement field.
  ask(&m_form, Question{to_qt(problem.text), to_qt(problem.title)});
  switch (problem.field) {
    case RunField::search:
      put_caret_at_fault(m_form.search_field(), m_form.values().search, problem.position.value_or(0));
      break;
    case RunField::replacement:
      put_caret_at_fault(m_form.replace_field(), m_form.replacement_text(), problem.position.value_or(0));
      break;
    case RunField::include_filter:
    case RunField::exclude_filter: {
      const bool include = problem.field == RunField::include_filter;
      EditableCombo* combo = include ? m_form.include_combo() : m_form.exclude_combo();
      // Without a position, the filter combo only takes the focus and its selection is left as it
      // is.
      if (problem.position) {
        const std::wstring& text = include ? m_form.values().include : m_form.values().exclude;
        combo->lineEdit()->deselect();
        combo->lineEdit()->setCursorPosition(qt_position(text, *problem.position));
      }
      combo->setFocus();
      break;
    }
  }
}

bool ReplaceCommands::validate() {
  m_form.read_controls();
  // With another page in front the values are taken as they are; the command meets any
  // problem itself.
  bool valid = true;
  if (m_form.isVisible()) {
    if (const std::optional<RunProblem> problem = RunSetup(describe_run(m_form)).check()) {
      show_problem(*problem);
      valid = false;
    }
  }
  // set_valid receives true whenever the form is hidden, because the check is skipped then.
  m_form.set_valid(valid);
  return valid;
}

void ReplaceCommands::replace_all() {
  // An invalid form stops the command before the log is shown or any file is gathered.
  // show_idle_status runs whether or not gathering produced a run.
  if (!validate()) return;
  if (LogSink* log = log_sink()) log->ShowLog();
  if (std::unique_ptr<RunSetup> run = prepare_run()) run_replace(run->replace_command());
  show_idle_status();
}

RunDescription ReplaceCommands::describe_current() const { return describe_run(m_form, m_form.current_values()); }

// Returns null when there is no command context, when gathering is cancelled, when no file matches
// the include filter, or when gathering throws; the caller then runs nothing.
std::unique_ptr<RunSetup> ReplaceCommands::prepare_run() {
  CommandContext* context = command_context();
  if (context == nullptr) return nullptr;
  auto run = std::make_unique<RunSetup>(describe_run(m_form));
  emit status_text(string_text(string_id::gathering_files));
  try {
    switch (run->gather(*context)) {
      case RunSetup::Gathered::cancelled: return nullptr;
      case RunSetup::Gathered::none_matched:
        // The warning names the include filter, and that combo takes the focus.
        warn(&m_form, no_files_matched_text(to_qt(m_form.values().include)));
        m_form.include_combo()->setFocus();
        return nullptr;
      case RunSetup::Gathered::files: break;
    }
  } catch (const std::exception& error) {
    // A gathering exception goes only to the log as an error, never to a box.
    if (LogSink* log = log_sink()) log->Write(from_utf8(error.what()), log_error, true);
    return nullptr;
  }
  return run;
}

void ReplaceCommands::run_replace(std::unique_ptr<ReplaceCommand> command) {
  if (LogSink* log = log_sink()) log->ShowLog();
  try {
    undo_store().Run(std::move(command));
    // The texts, the include history and the used folder are recorded only after the store ran the
    // command without throwing.
    m_form.record_texts();
    m_form.include_combo()->record(to_qt(m_form.values().include), FormReplace::history_limit);
    if (folder_source* source = the_folder_source()) emit folder_used(source->current_path());
    // With the reload option set, the test pane rereads its file, which the run may have changed.
    if ((settings().flags & option_bit::reload_test_file) && test_pane() != nullptr) test_pane()->Reload();
  } catch (const std::exception& error) {
    if (LogSink* log = log_sink()) log->Write(from_utf8(error.what()), log_error, true);
  }
}

void ReplaceCommands::test_find(bool show_subexpressions) {
  if (!validate()) return;
  std::vector<std::wstring> texts;
  // before_end is the end of the selection before the search. Test Find moves the selection to the
  // match, so a match starting before that end means the search wrapped. For example, with a
  // selection of 40 to 45 and a match found at 10, the wrap message is shown.
  std::int64_t before_start = 0, before_end = 0;
  if (TestPaneAccess* pane = test_pane()) pane->GetSelection(before_start, before_end);
  const std::optional<bool> found =
      run_test_command(std::make_unique<TestFindCommand>(RunSetup(describe_run(m_form)).search_spec(), texts));
  // An empty result means the command threw; the warning has already been shown and nothing else
  // happens.
  if (!found) return;
  m_form.record_texts();
  // The search starts after the selection; a match before that end was found from the top.
  std::int64_t match_start = 0, match_end = 0;
  if (TestPaneAccess* pane = test_pane(); *found && pane != nullptr) pane->GetSelection(match_start, match_end);
  // On any other outcome the status text is cleared.
  emit status_text(*found && match_start < before_end ? QStringLiteral("Test Find passed the end of the text and "
                                                                       "went on from the start.")
                                                      : QString());
  if (!*found)
    warn(&m_form, string_text(string_id::no_match));
  else if (show_subexpressions)
    SubExpressionsDialog(texts, &m_form).exec();
}

void ReplaceCommands::test_replace() {
  if (!validate()) return;
  const std::optional<bool> found = run_test_command(std::make_unique<TestReplaceCommand>(RunSetup(describe_run(m_form)).search_spec()));
  // After an exception nothing is recorded. A run that found no match still records the texts
  // before it warns.
  if (found) m_form.record_texts();
  if (found && !*found) warn(&m_form, string_text(string_id::no_match));
}

std::optional<bool> ReplaceCommands::run_test_command(std::unique_ptr<Command> command) {
  try {
    // The optional is empty only when an exception was caught; otherwise it carries the store's
    // result.
    return undo_store().Run(std::move(command));
  } catch (const std::exception& error) {
    // A library failure while searching or formatting (an expression too complex for the
    // text, a replacement nested too deep): shown, and nothing else happens.
    const QString text = QString::fromUtf8(error.what());
    // An exception with an empty message still gets a visible text.
    warn(&m_form, text.isEmpty() ? QStringLiteral("Unknown exception") : text);
    return std::nullopt;
  }
}

void ReplaceCommands::load_test_file() {
  folder_source* folders = the_folder_source();
  // The dialog starts in the folder source's current folder, or with an empty folder when there is
  // no source.
  const QString chosen = ask_open_file_name(
      &m_form, {name_filters_from_table(resource_string(string_id::open_filter)),
                folders != nullptr ? to_qt(folders->current_path()) : QString()});
  TestPaneAccess* pane = test_pane();
  // An empty name, as from a cancelled dialog, loads nothing.
  if (chosen.isEmpty() || pane == nullptr) return;
  // The file is read with the encoding currently shown in the form's combo, as
  // resolve_encoding_name resolves it.
  const std::wstring encoding = resolve_encoding_name(from_qt(m_form.encoding_combo()->currentText()));
  pane->LoadFile(from_qt(chosen), encoding);
  pane->Activate();
}

void ReplaceCommands::cancel() {
  if (RunContext* context = run_context()) context->cancel();
}

void ReplaceCommands::undo() {
  if (!busy()) {
    UndoStore& store = undo_store();
    store.Refresh();  // a run corvasta-cli made or undid meanwhile
    // Files changed since the run are restored only when the user says so, once per Undo.
    ReplaceCommand* newest = store.undo_count() != 0 ? store.undo_list().back().get() : nullptr;
    if (newest != nullptr && newest->load_files()) {
      const std::size_t changed = newest->files_changed_since_run();
      const Question question{QStringLiteral("%1 files changed since this Replace All. Restore them anyway?").arg(changed),
                              {}, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question};
      newest->set_keep_changed_files(changed != 0 && ask(&m_form, question) != QMessageBox::Yes);
    }
    store.UndoLast();
  }
  // The test pane is reloaded even when busy and Undo was skipped.
  if (test_pane() != nullptr) test_pane()->Reload();
}

void ReplaceCommands::redo() {
  if (!busy()) {
    // Refresh runs first so that runs made or undone elsewhere are in the list before RedoLast.
    undo_store().Refresh();
    undo_store().RedoLast();
  }
  if (test_pane() != nullptr) test_pane()->Reload();
}

void ReplaceCommands::delete_undo_files() {
  const Question question{string_text(string_id::delete_undo_warning), {}, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Warning};
  // The undo files are deleted only on an explicit Yes.
  if (ask(&m_form, question) == QMessageBox::Yes) undo_store().DeleteUndoFiles();
}

}  // namespace corvasta::ui
