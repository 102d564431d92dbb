/*
 * Checks what a default-constructed AppSettings holds, and how the shared settings() object tells
 * its SettingsObserver subclasses about a change. The observer tests only construct Recorder
 * objects and then call notify_changed. The expected call lists and observer count therefore rely
 * on each observer registering itself when built and leaving the list when destroyed.
 */
#include "config/app_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvasta {
namespace {

// Values a record holds before any load; the loaded mark starts false, which a save depends on.
TEST(AppSettings, NewRecordHasTheDefaults) {
  AppSettings record;
  EXPECT_FALSE(record.loaded);
  // Perl syntax, Perl replacement format, LF literal line breaks and nothing else.
  EXPECT_EQ(record.flags, 0x4008001u);
  EXPECT_EQ(record.modes, 0u);
  EXPECT_EQ(record.once_only, 0u);
  EXPECT_EQ(record.control_bars, 7u);
  EXPECT_EQ(record.font_scale, 100);
  EXPECT_FALSE(record.monospaced);
  EXPECT_EQ(record.monospaced_font, L"Courier New");
  // All four edges are expected to be zero; summing them keeps this to one comparison.
  EXPECT_EQ(record.registers_rect.left + record.registers_rect.top + record.registers_rect.right +
                record.registers_rect.bottom,
            0);
  EXPECT_EQ(record.tip.tip_set, 0);
  EXPECT_EQ(record.tip.offset, 0);
  EXPECT_EQ(record.tip.hide_at_startup, 0);
  EXPECT_TRUE(record.folder.empty());
  EXPECT_TRUE(record.encoding.empty());
  EXPECT_TRUE(record.include_filter.empty());
  EXPECT_TRUE(record.exclude_filter.empty());
  EXPECT_TRUE(record.include_history.empty());
  EXPECT_TRUE(record.exclude_history.empty());
  EXPECT_TRUE(record.recent_folders.empty());
  EXPECT_TRUE(record.error_text.empty());
  // Twelve bytes match the 24 hex digits of the TipState blob in the file written on first run.
  EXPECT_EQ(sizeof(TipState), 12u);
}

// Appends its name to a shared list each time it is told, so the order of calls can be compared.
struct Recorder : SettingsObserver {
  Recorder(std::vector<std::string>& calls, std::string name) : calls(calls), name(std::move(name)) {}
  void settings_changed() override { calls.push_back(name); }
  std::vector<std::string>& calls;
  std::string name;
};

TEST(AppSettings, ObserversAreToldInRegistrationOrder) {
  std::vector<std::string> calls;
  Recorder first(calls, "first");
  Recorder second(calls, "second");
  // Both recorders are alive here, and the expected list shows they are told in the order they
  // were constructed.
  settings().notify_changed();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST(AppSettings, DestroyedObserverIsNotTold) {
  std::vector<std::string> calls;
  Recorder kept(calls, "kept");
  {
    Recorder gone(calls, "gone");
  }
  settings().notify_changed();
  EXPECT_EQ(calls, (std::vector<std::string>{"kept"}));
  // Only the surviving recorder is still registered, so leaving the inner scope removed the other
  // one.
  EXPECT_EQ(settings().observers.size(), 1u);
}

// Destroys another registered observer from inside its own callback, so the list changes while a
// notification is running.
struct SelfRemoving : SettingsObserver {
  explicit SelfRemoving(std::vector<std::string>& calls) : calls(calls) {}
  void settings_changed() override {
    calls.push_back("self");
    victim.reset();  // destroys the next observer while being told
  }
  std::vector<std::string>& calls;
  std::unique_ptr<Recorder> victim;
};

TEST(AppSettings, ObserverDestroyedDuringNotificationIsNotTold) {
  std::vector<std::string> calls;
  SelfRemoving first(calls);
  first.victim = std::make_unique<Recorder>(calls, "victim");
  settings().notify_changed();
  // The victim was registered after this observer and is destroyed before its turn, so only "self"
  // is recorded.
  EXPECT_EQ(calls, (std::vector<std::string>{"self"}));
}

}  // namespace
}  // namespace corvasta
