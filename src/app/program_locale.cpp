#include "app/program_locale.h"

#include <clocale>
#include <locale>
#include <stdexcept>

namespace corvasta {
namespace {

bool is_plain_c(const std::string& name) { return name == "C" || name == "POSIX"; }

bool try_locale(const char* name) {
  try {
    std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

}  // namespace

std::string set_program_locale() {
  // std::locale("") reads LC_ALL / LC_* / LANG; a name that is not installed throws.
  if (!try_locale("") || is_plain_c(std::locale().name())) {
    if (!try_locale("C.UTF-8")) try_locale("C");
  }
  // std::locale::global also sets the C library's locale when the locale has a name.
  return std::locale().name();
}

}  // namespace corvasta
