#include "ui/places.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QVariant>

#include "app/resource_strings.h"
#include "ui/border_pane.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/options_page.h"
#include "ui/question.h"
#include "ui/titled_pane.h"

namespace corvasta::ui {
namespace {

// A text page not built yet: the light pane with an empty read-only text control.
QWidget* placeholder_text_page(QWidget* parent, const QString& name, const QString& topic) {
  auto* page = new BorderPane(parent);
  page->setObjectName(name);
  auto* text = new QPlainTextEdit;
  text->setReadOnly(true);
  text->setAccessibleName(name);
  page->set_body(text);
  set_help_topic(page, topic);
  return page;
}

}  // namespace

PlaceFactories default_place_factories() {
  return {
      .folder_pane = [](QWidget* parent) -> Pane* { return new FolderPane(parent); },
      .replace_page = [](QWidget* parent) -> QWidget* { return new FormReplace(parent); },
      .options_page = [](QWidget* parent) -> QWidget* { return new OptionsPage(parent); },
      .log_page = [](QWidget* parent) -> QWidget* { return new LogPage(parent); },
      .test_page = [](QWidget* parent) { return placeholder_text_page(parent, QStringLiteral("Test"), QStringLiteral("UITest.htm")); },
  };
}

PlaceFactories& place_factories() {
  static PlaceFactories factories = default_place_factories();
  return factories;
}

void set_help_topic(QWidget* widget, const QString& topic) { widget->setProperty("helpTopic", topic); }

}  // namespace corvasta::ui
