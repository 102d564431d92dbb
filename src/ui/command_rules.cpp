/*
 * Each enabling or checking rule reads published state through accessors that return null while a
 * page, frame or context is absent. Every rule treats absence as "off" and returns false. busy()
 * gates the commands that start work or change files. The field rules use for_field, so a scope
 * without a field disables them.
 */
#include "ui/command_rules.h"

#include <QTextCursor>
#include <QToolBar>

#include <iterator>

#include "app/recent_folder_list.h"
#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "files/command_sinks.h"
#include "ui/command_ids.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/preview_page.h"
#include "ui/replace_commands.h"
#include "ui/rich_text_field.h"
#include "ui/test_pane.h"

namespace corvasta::ui {
namespace {

// Not owned. It holds whatever publish_replace_commands last set, and is null before the first
// call.
ReplaceCommands* the_replace_commands = nullptr;

bool writable(const RichTextField& field) { return !field.isReadOnly(); }
bool has_text(const RichTextField& field) { return !field.document()->isEmpty(); }
bool has_selection(const RichTextField& field) { return field.textCursor().hasSelection(); }

// A field rule: false without a field.
template <typename Rule>
bool for_field(const CommandScope& scope, Rule rule) {
  return scope.field != nullptr && rule(*scope.field);
}

}  // namespace

// The cast yields null both when no sink is published and when the sink is not a LogPage.
LogPage* log_page() { return dynamic_cast<LogPage*>(log_sink()); }
TestPane* test_page() { return dynamic_cast<TestPane*>(test_pane()); }
ReplaceCommands* replace_commands() { return the_replace_commands; }
void publish_replace_commands(ReplaceCommands* commands) { the_replace_commands = commands; }

namespace rules {

bool busy() {
  CommandContext* context = command_context();
  // With no context published, nothing counts as running.
  return context != nullptr && context->IsBusy();
}

bool can_load_test_file(const CommandScope&) { return !busy(); }

bool can_reload_test_file(const CommandScope&) {
  const TestPane* page = test_page();
  return page != nullptr && !page->file_path().empty();
}

bool can_save_as(const CommandScope&) {
  const MainFrame* frame = main_frame();
  // Asks the frame which object save_as would be routed to right now, the page in front. A target
  // that is not a SaveTarget, or has nothing to save, disables the command.
  const auto* target = frame ? dynamic_cast<const SaveTarget*>(frame->route_target(command_id::save_as)) : nullptr;
  return target != nullptr && target->has_text_to_save();
}

// Allowed under exactly the undo conditions: not busy, and at least one undo step stored.
bool can_delete_undo_files(const CommandScope& scope) { return can_undo(scope); }
bool has_recent_folders(const CommandScope&) { return !recent_folder_list().entries().empty(); }

bool can_replace_all(const CommandScope&) {
  const ReplaceCommands* commands = replace_commands();
  return commands != nullptr && commands->can_replace_all();
}

bool can_replace_ticked(const CommandScope&) {
  const PreviewPage* page = preview_page();
  // Nothing is ticked-replaceable while a command runs, however current the preview is.
  return !busy() && page != nullptr && page->can_replace_ticked();
}

bool can_cancel(const CommandScope&) { return busy(); }
bool can_undo(const CommandScope&) { return !busy() && undo_store().undo_count() != 0; }
bool can_redo(const CommandScope&) { return !busy() && undo_store().redo_count() != 0; }

bool can_test(const CommandScope&) {
  const ReplaceCommands* commands = replace_commands();
  return commands != nullptr && commands->can_test();
}

bool can_clear_log(const CommandScope&) {
  const LogPage* page = log_page();
  return page != nullptr && page->can_clear_log();
}

bool shows_standard_toolbar(const CommandScope&) {
  const MainFrame* frame = main_frame();
  return frame != nullptr && !frame->standard_bar()->isHidden();
}

bool shows_font_toolbar(const CommandScope&) {
  const MainFrame* frame = main_frame();
  return frame != nullptr && !frame->font_bar()->isHidden();
}

bool can_increase_font(const CommandScope&) {
  // These two rules read font_steps as ascending, with the last element as the largest scale and
  // the first as the smallest. Increase stops when the scale reaches the last step, and decrease
  // stops at the first.
  return settings().font_scale < MainFrame::font_steps[std::size(MainFrame::font_steps) - 1];
}
bool can_decrease_font(const CommandScope&) { return settings().font_scale > MainFrame::font_steps[0]; }
bool uses_fixed_pitch_font(const CommandScope&) { return settings().monospaced; }

bool log_names_a_file(const CommandScope&) {
  const LogPage* page = log_page();
  return page != nullptr && !page->candidate_path().empty();
}

bool can_save_log(const CommandScope&) {
  const LogPage* page = log_page();
  return page != nullptr && page->is_modified();
}

bool field_can_select_all(const CommandScope& scope) { return for_field(scope, has_text); }
bool field_can_delete_all(const CommandScope& scope) {
  // A read-only field never deletes, even when it holds text.
  return for_field(scope, [](const RichTextField& field) { return writable(field) && has_text(field); });
}
bool field_can_cut(const CommandScope& scope) {
  return for_field(scope, [](const RichTextField& field) { return writable(field) && has_selection(field); });
}
bool field_can_copy(const CommandScope& scope) { return for_field(scope, has_selection); }
bool field_can_paste(const CommandScope& scope) {
  return for_field(scope, [](const RichTextField& field) { return field.can_paste_clipboard(); });
}
bool field_can_paste_html(const CommandScope& scope) {
  // Needs both the field's own paste rule and HTML on the clipboard.
  return field_can_paste(scope) && RichTextField::clipboard_has_html();
}
// Delete has the same conditions as Cut: a writable field with a selection.
bool field_can_clear(const CommandScope& scope) { return field_can_cut(scope); }
bool field_can_undo(const CommandScope& scope) {
  // A read-only field's undo history is ignored; undo and redo are off there.
  return for_field(scope, [](const RichTextField& field) { return writable(field) && field.can_undo(); });
}
bool field_can_redo(const CommandScope& scope) {
  return for_field(scope, [](const RichTextField& field) { return writable(field) && field.can_redo(); });
}

}  // namespace rules
}  // namespace corvasta::ui
