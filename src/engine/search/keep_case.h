#pragma once
// Keep case: a replacement takes the case pattern of the text it replaces, so that one rule
// "color" to "hue" serves "color", "Color" and "COLOR" alike. Pure function; any thread.

#include <string>
#include <string_view>

namespace corvasta {

// The replacement in the case pattern of matched, told by matched's cased letters alone
// (digits, punctuation and letters without case are ignored):
//   all lower ("color")                    the replacement in lower case;
//   all upper ("COLOR")                    in upper case;
//   first upper, the rest lower ("Color")  its first letter upper (title case, so "ǆ" gives
//                                          "ǅ"), the rest lower. A single capital letter
//                                          ("C") is taken as this pattern, not as all upper:
//                                          a one-letter word in capitals is most often the
//                                          start of a sentence;
//   anything else ("cOLOR", "McDonald", no cased letter at all): the replacement as typed.
// Where matched and the replacement hold the same number of parts between "-" and "_",
// each part of the replacement takes the pattern of its own part of matched
// ("COLOR-map" with "hue-map" gives "HUE-map"); the separators stay as typed. Otherwise the
// whole of matched gives the pattern. Case is mapped with ICU's full mappings in the root
// locale, so a letter may become several ("ß" in upper case is "SS") and a final sigma
// stays final.
std::wstring keep_case(std::wstring_view matched, std::wstring_view replacement);

}  // namespace corvasta
