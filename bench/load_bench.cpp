// Loads and searches a generated file in UTF-8, windows-1252 and UTF-16LE, printing the
// source throughput and the peak resident memory of the process.
//   load_bench [SIZE_MIB] [FOLDER]     (defaults: 1024 MiB, the temporary folder)
// LOAD_BENCH_ENCODING=UTF-8 runs one encoding alone.
// The memory figure is the peak of this whole process, generation included.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/program_locale.h"
#include "engine/search/search_expression.h"
#include "files/codec.h"
#include "files/text_loader.h"
#include "config/utf8_text.h"

namespace {

using namespace corvasta;

// One line of text in the encoding's bytes; every thousandth line holds a match.
std::string make_line(const std::string& encoding, long index) {
  // The text is built as UTF-8 with one non-ASCII character, so each encoding gives different
  // bytes for the same line.
  std::string text = "line " + std::to_string(index) + " caf\xc3\xa9 lorem ipsum dolor sit amet consectetur";
  // Only indexes 999, 1999, 2999 and so on get the match, one line in a thousand; generate counts
  // matches with the same test.
  if (index % 1000 == 999) text += " fooBar42";
  text += "\n";
  // Each wide character becomes one unit: two bytes, low byte first, for UTF-16LE, or one byte for
  // windows-1252.
  const std::wstring wide = from_utf8(text);
  std::string bytes;
  for (wchar_t c : wide) {
    if (encoding == "UTF-16LE") {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    } else if (encoding == "windows-1252") {
      bytes.push_back(static_cast<char>(c));  // only ASCII and é here
    }
  }
  // For UTF-8 neither branch ran, so bytes is empty and the UTF-8 text is returned as it is.
  return encoding == "UTF-8" ? text : bytes;
}

// Writes whole blocks of at least 1 MiB until size is reached, so the file can be up to a block
// larger; a size of 0 writes nothing and returns 0.
long generate(const std::filesystem::path& path, const std::string& encoding, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  std::uint64_t written = 0;
  long lines = 0, matches = 0;
  while (written < size) {
    block.clear();
    while (block.size() < (1u << 20)) {
      // Tested before lines++ so it checks the same index make_line receives.
      if (lines % 1000 == 999) ++matches;
      block += make_line(encoding, lines++);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    written += block.size();
  }
  return matches;
}

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kibibytes, so dividing by 1024 gives MiB.
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  set_program_locale();
  // strtoull returns 0 for text that is not a number, and 0 gives an empty file.
  const std::uint64_t size_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  SearchExpression expression;
  expression.Build(L"foo(\\w+)42", false, MakeSyntaxOptions(true, true, 0));

  std::printf("%-14s %10s %10s %10s %12s %10s\n", "encoding", "MiB", "load s", "search s", "MB/s source",
              "peak MiB");
  const char* only = std::getenv("LOAD_BENCH_ENCODING");  // run one encoding alone
  for (const std::string encoding : {"UTF-8", "windows-1252", "UTF-16LE"}) {
    if (only != nullptr && encoding != only) continue;
    const auto path = folder / ("corvasta-load-bench-" + encoding + ".txt");
    // Shifting by 20 turns MiB into bytes, for example 1024 << 20 = 1,073,741,824.
    const long expected = generate(path, encoding, size_mib << 20);
    // The real size is measured, since generate overshoots the request.
    const double bytes = static_cast<double>(std::filesystem::file_size(path));

    text_loader loader;
    converter::open_or_throw(loader.converter, from_utf8(encoding));
    const auto start = std::chrono::steady_clock::now();
    loader.load(from_utf8(path.string()));
    const auto loaded = std::chrono::steady_clock::now();
    long found = 0;
    boost::regex_iterator<mapfile_iterator<wchar_t>, wchar_t, Regex::traits_type> it(loader.begin(), loader.end(),
                                                                                     expression.regex());
    // A default-constructed regex_iterator is the end iterator, so this counts every match.
    for (decltype(it) end; it != end; ++it) ++found;
    const auto searched = std::chrono::steady_clock::now();
    // Removed before the next encoding is generated, so only one file is on disk at a time.
    std::filesystem::remove(path);

    const double load_s = std::chrono::duration<double>(loaded - start).count();
    const double search_s = std::chrono::duration<double>(searched - loaded).count();
    // Throughput uses decimal MB over load plus search time; the peak memory figure accumulates
    // across encodings.
    std::printf("%-14s %10.0f %10.2f %10.2f %12.0f %10ld%s\n", encoding.c_str(), bytes / (1 << 20), load_s, search_s,
                bytes / 1e6 / (load_s + search_s), peak_rss_mib(), found == expected ? "" : "  MATCH COUNT WRONG");
  }
  return 0;
}
