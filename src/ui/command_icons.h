#pragma once
// Icons of the toolbar commands and of the application. The set is drawn for the program
// and bundled with it; the desktop's icon theme is used instead only when it has every icon
// of the set, so the toolbars never mix two styles and look the same without a theme.

#include <QIcon>

namespace corvasta::ui {

// The icon of a command; the null icon for a command without one.
QIcon command_icon(unsigned id);
QIcon application_icon();
// The icon beside each heading of the Options tab.
QIcon option_heading_icon();

}  // namespace corvasta::ui
