/*
 * Holds the single table of factories the main window uses to build each of its places, starting
 * from the defaults that create the real page classes. Pages record their help topic in a widget
 * property through set_help_topic.
 */
#include "ui/places.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include "app/resource_strings.h"
#include "ui/border_pane.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/options_page.h"
#include "ui/history_page.h"
#include "ui/preview_page.h"
#include "ui/question.h"
#include "ui/test_pane.h"
#include "ui/titled_pane.h"

namespace corvasta::ui {

// The designated initialisers must follow the declaration order of the fields in PlaceFactories.
PlaceFactories default_place_factories() {
  return {
      .folder_pane = [](QWidget* parent) -> Pane* { return new FolderPane(parent); },
      .replace_page = [](QWidget* parent) -> QWidget* { return new FormReplace(parent); },
      .options_page = [](QWidget* parent) -> QWidget* { return new OptionsPage(parent); },
      .log_page = [](QWidget* parent) -> QWidget* { return new LogPage(parent); },
      .test_page = [](QWidget* parent) -> QWidget* { return new TestPane(parent); },
      .preview_page = [](QWidget* parent) -> QWidget* { return new PreviewPage(parent); },
      .history_page = [](QWidget* parent) -> QWidget* { return new HistoryPage(parent); },
  };
}

PlaceFactories& place_factories() {
  // Created from the defaults on the first call; every later call returns the same table, so a
  // field replaced there is seen by every later caller.
  static PlaceFactories factories = default_place_factories();
  return factories;
}

void set_help_topic(QWidget* widget, const QString& topic) { widget->setProperty("helpTopic", topic); }

}  // namespace corvasta::ui
