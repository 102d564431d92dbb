/*
 * Holds the fixed table of Options-tab rows and derives the default option word from it. Headings
 * carry bit -1 and group none; every other row names its bit, string number, kind, group and
 * default. option_rows hands out the table as it stands, and default_option_states ORs 1 << bit
 * for each row marked on, so with bits 0 and 26 on the word is 0x04000001. The bits run from 0 to
 * 27 with no gaps, so every one fits the 32-bit word.
 */
#include "ui/option_table.h"

namespace corvasta::ui {
namespace {

using enum OptionKind;
using enum OptionGroup;

// A heading has bit -1, so its id() is 0 and it is never default_on.
constexpr OptionRow heading_row(unsigned text) { return {-1, text, heading, none, false}; }

// Only Perl/ECMAScript and the line break of Linux text are on by default: no replacement
// format is, so Reset leaves the Extended format in effect.
constexpr std::array<OptionRow, option_row_count> rows{{
    heading_row(512),
    {0, 513, radio, syntax, true},
    {1, 514, radio, syntax, false},
    {2, 515, radio, syntax, false},
    heading_row(516),
    {3, 517, check, expression_options, false},
    {4, 518, check, expression_options, false},
    heading_row(528),
    {5, 529, check, expression_options, false},
    {6, 530, check, expression_options, false},
    {7, 531, check, expression_options, false},
    heading_row(532),
    {8, 533, check, expression_options, false},
    {9, 534, check, expression_options, false},
    heading_row(535),
    {10, 536, check, expression_options, false},
    {11, 537, check, expression_options, false},
    {12, 538, check, expression_options, false},
    {13, 539, check, expression_options, false},
    {14, 540, check, expression_options, false},
    heading_row(544),
    {15, 545, radio, replacement_format, false},
    {16, 546, radio, replacement_format, false},
    {17, 547, radio, replacement_format, false},
    heading_row(548),
    {18, 549, check, files, false},
    {19, 550, check, files, false},
    {20, 551, check, files, false},
    heading_row(552),
    {21, 553, check, attributes, false},
    {22, 554, check, attributes, false},
    {23, 555, check, attributes, false},
    heading_row(560),
    {24, 561, check, logging, false},
    heading_row(562),
    {25, 563, radio, line_breaks, false},
    {26, 564, radio, line_breaks, true},
    {27, 565, radio, line_breaks, false},
}};

}  // namespace

const std::array<OptionRow, option_row_count>& option_rows() { return rows; }

std::uint32_t default_option_states() {
  std::uint32_t states = 0;
  // Only rows with default_on are shifted, and no heading has it, so bit -1 is never used as a
  // shift count.
  for (const OptionRow& row : rows)
    if (row.default_on) states |= 1u << row.bit;
  return states;
}

}  // namespace corvasta::ui
