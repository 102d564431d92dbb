/*
 * Makes a relative engine path valid from any folder by putting the process's current folder,
 * learnt once, in front of it.
 */
#include "files/absolute_path.h"

#include <stdlib.h>
#include <unistd.h>

#include <string_view>

#include "config/utf8_text.h"

namespace corvasta {
namespace {

// With a final "/"; empty when it could not be learnt.
std::wstring current_folder() {
  std::wstring folder;
  if (char* here = ::getcwd(nullptr, 0)) {
    folder = from_utf8(here);
    ::free(here);
    // Only the root folder already ends in "/", so no separator is doubled.
    if (folder.back() != L'/') folder += L'/';
  }
  return folder;
}

}  // namespace

std::wstring absolute_path(const std::wstring& path) {
  if (path.empty() || path.front() == L'/') return path;
  static const std::wstring folder = current_folder();
  if (folder.empty()) return path;
  std::wstring_view relative = path;
  while (relative.substr(0, 2) == L"./") relative.remove_prefix(2);
  // For example "././a.txt" run in "/home/me" gives "/home/me/a.txt".
  return folder + std::wstring(relative);
}

}  // namespace corvasta
