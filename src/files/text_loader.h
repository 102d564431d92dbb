#pragma once
// Decodes one file at a time into wide text held in a read-write section, view by view,
// so memory in use does not grow with the file. The converter is opened once per command
// by the owner and reused (reset) for every file. One thread; one command at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/codec.h"
#include "files/mapfile.h"

namespace corvasta {

class text_loader {
 public:
  // Decodes the whole file at path into m_mapDst and sets decoded_length and source_size.
  // Throws mapfile_error when the file cannot be opened or mapped, conversion_error when
  // its bytes cannot be decoded, and std::logic_error "m_mapDst too small" when the text
  // does not fit in the section. Nothing of a file that failed is to be used.
  void load(const std::wstring& path);
  // load in two steps, so that a caller may look at the bytes before decoding them. Opens
  // the file (throws like load); a file of at most one view is read whole, in one read.
  void open_source(const std::wstring& path);
  // Whether open_source read the whole file (an empty file counts), and its bytes if so.
  bool source_read_whole() const;
  std::string_view source_bytes() const;
  const mapfile_platform::opened_file& source_opened() const { return source_.opened(); }
  // Decodes the file that open_source opened (throws like load) and closes it.
  void decode();
  // Closes the file that open_source opened, without decoding it.
  void close_source() { source_.close(); }

  // Reading the decoded text: positions 0 to decoded_length - 1 (the section is larger).
  mapfile_iterator<wchar_t> begin() { return {0, &m_mapDst}; }
  mapfile_iterator<wchar_t> end() { return {decoded_length, &m_mapDst}; }

  converter::codec converter;  // declared first: destroyed after the section
  wide_mapfile m_mapDst;
  std::uint64_t source_size = 0;
  std::int64_t decoded_length = 0;
  // Bytes per view of the source and of the section.
  std::uint32_t granularity = mapfile_platform::allocation_granularity;

 private:
  std::vector<wchar_t> window_;  // decoded text on its way into the section
  byte_mapfile source_;          // kept, so that its buffer serves every file
};

}  // namespace corvasta
