#pragma once
// Paths valid from any folder: a relative one is taken from the process's current folder,
// asked once (the program never changes it). Paths are the engine's: wide, "/" separators.

#include <string>

namespace corvasta {

// The path itself when absolute; otherwise the current folder, "/" and the path without
// leading "./". Unchanged when the current folder cannot be learnt.
std::wstring absolute_path(const std::wstring& path);

}  // namespace corvasta
