// Writes the text corpora of the Replace All benchmark (bench/replace_bench.sh).
//
//   make_corpus tree    DIR  [--seed N] [--files N] [--folders N] [--mb N]
//   make_corpus big     FILE [--seed N] [--mib N]
//   make_corpus unicode DIR  [--seed N] [--files N] [--folders N] [--mb N]
//
// tree:    20,000 files of English-like ASCII lines in about 200 folders (some nested), about
//          200 MB; 10 % of the files contain `fooBar42` one to five times.
// big:     one 1 GiB file of the same kind of text, `fooBar42` about every 1,000 lines.
// unicode: 2,000 UTF-8 files of Greek, Cyrillic and some English words, about 20 MB; 10 %
//          contain `fooBar42`, some also Greek or Cyrillic words between `foo` and `42`.
//
// The output depends only on the arguments: the generator is a fixed 64-bit mix function,
// never a standard-library distribution, whose results differ between library builds.
// Every file that matches `foo(\w+)42` also contains `fooBar42`, so the literal and the
// regular expression select the same files, whatever a tool counts as a word character.
// Files without a match hold a few near misses (`fooBar4`, `fooBar-42`, `foo Bar42`).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// splitmix64: small, fast, and the same numbers on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [0, n); the modulo bias is far below anything the benchmark can notice.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }
  bool percent(unsigned p) { return below(100) < p; }
  // Skewed towards the start of a list, as common words are in real text.
  std::size_t skewed(std::size_t n) { return below(below(n) + 1); }

 private:
  std::uint64_t state_;
};

constexpr std::string_view kEnglish[] = {
    "the", "of", "and", "to", "in", "a", "is", "that", "it", "was", "for", "on", "are", "as",
    "with", "his", "they", "at", "be", "this", "from", "have", "or", "by", "one", "had", "not",
    "but", "what", "all", "were", "when", "we", "there", "can", "an", "your", "which", "their",
    "said", "if", "do", "will", "each", "about", "how", "up", "out", "them", "then", "she",
    "many", "some", "so", "these", "would", "other", "into", "has", "more", "her", "two",
    "like", "him", "see", "time", "could", "no", "make", "than", "first", "been", "its", "who",
    "now", "people", "my", "made", "over", "did", "down", "only", "way", "find", "use", "may",
    "water", "long", "little", "very", "after", "words", "called", "just", "where", "most",
    "know", "get", "through", "back", "much", "before", "go", "good", "new", "write", "our",
    "used", "me", "man", "too", "any", "day", "same", "right", "look", "think", "also",
    "around", "another", "came", "come", "work", "three", "word", "must", "because", "does",
    "part", "even", "place", "well", "such", "here", "take", "why", "things", "help", "put",
    "years", "different", "away", "again", "off", "went", "old", "number", "great", "tell",
    "men", "say", "small", "every", "found", "still", "between", "name", "should", "home",
    "big", "give", "air", "line", "set", "own", "under", "read", "last", "never", "us", "left",
    "end", "along", "while", "might", "next", "sound", "below", "saw", "something", "thought",
    "both", "few", "those", "always", "looked", "show", "large", "often", "together", "asked",
    "house", "world", "going", "want", "school", "important", "until", "form", "keep",
    "children", "feet", "side", "without", "boy", "once", "animals", "life", "enough", "took",
    "sometimes", "four", "head", "above", "kind", "began", "almost", "live", "page", "got",
    "earth", "need", "far", "hand", "high", "year", "mother", "light", "parts", "country",
    "father", "let", "night", "following", "picture", "being", "study", "second", "eyes",
    "soon", "times", "story", "boys", "since", "white", "days", "ever", "paper", "hard",
    "near", "sentence", "better", "best", "across", "during", "today", "others", "however",
    "sure", "means", "knew", "try", "told", "young", "miles", "sun", "ways", "thing", "whole",
    "hear", "example", "heard", "several", "change", "answer", "room", "sea", "against",
    "top", "turned", "learn", "point", "city", "play", "toward", "five", "using", "himself",
    "usually", "river", "harbour", "lantern", "quietly", "meadow", "orchard", "kettle"};

constexpr std::string_view kGreek[] = {
    "και", "το", "της", "λόγος", "θάλασσα", "ουρανός", "ήλιος", "νερό", "σπίτι", "δρόμος",
    "άνθρωπος", "χρόνος", "ημέρα", "νύχτα", "βιβλίο", "γλώσσα", "πόλη", "χώρα", "φίλος",
    "καρδιά", "ψυχή", "αγάπη", "ελπίδα", "φως", "σκοτάδι", "δέντρο", "λουλούδι", "βουνό",
    "ποτάμι", "πέτρα", "καιρός", "άνεμος", "βροχή", "χιόνι", "μητέρα", "πατέρας", "παιδί",
    "σχολείο", "δουλειά", "Αθήνα", "Ελλάδα", "ΚΑΛΗΜΈΡΑ", "ευχαριστώ", "ϊόν", "ΰψος"};

constexpr std::string_view kCyrillic[] = {
    "и", "в", "не", "на", "что", "город", "дом", "человек", "время", "день", "ночь", "книга",
    "язык", "страна", "друг", "сердце", "душа", "любовь", "надежда", "свет", "тьма",
    "дерево", "цветок", "гора", "река", "камень", "погода", "ветер", "дождь", "снег", "мать",
    "отец", "ребёнок", "школа", "работа", "вода", "солнце", "небо", "море", "дорога",
    "Москва", "Київ", "їжак", "ґанок", "ПРИВЕТ", "Ёлка", "Љубљана"};

constexpr std::string_view kPunctuation[] = {" —", ",", ";", ":", " …", " «да»", "!"};

// Tokens with `fooBar42`; the later ones test where each tool's match ends.
constexpr std::string_view kMatch[] = {"fooBar42", "fooBar42",        "fooBar42",
                                       "fooBar42,", "(fooBar42)",     "get_fooBar42()",
                                       "fooBar42x42", "fooBar42fooBar42", "\"fooBar42\""};
// Tokens that only the regular expression finds; written only into files with `fooBar42`.
constexpr std::string_view kRegexOnlyAscii[] = {"foo_total_42", "fooLimit42", "fooA42."};
constexpr std::string_view kRegexOnlyUnicode[] = {"fooΣίγμα42", "fooЖук42", "fooλόγος42",
                                                  "fooЁж_42"};
// Close to both expressions but matching neither.
constexpr std::string_view kNearMiss[] = {"fooBar4", "fooBar-42", "foo Bar42", "ooBar42",
                                          "foo42", "FOO-BAR-42"};

// "d007", "f00012.txt": a prefix, a zero-padded number and a suffix.
std::string numbered(std::string_view prefix, std::size_t n, std::size_t width,
                     std::string_view suffix = {}) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return std::string(prefix) + digits + std::string(suffix);
}

template <std::size_t N>
std::string_view pick(Rng& rng, const std::string_view (&list)[N]) {
  return list[rng.below(N)];
}

enum class Language { english, mixed_unicode };

// Builds lines of words into a buffer. Each call to `line` appends one line of 40 to 100
// bytes (sometimes an empty one), optionally with one given token in a random word slot.
class TextWriter {
 public:
  TextWriter(Rng& rng, Language language) : rng_(rng), language_(language) {}

  void line(std::string& out, std::string_view token = {}) {
    if (token.empty() && rng_.percent(4)) {
      out += '\n';  // paragraph break
      return;
    }
    const std::size_t width = rng_.between(40, 100);
    const std::size_t start = out.size();
    std::size_t token_slot = token.empty() ? SIZE_MAX : rng_.below(8);
    std::size_t words = 0;
    bool sentence_start = start_of_sentence_;
    while (out.size() - start < width || token_slot != SIZE_MAX) {
      if (words > 0) out += ' ';
      if (words == token_slot || (token_slot != SIZE_MAX && out.size() - start >= width)) {
        out += token;
        token_slot = SIZE_MAX;
      } else {
        append_word(out, sentence_start);
      }
      sentence_start = false;
      ++words;
      if (rng_.percent(9)) {
        out += '.';
        sentence_start = true;
      } else if (rng_.percent(5)) {
        out += language_ == Language::english ? std::string_view(",") : pick(rng_, kPunctuation);
      }
    }
    start_of_sentence_ = sentence_start;
    out += '\n';
  }

 private:
  void append_word(std::string& out, bool capital) {
    if (rng_.percent(2)) {  // a number, never next to a word
      out += std::to_string(rng_.between(1, 2100));
      return;
    }
    std::string_view word;
    if (language_ == Language::english) {
      word = kEnglish[rng_.skewed(std::size(kEnglish))];
    } else {
      const std::size_t which = rng_.below(10);
      word = which < 4   ? kGreek[rng_.skewed(std::size(kGreek))]
             : which < 8 ? kCyrillic[rng_.skewed(std::size(kCyrillic))]
                         : kEnglish[rng_.skewed(std::size(kEnglish))];
    }
    const std::size_t at = out.size();
    out += word;
    if (capital && out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<char>(out[at] - 32);
  }

  Rng& rng_;
  Language language_;
  bool start_of_sentence_ = true;
};

void write_file(const fs::path& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path.string());
  const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
}

struct Totals {
  std::uint64_t files = 0, bytes = 0, matched_files = 0, matches = 0;
};

// One file of about `size` bytes. A matched file gets 1 to 5 `fooBar42` tokens (and,
// sometimes, one token that only the regular expression finds); an unmatched one sometimes
// gets a near miss.
std::string file_text(Rng& rng, Language language, std::size_t size, bool matched,
                      Totals& totals) {
  TextWriter writer(rng, language);
  std::vector<std::string_view> tokens;
  if (matched) {
    const std::size_t count = rng.between(1, 5);
    for (std::size_t i = 0; i < count; ++i) tokens.push_back(pick(rng, kMatch));
    totals.matches += count;
    if (rng.percent(30)) {
      tokens.push_back(language == Language::english || rng.percent(30)
                           ? pick(rng, kRegexOnlyAscii)
                           : pick(rng, kRegexOnlyUnicode));
    }
  }
  if (rng.percent(5)) tokens.push_back(pick(rng, kNearMiss));
  // Tokens go at random offsets, in order.
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < tokens.size(); ++i) offsets.push_back(rng.below(size));
  std::sort(offsets.begin(), offsets.end());

  std::string out;
  out.reserve(size + 256);
  std::size_t next = 0;
  while (out.size() < size || next < tokens.size()) {
    if (next < tokens.size() && out.size() >= offsets[next]) {
      writer.line(out, tokens[next++]);
    } else {
      writer.line(out);
    }
  }
  return out;
}

// A folder tree of `count` folders below `root` (root not counted): about a fifth of them
// at the top, the rest nested one to three levels below a random earlier folder.
std::vector<fs::path> make_folders(Rng& rng, const fs::path& root, std::size_t count) {
  std::vector<fs::path> folders;
  std::vector<std::size_t> depth;
  std::vector<std::size_t> children;
  const std::size_t top = std::max<std::size_t>(1, count / 5);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < top) {
      folders.push_back(root / numbered("d", i, 3));
      depth.push_back(1);
    } else {
      std::size_t parent;
      do parent = rng.below(folders.size());
      while (depth[parent] >= 4);
      folders.push_back(folders[parent] / numbered("s", children[parent]++, 2));
      depth.push_back(depth[parent] + 1);
    }
    children.push_back(0);
  }
  for (const auto& f : folders) fs::create_directories(f);
  return folders;
}

// Many files spread over a folder tree, `matched_percent` of them with matches.
Totals make_tree(const fs::path& root, std::uint64_t seed, Language language,
                 std::size_t files, std::size_t folder_count, std::uint64_t total_bytes) {
  Rng rng(seed);
  fs::create_directories(root);
  std::vector<fs::path> folders = make_folders(rng, root, folder_count);
  folders.push_back(root);

  // Exactly one file in ten has matches: shuffle the indices and take the first tenth.
  std::vector<std::size_t> order(files);
  for (std::size_t i = 0; i < files; ++i) order[i] = i;
  for (std::size_t i = files; i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
  std::vector<bool> matched(files, false);
  for (std::size_t i = 0; i < files / 10; ++i) matched[order[i]] = true;

  // Sizes: four in five small (1 to 12 units), one in five larger (10 to 40 units), scaled
  // so that the sum is close to total_bytes. One unit averages 1/10.2 of the mean size.
  const double mean = static_cast<double>(total_bytes) / static_cast<double>(files);
  Totals totals;
  for (std::size_t i = 0; i < files; ++i) {
    const double units = rng.percent(80) ? static_cast<double>(rng.between(100, 1200)) / 100.0
                                         : static_cast<double>(rng.between(1000, 4000)) / 100.0;
    const auto size = static_cast<std::size_t>(units * mean / 10.2);
    const fs::path& folder = folders[rng.below(folders.size())];
    const std::string text = file_text(rng, language, size, matched[i], totals);
    write_file(folder / numbered("f", i, 5, ".txt"), text);
    ++totals.files;
    totals.bytes += text.size();
    if (matched[i]) ++totals.matched_files;
  }
  return totals;
}

// One large file with a match about every 1,000 lines.
Totals make_big(const fs::path& path, std::uint64_t seed, std::uint64_t total_bytes) {
  Rng rng(seed);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path.string());
  TextWriter writer(rng, Language::english);
  Totals totals;
  totals.files = 1;
  std::string chunk;
  chunk.reserve((8u << 20) + 256);
  std::size_t lines_to_match = rng.between(500, 1500);
  while (totals.bytes < total_bytes) {
    chunk.clear();
    while (chunk.size() < (8u << 20) && totals.bytes + chunk.size() < total_bytes) {
      if (--lines_to_match == 0) {
        writer.line(chunk, pick(rng, kMatch));
        ++totals.matches;
        lines_to_match = rng.between(500, 1500);
      } else {
        writer.line(chunk, rng.below(5000) == 0 ? pick(rng, kNearMiss) : std::string_view{});
      }
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) {
      std::fclose(f);
      throw std::runtime_error("cannot write " + path.string());
    }
    totals.bytes += chunk.size();
  }
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
  totals.matched_files = totals.matches > 0 ? 1 : 0;
  return totals;
}

[[noreturn]] void usage() {
  std::fputs(
      "usage: make_corpus tree    DIR  [--seed N] [--files N] [--folders N] [--mb N]\n"
      "       make_corpus big     FILE [--seed N] [--mib N]\n"
      "       make_corpus unicode DIR  [--seed N] [--files N] [--folders N] [--mb N]\n",
      stderr);
  std::exit(2);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::string_view kind = argv[1];
  const fs::path target = argv[2];
  const bool tree = kind == "tree";
  const bool unicode = kind == "unicode";
  const bool big = kind == "big";
  if (!tree && !unicode && !big) usage();

  std::uint64_t seed = 20240601;
  std::uint64_t files = tree ? 20000 : 2000;
  std::uint64_t folders = tree ? 200 : 20;
  std::uint64_t megabytes = tree ? 200 : 20;
  std::uint64_t mebibytes = 1024;
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) usage();
    const std::uint64_t value = number(argv[++i]);
    if (option == "--seed") seed = value;
    else if (option == "--files" && !big) files = value;
    else if (option == "--folders" && !big) folders = value;
    else if (option == "--mb" && !big) megabytes = value;
    else if (option == "--mib" && big) mebibytes = value;
    else usage();
  }
  if (!big && files == 0) usage();

  try {
    const Totals totals =
        big ? make_big(target, seed, mebibytes << 20)
            : make_tree(target, seed, unicode ? Language::mixed_unicode : Language::english,
                        files, folders, megabytes * 1000000);
    std::printf("%s: %llu files, %llu bytes, %llu files with matches, %llu match tokens\n",
                target.c_str(), static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.bytes),
                static_cast<unsigned long long>(totals.matched_files),
                static_cast<unsigned long long>(totals.matches));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
