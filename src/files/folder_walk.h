#pragma once
// The folders a command-line run covers: each given folder, and with recursion every folder
// below it, depth first in name order, as ticking a folder with automatic subfolder
// selection would. Hidden folders are left out unless hidden files are matched, and
// symbolic links to folders unless system files are; a folder reached twice is listed once.

#include <cstdint>
#include <string>
#include <vector>

namespace corvasta {

std::vector<std::wstring> folders_to_search(const std::vector<std::wstring>& given, bool recursive,
                                            std::uint32_t option_flags);

}  // namespace corvasta
