#include "ui/tabbed_pane_top.h"

#include "ui/command_ids.h"
#include "ui/places.h"

namespace corvasta::ui {

TabbedPaneTop::TabbedPaneTop(QWidget* parent) : TabbedPane(parent) {
  setObjectName(QStringLiteral("TabbedPaneTop"));
  // The Options page is not attempted when the Replace page could not be made.
  if (add_page(place_factories().replace_page(tabs()), QStringLiteral("Replace")) >= 0)
    add_page(place_factories().options_page(tabs()), QStringLiteral("Options"));
  add_activate_command(command_id::replace_tab, 0);
  add_activate_command(command_id::options_tab, 1);
}

}  // namespace corvasta::ui
