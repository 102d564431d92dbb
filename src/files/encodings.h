#pragma once
// The encodings offered to the user and how a shown name becomes a converter name.

#include <array>
#include <string>
#include <vector>

namespace corvasta {

// The 65 names of the Encoding list, in insertion order, spelled exactly as shown.
const std::array<const wchar_t*, 65>& encoding_names();

// The one pseudo-name: the OEM code page of the user's language.
inline constexpr const wchar_t* dos_oem_name = L"DOS (OEM)";

// "IBM-%d" with the code page a DOS box would use for the user's language
// (437 for English and unknown languages, 850 for most of western Europe, ...).
int oem_code_page();
int oem_code_page_for_locale(const std::string& locale_name);

// The name handed to the converter for a name shown in the list: "DOS (OEM)" becomes
// "IBM-%d"; every other name is passed on unchanged.
std::wstring resolve_encoding_name(const std::wstring& shown_name);

// The character set of the user's locale ("UTF-8" on any UTF-8 locale): the text the
// Encoding list starts from when the settings hold none.
std::wstring locale_encoding_text();

// The first name of the list, in the list's sorted order, that begins with prefix
// (ignoring case); empty when none does.
std::wstring first_encoding_starting_with(const std::wstring& prefix);

// The list as the user sees it: sorted alphabetically, ignoring case.
std::vector<std::wstring> sorted_encoding_names();

}  // namespace corvasta
