#pragma once
// What fills each place of the main window: one factory per place. A window that is not
// built yet is a plain placeholder; its developer swaps the default factory for the real
// one in places.cpp. Tests may install their own factories before the frame is created.

#include <QString>

#include <functional>

class QWidget;

namespace corvasta::ui {

class Pane;

struct PlaceFactories {
  // The left column: a navigable pane (a TitledPane titled "Folder Selector:").
  std::function<Pane*(QWidget* parent)> folder_pane;
  // The pages of the upper and lower tabbed panes. A factory may return null for a page
  // that could not be made; the page is then missing.
  std::function<QWidget*(QWidget* parent)> replace_page;
  std::function<QWidget*(QWidget* parent)> options_page;
  std::function<QWidget*(QWidget* parent)> log_page;
  std::function<QWidget*(QWidget* parent)> test_page;
  std::function<QWidget*(QWidget* parent)> preview_page;
  std::function<QWidget*(QWidget* parent)> history_page;
};

// The factories in use; starts with the defaults.
PlaceFactories& place_factories();
PlaceFactories default_place_factories();

// A page's help topic lives in its "helpTopic" property; F1 opens it.
void set_help_topic(QWidget* widget, const QString& topic);

}  // namespace corvasta::ui
