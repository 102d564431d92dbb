#pragma once
// Sets the process locale from the environment (LC_ALL, LC_CTYPE, LANG), falling back to
// C.UTF-8 when that locale is not installed or names the plain C locale, so that regular
// expressions classify and case-fold letters beyond ASCII. Call once at start-up, before
// any expression is compiled. Returns the name of the locale in effect.

#include <string>

namespace corvasta {

std::string set_program_locale();

}  // namespace corvasta
