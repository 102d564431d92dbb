#pragma once
// A look at a file's raw bytes that can prove, before anything is decoded, that the file
// holds no match: the bytes of each text the expression requires (every byte form of each
// of its characters when case is ignored) are looked for in the file. It is used only where
// that is sound: encodings in which each character has exactly one byte form and no
// character's bytes turn up inside another's (UTF-8, US-ASCII, ISO-8859-1 and the other
// single-byte tables), and only for a file whose bytes are all valid in the encoding, so
// that a file that would fail to decode still fails as it did. Everything else is left to
// the expression. Built once per command; read-only afterwards; one thread.

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/codec.h"
#include "files/regex_types.h"

namespace corvasta {

class RequiredBytes {
 public:
  // required: texts that every match holds (none: nothing is ruled out); ignore_case:
  // they are held up to the case folding of regex. Uses codec (reset afterwards) to learn
  // the encoding's single-byte table.
  RequiredBytes(const std::vector<std::wstring>& required, bool ignore_case, const Regex& regex,
                converter::codec& codec);

  bool active() const { return !needles_.empty(); }
  // True when bytes decode without error and lack the bytes of one of the required texts.
  // checked_utf8: the bytes are known to be valid UTF-8 already.
  bool rules_out(std::string_view bytes, bool checked_utf8 = false) const;

 private:
  using ByteSet = std::bitset<256>;
  enum class Validation { utf8, table };

  // The bytes of one required text.
  struct Needle {
    std::vector<ByteSet> positions;  // the bytes allowed at each position
    std::size_t pivot = 0;           // the position whose bytes are searched for first
    std::vector<unsigned char> pivot_bytes;

    void choose_pivot();
    bool found_in(std::string_view bytes) const;
  };

  void build_utf8(const std::vector<std::wstring>& required, bool ignore_case, const Regex& regex);
  void build_table(const std::vector<std::wstring>& required, bool ignore_case, const Regex& regex,
                   converter::codec& codec);
  bool valid(std::string_view bytes) const;

  Validation validation_ = Validation::table;
  ByteSet invalid_;             // bytes a single-byte table does not map
  bool invalid_ascii_ = false;  // whether one of them is below 0x80
  std::vector<Needle> needles_;
};

}  // namespace corvasta
