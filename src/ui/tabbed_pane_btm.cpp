/*
 * Fills the lower pane from the place factories: Log first, Test only when Log was added, then
 * Preview and History only when their factory exists and the pane already has a page. The Log and
 * Test commands are bound to indices 0 and 1 even when a page is missing, and activating a missing
 * page only takes the focus. Preview and History are bound to the index their page received.
 */
#include "ui/tabbed_pane_btm.h"

#include "app/resource_strings.h"
#include "ui/command_ids.h"
#include "ui/places.h"
#include "ui/question.h"

namespace corvasta::ui {

TabbedPaneBtm::TabbedPaneBtm(QWidget* parent) : TabbedPane(parent) {
  setObjectName(QStringLiteral("TabbedPaneBtm"));
  // The Test page is not attempted when the Log page could not be made.
  if (add_page(place_factories().log_page(tabs()), string_text(string_id::log_tab)) >= 0)
    add_page(place_factories().test_page(tabs()), string_text(string_id::test_tab));
  add_activate_command(command_id::log_tab, 0);
  add_activate_command(command_id::test_tab, 1);
  if (place_factories().preview_page && tabs()->count() > 0) {
    const int preview = add_page(place_factories().preview_page(tabs()), string_text(string_id::preview_tab));
    if (preview >= 0) add_activate_command(command_id::preview_tab, preview);
  }
  if (place_factories().history_page && tabs()->count() > 0) {
    const int history = add_page(place_factories().history_page(tabs()), string_text(string_id::history_tab));
    if (history >= 0) add_activate_command(command_id::history_tab, history);
  }
}

}  // namespace corvasta::ui
