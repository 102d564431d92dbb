/*
 * Reads the update file into a version and a web address, and compares versions.
 * parse_update_answer cuts the text at the read limit and at the first zero byte, then scans four
 * numbers and the next whitespace-free token. It accepts the token only through is_web_address and
 * packs the four numbers two to each 32-bit half. is_later_release compares the halves in that
 * order.
 */
#include "app/update_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace corvasta {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<UpdateAnswer> parse_update_answer(std::string_view answer) {
  // The answer is read as C text: it ends at its first zero byte.
  std::string text(answer.substr(0, update_file_read_limit));
  // find returns npos when there is no zero byte, so min then keeps the whole text.
  text.resize(std::min(text.size(), text.find('\0')));

  unsigned major = 0, minor = 0, build = 0, revision = 0;
  int address_start = -1;
  // %n stores the offset where the address begins, after the whitespace that follows the fourth
  // number.
  if (std::sscanf(text.c_str(), "%u %u %u %u %n", &major, &minor, &build, &revision, &address_start) != 4 ||
      address_start < 0)
    return std::nullopt;
  const auto begin = text.begin() + address_start;
  const std::string address(begin, std::find_if(begin, text.end(), is_space));
  if (address.empty() || address.size() > max_update_address || !is_web_address(address)) return std::nullopt;

  UpdateAnswer result;
  // For example, "1 2 3 4" gives high 0x00010002 and low 0x00030004; a part above 65535 keeps only
  // its low 16 bits.
  result.latest.high = ((major & 0xFFFF) << 16) | (minor & 0xFFFF);
  result.latest.low = ((build & 0xFFFF) << 16) | (revision & 0xFFFF);
  result.address = address;
  return result;
}

bool is_later_release(FixedVersion latest, FixedVersion running) {
  if (latest.high != running.high) return latest.high > running.high;
  return latest.low > running.low;
}

bool is_web_address(std::string_view address) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(address, scheme)) return address.size() > scheme.size();
  }
  return false;
}

}  // namespace corvasta
