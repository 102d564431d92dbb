/*
 * Turns an ICU status code into a fixed English message for conversion errors. It indexes a table
 * in which each position equals the status value, so entry 0 is success and entry 10 is the
 * unmappable-input text. Codes that are negative, such as ICU's warning codes, or that lie past
 * the table's 31 entries get a generic text instead.
 */
#include <array>

#include "files/exceptions.h"

namespace corvasta::converter {
namespace {

// Indexed by ICU status code.
constexpr std::array<const wchar_t*, 31> status_texts = {
    L"OK",
    L"Start of codes indicating failure.",
    L"The requested resource cannot be found.",
    L"Data format is not what is expected.",
    L"The requested file cannot be found.",
    L"Indicates a bug in the library code.",
    L"Unable to parse a message (message format).",
    L"Memory allocation error.",
    L"Trying to access the index that is out of bounds.",
    L"Equivalent to Java ParseException.",
    L"Character conversion: Unmappable input sequence.",
    L"Character conversion: Incomplete input sequence.",
    L"Character conversion: Illegal input sequence/combination of input units.",
    L"Conversion table file found, but corrupted.",
    L"Conversion table file not found.",
    L"A result would not fit in the supplied buffer.",
    L"Requested operation not supported in current context. (Unsupported encoding?)",
    L"an operation is requested over a resource that does not support it.",
    L"ISO-2022 illlegal escape sequence.",
    L"ISO-2022 unsupported escape sequence.",
    L"No space available for in-buffer expansion for Arabic shaping.",
    L"Currently used only while setting variable top, but can be used generally.",
    L"User tried to set variable top to a primary that is longer than two bytes.",
    L"ICU cannot construct a service from this state, as it is no longer supported.",
    L"There are too many aliases in the path to the requested resource. (Circular alias definition?)",
    L"UEnumeration out of sync with underlying collection.",
    L"Unable to convert a UChar* string to char* with the invariant converter.",
    L"Requested operation can not be completed with ICU in its current state.",
    L"Collator version is not compatible with the base version.",
    L"Collator is options only and no base is specified.",
    L"Attempt to modify read-only or constant data.",
};

}  // namespace

// Returns a pointer to a string literal that lives for the whole program, so callers may keep it
// without copying.
const wchar_t* conversion_error_text(std::int32_t status) {
  // The range check comes before the indexing; a status of 31 or -1 would otherwise read outside
  // the array, and both give the generic text.
  if (status < 0 || status >= static_cast<std::int32_t>(status_texts.size())) return L"Unexpected error";
  // The cast to size_t happens only after the check has ruled out negative values.
  return status_texts[static_cast<std::size_t>(status)];
}

}  // namespace corvasta::converter
