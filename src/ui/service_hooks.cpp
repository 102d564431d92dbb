/*
 * Keeps one hook table, created on first use, and calls help through it.
 */
#include "ui/service_hooks.h"

namespace corvasta::ui {

ServiceHooks& service_hooks() {
  static ServiceHooks hooks;
  return hooks;
}

void open_help(const QString& topic) {
  if (service_hooks().open_help) service_hooks().open_help(topic);
}

}  // namespace corvasta::ui
