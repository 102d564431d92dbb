/*
 * Supplies the fixed list of encoding names the user picks from, sorted without regard to case for
 * display and prefix lookup. It turns the one pseudo-name, the DOS code page, into a concrete IBM
 * converter name. That code page comes from the language part of the LC_MESSAGES locale, looked up
 * in a table of languages, and any language missing from the table gives 437. locale_encoding_text
 * reads the current locale's character set through nl_langinfo.
 */
#include "files/encodings.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <map>

#include "config/utf8_text.h"

namespace corvasta {

const std::array<const wchar_t*, 65>& encoding_names() {
  // A function-local static built on first use and shared by every caller; the array size of 65
  // must match the count of names listed.
  static const std::array<const wchar_t*, 65> names = {
      L"UTF-8",        L"UTF-16",         L"UTF-16BE",       L"UTF-16LE",         L"UTF-7",
      L"US-ASCII",     L"ISO-8859-1",     L"iso-8859-2",     L"iso-8859-3",       L"iso-8859-4",
      L"iso-8859-5",   L"iso-8859-6",     L"iso-8859-7",     L"iso-8859-8",       L"iso-8859-9",
      L"iso-8859-13",  L"iso-8859-15",    L"Shift_JIS",      L"EUC-JP",           L"ISO-2022-JP",
      L"ISO-2022-JP-2", L"EUC-KR",        L"ISO-2022-KR",    L"ISO-2022-CN",      L"ISO-2022-CN-EXT",
      L"Big5",         L"GB2312",         L"HZ-GB-2312",     L"windows-874",      L"windows-932",
      L"windows-936",  L"windows-949",    L"windows-950",    L"windows-1250",     L"windows-1251",
      L"windows-1252", L"windows-1253",   L"windows-1254",   L"windows-1255",     L"windows-1256",
      L"windows-1257", L"windows-1258",   L"DOS (OEM)",      L"cp850",            L"cp851",
      L"cp856",        L"cp857",          L"cp858",          L"cp860",            L"cp861",
      L"cp862",        L"cp863",          L"cp864",          L"cp865",            L"cp866",
      L"CP868",        L"cp869",          L"cp922",          L"KOI8-R",           L"KSC_5601",
      L"macintosh",    L"x-mac-greek",    L"x-mac-cyrillic", L"x-mac-centraleurroman", L"x-mac-turkish",
  };
  return names;
}

int oem_code_page_for_locale(const std::string& locale_name) {
  // The language is the part before "_", "." or "@" (de_DE.UTF-8 -> de).
  const std::string language = locale_name.substr(0, locale_name.find_first_of("_.@"));
  // Keyed by the bare language code only, so pt_BR and pt_PT both give 850.
  static const std::map<std::string, int> code_pages = {
      // western Europe
      {"de", 850}, {"fr", 850}, {"es", 850}, {"it", 850}, {"pt", 850}, {"nl", 850}, {"da", 850},
      {"sv", 850}, {"nb", 850}, {"nn", 850}, {"no", 850}, {"fi", 850}, {"is", 850}, {"ca", 850},
      {"eu", 850}, {"gl", 850}, {"ga", 850}, {"af", 850}, {"id", 850}, {"ms", 850}, {"sw", 437},
      // central Europe
      {"pl", 852}, {"cs", 852}, {"sk", 852}, {"hu", 852}, {"sl", 852}, {"hr", 852}, {"ro", 852},
      {"sq", 852}, {"bs", 852},
      // Cyrillic
      {"ru", 866}, {"uk", 866}, {"be", 866}, {"bg", 866}, {"mk", 866}, {"sr", 855}, {"kk", 866},
      // others
      {"el", 737}, {"tr", 857}, {"az", 857}, {"he", 862}, {"ar", 720}, {"fa", 720}, {"ur", 720},
      {"lt", 775}, {"lv", 775}, {"et", 775}, {"vi", 1258}, {"th", 874}, {"ja", 932}, {"zh", 936},
      {"ko", 949},
  };
  const auto found = code_pages.find(language);
  // An unknown language, including an empty name, "C" or "POSIX", falls back to 437.
  return found == code_pages.end() ? 437 : found->second;
}

int oem_code_page() {
  // Passing null only reads the current LC_MESSAGES setting and leaves it unchanged; in the "C"
  // locale this gives 437.
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  return oem_code_page_for_locale(name != nullptr ? name : "");
}

std::wstring resolve_encoding_name(const std::wstring& shown_name) {
  // Example: under a de_DE.UTF-8 locale, "DOS (OEM)" becomes "IBM-850".
  if (shown_name == dos_oem_name) return L"IBM-" + std::to_wstring(oem_code_page());
  return shown_name;
}

// nl_langinfo(CODESET) names the character set of the current LC_CTYPE locale; its bytes are
// decoded as UTF-8 into wide text.
std::wstring locale_encoding_text() { return from_utf8(nl_langinfo(CODESET)); }

namespace {

std::wstring lower(std::wstring text) {
  // towlower follows the current LC_CTYPE locale, so characters outside ASCII fold as that locale
  // says.
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

std::vector<std::wstring> sorted_encoding_names() {
  std::vector<std::wstring> names(encoding_names().begin(), encoding_names().end());
  // stable_sort keeps the list order for any names that compare equal ignoring case; lower is
  // recomputed for both sides on every comparison.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::wstring& a, const std::wstring& b) { return lower(a) < lower(b); });
  return names;
}

std::wstring first_encoding_starting_with(const std::wstring& prefix) {
  const std::wstring wanted = lower(prefix);
  // The list is rebuilt and sorted on each call, so the match is the first in shown order: the
  // prefix "iso" finds "ISO-2022-CN" before "ISO-8859-1".
  for (const std::wstring& name : sorted_encoding_names()) {
    // When the prefix is longer than the name, compare takes the whole name, which cannot equal
    // the prefix, so it never matches; an empty prefix matches the first sorted name.
    if (lower(name).compare(0, wanted.size(), wanted) == 0) return name;
  }
  return {};
}

}  // namespace corvasta
