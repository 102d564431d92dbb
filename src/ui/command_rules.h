#pragma once
// When each command of the command table is enabled or checked: one function per command,
// read by the update pass, the context menus and the routing (a disabled command never
// runs, whatever key reaches it). Rules look at the published state (the run context,
// the undo store, the pages, the settings) and never change anything.
// User-interface thread only.

#include "ui/command_table.h"

namespace corvasta::ui {

class LogPage;
class ReplaceCommands;
class TestPane;

// A page that takes Save As while it is in front, and says whether it has anything to save.
class SaveTarget {
 public:
  virtual ~SaveTarget() = default;
  virtual bool has_text_to_save() const = 0;
};

// The pages as the rules see them; null while absent.
LogPage* log_page();
TestPane* test_page();
ReplaceCommands* replace_commands();
void publish_replace_commands(ReplaceCommands* commands);

namespace rules {

// Whether a command is running (the published command context says so).
bool busy();

bool can_load_test_file(const CommandScope&);
bool can_reload_test_file(const CommandScope&);
bool can_save_as(const CommandScope&);
bool can_delete_undo_files(const CommandScope&);
bool has_recent_folders(const CommandScope&);
bool can_replace_all(const CommandScope&);
// The Preview page holds a complete, current preview with something ticked.
bool can_replace_ticked(const CommandScope&);
bool can_cancel(const CommandScope&);
bool can_undo(const CommandScope&);
bool can_redo(const CommandScope&);
bool can_test(const CommandScope&);
bool can_clear_log(const CommandScope&);
bool shows_standard_toolbar(const CommandScope&);
bool shows_font_toolbar(const CommandScope&);
bool can_increase_font(const CommandScope&);
bool can_decrease_font(const CommandScope&);
bool uses_fixed_pitch_font(const CommandScope&);

// The Log page's own items.
bool log_names_a_file(const CommandScope&);
bool can_save_log(const CommandScope&);

// A text field's editing commands, for scope.field.
bool field_can_select_all(const CommandScope&);
bool field_can_delete_all(const CommandScope&);
bool field_can_cut(const CommandScope&);
bool field_can_copy(const CommandScope&);
bool field_can_paste(const CommandScope&);
bool field_can_paste_html(const CommandScope&);
bool field_can_clear(const CommandScope&);
bool field_can_undo(const CommandScope&);
bool field_can_redo(const CommandScope&);

}  // namespace rules
}  // namespace corvasta::ui
