#pragma once
// Tip of the day: the tips compiled into the program and the walk through them.
//
// The tips resource is a list of 16-bit units: the tip set identifier, then each tip as
// UTF-16 text ended by a zero unit, then one more zero unit (an empty text) that ends the
// list. The position of the current tip is kept in the settings' tip state (identifier and
// offset from the first tip in units), so each showing continues where the last one
// stopped, across runs.
//
// User-interface thread only. tip_source() is created on first use and kept for the process.

#include "config/app_settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvasta {

inline constexpr std::uint16_t tip_set_identifier = 256;

// The compiled-in resource (identifier 256 and the ten tips).
std::u16string_view tips_resource();

class TipSource {
 public:
  // resource may be empty (no tips). Continues at the stored position when state names
  // this resource's identifier and a position inside it.
  TipSource(std::u16string_view resource, TipState& state);

  // One step: past the current tip, or to the first tip when there is no current tip or
  // it is the empty end marker. Stores the new position in the tip state. No resource:
  // nothing changes.
  void advance();

  // The current tip; empty at the end marker, before the first advance, or without tips.
  std::u16string_view current_text() const;

  bool has_tips() const { return block_.has_value(); }

 private:
  std::u16string_view resource_;
  TipState& state_;
  std::uint16_t identifier_ = 0;
  std::optional<std::size_t> block_;    // position of the first tip
  std::optional<std::size_t> current_;  // position of the current tip
};

// The process-wide source over tips_resource() and settings().tip.
TipSource& tip_source();

}  // namespace corvasta
