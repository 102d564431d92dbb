#pragma once
// The rows of the Options tab in the order it shows them: each heading, check box and radio
// button with the bit of AppSettings::flags it shows, the number of its text in the string
// table, its group and its default (what Reset puts back). Radio buttons under one heading
// form one choice.

#include <array>
#include <cstdint>

namespace corvasta::ui {

enum class OptionKind { heading, check, radio };

// The groups the rows belong to; the syntax change clears every regular-expression option.
enum class OptionGroup { none, syntax, expression_options, replacement_format, files, attributes, logging, line_breaks };

struct OptionRow {
  int bit;  // -1 for a heading
  unsigned text;
  OptionKind kind;
  OptionGroup group;
  bool default_on;

  // Items are known to the tree by id, which is the bit + 1; headings have none.
  int id() const { return bit + 1; }
};

inline constexpr std::size_t option_row_count = 38;
const std::array<OptionRow, option_row_count>& option_rows();

// The option word with every item at its default.
std::uint32_t default_option_states();

}  // namespace corvasta::ui
