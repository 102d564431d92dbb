/*
 * Derives the Preview tab's colours from a palette. It starts from fixed shades chosen for a light
 * scheme and adapts them through readable_on for text and mark_on for backgrounds. The results are
 * recomputed on every call, so they follow whichever palette is passed in.
 */
#include "ui/preview_colours.h"

#include "ui/colour_contrast.h"

namespace corvasta::ui {
namespace {

// The shades chosen for a light scheme; others are derived from them.
const QColor failure_colour{0xc6, 0x28, 0x28};
const QColor context_colour{0x70, 0x70, 0x70};
const QColor greyed_colour{0x90, 0x90, 0x90};
const QColor light_removed_line{0xfd, 0xec, 0xec};
const QColor light_removed_text{0xf4, 0xa6, 0xa6};
const QColor light_added_line{0xe8, 0xf5, 0xe9};
const QColor light_added_text{0x9c, 0xd8, 0xa0};
const QColor stale_background{0xff, 0xf4, 0xc2};

}  // namespace

// Text and line colours are measured against Base, where the list and the view draw them; the
// status background is measured against Window, because the status label fills its own background.
PreviewColours PreviewColours::of(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  PreviewColours colours;
  colours.failure = readable_on(failure_colour, base);
  colours.context = readable_on(context_colour, base);
  colours.greyed = readable_on(greyed_colour, base);
  colours.removed_line = mark_on(light_removed_line, base);
  colours.removed_mark = mark_on(light_removed_text, base);
  colours.added_line = mark_on(light_added_line, base);
  colours.added_mark = mark_on(light_added_text, base);
  colours.stale_status = mark_on(stale_background, palette.color(QPalette::Window));
  return colours;
}

// Uses the base grey against any background, so grey text on a marked change line can be made
// readable on that line's colour.
QColor PreviewColours::greyed_on(const QColor& background) const { return readable_on(greyed_colour, background); }

}  // namespace corvasta::ui
