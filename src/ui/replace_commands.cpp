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
#include "engine/filter_validation.h"
#include "engine/format_validation.h"
#include "engine/replace_command.h"
#include "engine/test_find_command.h"
#include "engine/test_replace_command.h"
#include "engine/undo_store.h"
#include "files/encodings.h"
#include "files/file_set.h"
#include "files/folder_source.h"
#include "ui/editable_combo.h"
#include "ui/file_dialog.h"
#include "ui/form_replace.h"
#include "ui/qt_text.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"
#include "ui/sub_expressions_dialog.h"

namespace corvasta::ui {
namespace {


// A position in wide characters as a position in the widget's UTF-16 text.
int qt_position(const std::wstring& text, std::ptrdiff_t position) {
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

bool has_search_text(const FormReplace& form) { return !form.search_field()->document()->isEmpty(); }

// The search as the form's values and the options describe it: pattern, replacement,
// encoding, syntax options, match and format flags, whole words.
SearchSpec make_search_spec(const FormReplace& form) {
  const FormReplace::Values& values = form.values();
  SearchSpec spec;
  spec.pattern = values.search;
  spec.replacement = form.replacement_text();
  spec.encoding = resolve_encoding_name(values.encoding);
  spec.syntax_options = MakeSyntaxOptions(values.option(FormReplace::regex), values.option(FormReplace::match_case));
  spec.match_flags =
      MakeMatchFlags(values.option(FormReplace::dot_null), values.option(FormReplace::dot_newline));
  spec.format_flags = MakeFormatFlags(values.option(FormReplace::literal_replacement), settings().flags);
  spec.whole_words = values.option(FormReplace::whole_words);
  return spec;
}

SearchSpec make_spec(const FormReplace& form, const file_set& files) {
  SearchSpec spec = make_search_spec(form);
  spec.include_filter = files.include_filter();
  spec.exclude_filter = files.exclude_filter();
  spec.search_subfolders = files.subfolders();
  return spec;
}

}  // namespace

ReplaceCommands::ReplaceCommands(FormReplace& form) : m_form(form) {}

bool ReplaceCommands::can_replace_all() const {
  folder_source* folders = the_folder_source();
  return !m_form.IsBusy() && has_search_text(m_form) && !m_form.include_combo()->currentText().isEmpty() &&
         folders != nullptr && folders->checked_count() != 0;
}
bool ReplaceCommands::can_cancel() const { return m_form.IsBusy(); }
bool ReplaceCommands::can_undo() const { return !m_form.IsBusy() && undo_store().undo_count() != 0; }
bool ReplaceCommands::can_redo() const { return !m_form.IsBusy() && undo_store().redo_count() != 0; }
bool ReplaceCommands::can_delete_undo_files() const { return can_undo(); }
bool ReplaceCommands::can_test() const {
  TestPaneAccess* pane = test_pane();
  return !m_form.IsBusy() && has_search_text(m_form) && pane != nullptr && pane->HasText();
}
bool ReplaceCommands::can_load_test_file() const { return !m_form.IsBusy(); }

bool ReplaceCommands::search_is_valid() {
  const FormReplace::Values& values = m_form.values();
  if (!values.option(FormReplace::regex) || values.search.empty()) return true;
  try {
    SearchExpression check;
    check.Build(values.search, false, MakeSyntaxOptions(true, false));
  } catch (const boost::regex_error& error) {
    ask(&m_form, Question{QString::fromStdString(error.what()), string_text(string_id::correct_regex)});
    put_caret_at_fault(m_form.search_field(), values.search, error.position());
    return false;
  }
  return true;
}

// A replacement nested deeper than the formatter can take is refused before it runs, as
// corvasta-cli refuses it.
bool ReplaceCommands::replacement_is_valid() {
  const std::wstring replacement = m_form.replacement_text();
  const MatchFlags format_flags = make_search_spec(m_form).format_flags;
  const std::optional<FormatProblem> problem = validate_format(replacement, format_flags);
  if (!problem) return true;
  ask(&m_form, Question{to_qt(problem->text), to_qt(problem->title)});
  put_caret_at_fault(m_form.replace_field(), replacement, problem->position);
  return false;
}

bool ReplaceCommands::filters_are_valid() {
  const FormReplace::Values& values = m_form.values();
  const std::pair<const std::wstring*, EditableCombo*> filters[] = {{&values.include, m_form.include_combo()},
                                                                    {&values.exclude, m_form.exclude_combo()}};
  for (const auto& [text, combo] : filters) {
    const std::optional<FilterProblem> problem = validate_filter(*text, settings().flags);
    if (!problem) continue;
    const unsigned caption =
        problem->position ? string_id::correct_wildcard_regex : string_id::invalid_wildcard_characters;
    ask(&m_form, Question{to_qt(problem->text), string_text(caption)});
    if (problem->position) {
      combo->lineEdit()->deselect();
      combo->lineEdit()->setCursorPosition(qt_position(*text, *problem->position));
    }
    combo->setFocus();
    return false;
  }
  return true;
}

bool ReplaceCommands::validate() {
  m_form.read_controls();
  // With another page in front the values are taken as they are; the command meets any
  // problem itself.
  const bool valid = !m_form.isVisible() || (search_is_valid() && replacement_is_valid() && filters_are_valid());
  m_form.set_valid(valid);
  return valid;
}

void ReplaceCommands::replace_all() {
  if (!validate()) return;
  run_replace_all();
  emit status_text(QString());
}

void ReplaceCommands::run_replace_all() {
  const FormReplace::Values& values = m_form.values();
  file_set files(m_form);
  files.leave_out(ReplaceCommand::recorded_backups());  // a backup left visible is no file to search
  if (LogSink* log = log_sink()) log->ShowLog();
  std::vector<std::wstring> folders;
  if (folder_source* source = the_folder_source()) source->checked_paths(folders);
  emit status_text(string_text(string_id::gathering_files));
  try {
    const bool subfolders = values.option(FormReplace::auto_subfolders);
    const std::size_t count = files.gather(folders, values.include, values.exclude, subfolders);
    // A cancelled gathering holds only part of the files; it is not acted on.
    if (files.cancelled()) return;
    if (count == 0) {
      warn(&m_form, string_text(string_id::no_files_matched).replace(QLatin1String("%s"), to_qt(values.include)));
      m_form.include_combo()->setFocus();
      return;
    }
    undo_store().Run(std::make_unique<ReplaceCommand>(files.paths(), make_spec(m_form, files)));
    m_form.include_combo()->record(to_qt(values.include), FormReplace::history_limit);
    if (folder_source* source = the_folder_source()) emit folder_used(source->current_path());
    if ((settings().flags & option_bit::reload_test_file) && test_pane() != nullptr) test_pane()->Reload();
  } catch (const std::exception& error) {
    if (LogSink* log = log_sink()) log->Write(from_utf8(error.what()), log_error, true);
  }
}

void ReplaceCommands::test_find(bool show_subexpressions) {
  if (!validate()) return;
  std::vector<std::wstring> texts;
  const std::optional<bool> found =
      run_test_command(std::make_unique<TestFindCommand>(make_search_spec(m_form), texts));
  if (!found) return;
  if (!*found)
    warn(&m_form, string_text(string_id::no_match));
  else if (show_subexpressions)
    SubExpressionsDialog(texts, &m_form).exec();
}

void ReplaceCommands::test_replace() {
  if (!validate()) return;
  const std::optional<bool> found = run_test_command(std::make_unique<TestReplaceCommand>(make_search_spec(m_form)));
  if (found && !*found) warn(&m_form, string_text(string_id::no_match));
}

std::optional<bool> ReplaceCommands::run_test_command(std::unique_ptr<Command> command) {
  try {
    return undo_store().Run(std::move(command));
  } catch (const std::exception& error) {
    // A library failure while searching or formatting (an expression too complex for the
    // text, a replacement nested too deep): shown, and nothing else happens.
    const QString text = QString::fromUtf8(error.what());
    warn(&m_form, text.isEmpty() ? QStringLiteral("Unknown exception") : text);
    return std::nullopt;
  }
}

void ReplaceCommands::load_test_file() {
  folder_source* folders = the_folder_source();
  const QString chosen = ask_open_file_name(
      &m_form, {name_filters_from_table(resource_string(string_id::open_filter)),
                folders != nullptr ? to_qt(folders->current_path()) : QString()});
  TestPaneAccess* pane = test_pane();
  if (chosen.isEmpty() || pane == nullptr) return;
  const std::wstring encoding = resolve_encoding_name(from_qt(m_form.encoding_combo()->currentText()));
  pane->LoadFile(from_qt(chosen), encoding);
  pane->Activate();
}

void ReplaceCommands::cancel() { m_form.cancel(); }

void ReplaceCommands::undo() {
  if (!m_form.IsBusy()) undo_store().UndoLast();
  if (test_pane() != nullptr) test_pane()->Reload();
}

void ReplaceCommands::redo() {
  if (!m_form.IsBusy()) undo_store().RedoLast();
  if (test_pane() != nullptr) test_pane()->Reload();
}

void ReplaceCommands::delete_undo_files() {
  const Question question{string_text(string_id::delete_undo_warning), {}, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Warning};
  if (ask(&m_form, question) == QMessageBox::Yes) undo_store().DeleteUndoFiles();
}

}  // namespace corvasta::ui
