/*
 * Makes a unique folder with mkdtemp and removes it with everything in it on destruction, ignoring
 * every error there, so the destructor never throws. Also holds whole-file read and write helpers
 * and UTF-8 conversions for tests.
 */
#include "support/temp_dir.h"

#include "config/utf8_text.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace corvasta::test {
namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
  // mkdtemp replaces the six X's in place, so pattern then holds the folder's real name.
  std::string pattern = (base / "corvasta-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Owner bits are added to each folder before increment descends into it, so folders left
    // without read, write or search permission can still be walked and emptied; symlinks are
    // skipped so nothing outside the folder is changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::wstring TempDir::wide(std::string_view name) const {
  // An empty name gives the folder itself.
  std::string text = name.empty() ? path_.string() : (path_ / name).string();
  return widen(text);
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  // Copies the whole file in binary mode, without any line ending conversion.
  out << in.rdbuf();
  return out.str();
}

std::wstring widen(std::string_view utf8) { return from_utf8(utf8); }

std::string narrow(std::wstring_view wide) { return to_utf8(wide); }

}  // namespace corvasta::test
