#pragma once
// A fresh folder under the temporary folder, removed with everything in it on destruction
// (write permission is restored first, so tests may leave read-only folders behind).

#include <filesystem>
#include <string>
#include <string_view>

namespace corvasta::test {

class TempDir {
 public:
  // A new folder in the temporary folder, or in base when given.
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The path as the engine spells it: wide, with "/" separators.
  std::wstring wide(std::string_view name = {}) const;

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace corvasta::test
