/*
 * Maps a command number to its toolbar icon by scanning icon_names. All icons come from the
 * desktop theme when it has every listed name, otherwise from the bundled resource. The theme
 * check and the resource set-up each run once, on first use.
 */
#include "ui/command_icons.h"

#include <array>

#include "ui/command_ids.h"

// The bundled icons live in a static library, so their resource is initialised by name.
static void init_icon_resource() { Q_INIT_RESOURCE(icons); }

namespace corvasta::ui {
namespace {

// One row per command that has an icon: its number, its name in the desktop icon theme, and the
// stem of its bundled file under ":/icons/".
struct IconName {
  unsigned id;
  const char* theme;
  const char* bundled;
};

constexpr std::array icon_names = {
    IconName{command_id::load_test_file, "document-open", "open"},
    IconName{command_id::save_as, "document-save-as", "save_as"},
    IconName{command_id::replace_all, "edit-find-replace", "replace_all"},
    IconName{command_id::preview, "document-print-preview", "preview"},
    IconName{command_id::cancel, "process-stop", "cancel"},
    IconName{command_id::undo, "edit-undo", "undo"},
    IconName{command_id::redo, "edit-redo", "redo"},
    IconName{command_id::increase_font, "format-font-size-more", "font_larger"},
    IconName{command_id::decrease_font, "format-font-size-less", "font_smaller"},
    IconName{command_id::fixed_pitch_font, "format-text-monospace", "fixed_pitch"},
};

// Worked out on the first call and kept for the life of the process, so a theme that changes later
// is not picked up.
bool theme_has_whole_set() {
  static const bool whole = [] {
    for (const IconName& name : icon_names)
      if (!QIcon::hasThemeIcon(QLatin1String(name.theme))) return false;
    return true;
  }();
  return whole;
}

QIcon bundled(const char* name) {
  // The comma expression runs the resource set-up exactly once, on the first bundled icon asked
  // for.
  static const bool initialised = (init_icon_resource(), true);
  (void)initialised;
  // For example, "open" becomes ":/icons/open.svg".
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

QIcon command_icon(unsigned id) {
  for (const IconName& name : icon_names) {
    if (name.id != id) continue;
    return theme_has_whole_set() ? QIcon::fromTheme(QLatin1String(name.theme)) : bundled(name.bundled);
  }
  // A command with no row, such as exit, gets the null icon.
  return {};
}

QIcon application_icon() { return bundled("corvasta"); }

QIcon option_heading_icon() { return bundled("option_heading"); }

}  // namespace corvasta::ui
