#pragma once
// What the update check decides, apart from the network: reading the maker's update file,
// comparing its release with the running one, and which addresses may be opened. Pure
// functions, any thread.
//
// The update file is plain text whose start reads like "%u %u %u %u %s": major, minor,
// build and revision of the latest release, then the address of a page about it.

#include "config/version_info.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvasta {

inline constexpr std::size_t update_file_read_limit = 511;  // bytes of the answer that count
inline constexpr std::size_t max_update_address = 259;      // characters of the address
inline constexpr char update_file_path[] = "/download/corvastacheck.txt";

struct UpdateAnswer {
  FixedVersion latest;  // each part cut to its low 16 bits
  std::string address;
};

// The answer's first update_file_read_limit bytes read as four numbers and an address; empty
// when fewer than five items are there, or the address is longer than max_update_address or
// is not an http or https address (the answer comes from the network, and only a web page
// is ever opened from it).
std::optional<UpdateAnswer> parse_update_answer(std::string_view answer);

// Whether latest is a later release than running: the high halves compared first, then the
// low ones, as unsigned numbers.
bool is_later_release(FixedVersion latest, FixedVersion running);

// Whether address starts with "http://" or "https://" (the scheme in any case) and names
// something after it.
bool is_web_address(std::string_view address);

}  // namespace corvasta
