/*
 * Holds the one settings record as a function-local static, and the observer list that each
 * SettingsObserver joins when built and leaves when destroyed.
 */
#include "config/app_settings.h"

#include <algorithm>

namespace corvasta {

AppSettings& settings() {
  static AppSettings record;
  return record;
}

void AppSettings::notify_changed() {
  // Copy: an observer may register or unregister others while being told.
  const std::vector<SettingsObserver*> snapshot = observers;
  for (SettingsObserver* observer : snapshot) {
    // Skips an observer that an earlier callback unregistered, as it may already be gone.
    if (std::find(observers.begin(), observers.end(), observer) != observers.end())
      observer->settings_changed();
  }
}

SettingsObserver::SettingsObserver() { settings().observers.push_back(this); }

SettingsObserver::~SettingsObserver() {
  auto& list = settings().observers;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

}  // namespace corvasta
