/*
 * Loads and saves the settings record through an XML configuration file, with the values grouped
 * into Placement, Options, Replace, History and Visibility sections. load_settings first resets
 * the window placement to screen-scaled defaults. It then compares the stored version with the
 * running one and reads the sections in turn. save_settings writes only while the record's loaded
 * flag is set. Both run their work inside guarded, which turns the configuration library's
 * exceptions, std::out_of_range and std::runtime_error into error_text and a false result. Binary
 * fields are stored as little-endian 32-bit words, whatever the machine's byte order.
 */
#include "config/settings_file.h"

#include "config/xml_config.h"
#include "config/xml_config_file.h"
#include "config/xml_exceptions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace corvasta {
namespace {

using xmldoc::XMLConfig;
using xmldoc::XMLNode;

// The message load_settings throws for a file whose version is older than the running one; guarded
// copies it into error_text.
constexpr const char* incompatible_file = "Ignoring incompatible configuration file";
constexpr wchar_t courier_new[] = L"Courier New";

// Bit counts passed to read_bitset and write_bitset: 28 spans option_bit's bits 0 to 27, and 7
// spans mode_bit's bits 0 to 6.
constexpr unsigned flags_bits = 28;
constexpr unsigned once_only_bits = 32;
constexpr unsigned modes_bits = 7;
constexpr unsigned control_bars_bits = 3;

// The blobs hold 32-bit integers, little-endian, whatever the machine.
template <std::size_t N>
std::array<std::uint8_t, 4 * N> pack(const std::array<std::int32_t, N>& values) {
  // Byte b of word i goes to index 4*i+b, low byte first; going through uint32_t makes the shift
  // exact for negatives, so -2 (0xFFFFFFFE) becomes FE FF FF FF.
  std::array<std::uint8_t, 4 * N> bytes{};
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t b = 0; b < 4; ++b)
      bytes[4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(values[i]) >> (8 * b));
  return bytes;
}

template <std::size_t N>
std::array<std::int32_t, N> unpack(const std::array<std::uint8_t, 4 * N>& bytes) {
  // Rebuilds each word low byte first and only then casts it to signed, so FE FF FF FF gives -2
  // again.
  std::array<std::int32_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < 4; ++b) value |= std::uint32_t{bytes[4 * i + b]} << (8 * b);
    values[i] = static_cast<std::int32_t>(value);
  }
  return values;
}

// This field order fixes the Main blob's layout, which read_placement unpacks by the same
// positions; Registers below is left, top, right, bottom.
std::array<std::int32_t, 7> to_array(const WindowPlacement& p) {
  return {p.left, p.top, p.width, p.height, p.show_state, p.folder_pane_width, p.upper_pane_height};
}

std::array<std::int32_t, 4> to_array(const ScreenRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Bytes 0 to 7 hold tip_set and offset as two words, byte 8 holds hide_at_startup, and bytes 9 to
// 11 hold the reserved bytes unchanged.
std::array<std::uint8_t, 12> pack(const TipState& tip) {
  std::array<std::uint8_t, 12> bytes{};
  const auto numbers = pack<2>({tip.tip_set, tip.offset});
  std::copy(numbers.begin(), numbers.end(), bytes.begin());
  bytes[8] = tip.hide_at_startup;
  std::copy(std::begin(tip.reserved), std::end(tip.reserved), bytes.begin() + 9);
  return bytes;
}

// The inverse of pack(TipState); the reserved bytes are carried through so that the next save
// writes them as they were read.
TipState unpack_tip(const std::array<std::uint8_t, 12> bytes) {
  std::array<std::uint8_t, 8> numbers{};
  std::copy(bytes.begin(), bytes.begin() + 8, numbers.begin());
  const auto values = unpack<2>(numbers);
  TipState tip;
  tip.tip_set = values[0];
  tip.offset = values[1];
  tip.hide_at_startup = bytes[8];
  std::copy(bytes.begin() + 9, bytes.end(), std::begin(tip.reserved));
  return tip;
}

// Scales a length given for 96 dpi: 800 at 144 dpi gives lround(800*144/96) = 1200. A zero,
// negative, NaN or infinite dpi falls back to 96, so the length is kept as given.
std::int32_t scaled(int pixels, double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) dpi = 96;
  return static_cast<std::int32_t>(std::lround(pixels * dpi / 96));
}

// Exactly one of the three line-break choices; Linefeed only, the Linux convention, when the
// word names none or several.
void repair_line_breaks(std::uint32_t& flags) {
  // Example: a word with both crlf and cr set keeps its other bits but ends with only
  // line_breaks_lf; a word with none of the three gets lf added.
  const std::uint32_t chosen = flags & option_bit::line_breaks_mask;
  if (chosen == option_bit::line_breaks_crlf || chosen == option_bit::line_breaks_lf ||
      chosen == option_bit::line_breaks_cr)
    return;
  flags = (flags & ~option_bit::line_breaks_mask) | option_bit::line_breaks_lf;
}

// A Main blob with a width or height that is not positive, or a Registers blob with left not below
// right or top not below bottom, is ignored, so the values load_settings set just before stay.
void read_placement(XMLConfig& config, AppSettings& record) {
  XMLNode* section = config.section(L"Placement", true);
  std::array<std::uint8_t, 28> main{};
  if (config.read_blob(section, L"Main", main)) {
    const auto v = unpack<7>(main);
    if (v[2] > 0 && v[3] > 0) record.main_placement = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  }
  std::array<std::uint8_t, 16> registers{};
  if (config.read_blob(section, L"Registers", registers)) {
    const auto v = unpack<4>(registers);
    if (v[0] < v[2] && v[1] < v[3]) record.registers_rect = {v[0], v[1], v[2], v[3]};
  }
}

// Without an Options section every option keeps its current value; an empty monospaced font or web
// site is replaced by its default rather than kept empty.
void read_options(XMLConfig& config, AppSettings& record) {
  XMLNode* section = config.section(L"Options", false);
  if (section == nullptr) return;
  record.flags = config.read_bitset(section, L"flags", flags_bits);
  record.once_only = config.read_bitset(section, L"OnceOnly", once_only_bits);
  record.font_scale = config.read_int(section, L"height", 100);
  record.monospaced = config.read_int(section, L"monospaced", 0) != 0;
  record.monospaced_font = config.read_string(section, L"monospacedfont", L"");
  if (record.monospaced_font.empty()) record.monospaced_font = courier_new;
  std::array<std::uint8_t, 12> tip{};
  // A TipState that read_blob rejects is zeroed before unpacking, so every tip field then starts
  // from zero.
  if (!config.read_blob(section, L"TipState", tip)) tip.fill(0);
  record.tip = unpack_tip(tip);
  record.web_site = config.read_string(section, L"website", default_web_site);
  if (record.web_site.empty()) record.web_site = default_web_site;
}

void read_replace(XMLConfig& config, AppSettings& record) {
  XMLNode* section = config.section(L"Replace", true);
  // The strings first, then the bits, then the lists: a bad value keeps what was read before it.
  record.folder = config.read_string(section, L"folder", L"");
  record.encoding = config.read_string(section, L"encoding", L"");
  // An empty stored fallback encoding is treated as missing, since the "Automatic" reading needs
  // some encoding to fall back on.
  record.fallback_encoding = config.read_string(section, L"fallbackencoding", L"windows-1252");
  if (record.fallback_encoding.empty()) record.fallback_encoding = L"windows-1252";
  record.include_filter = config.read_string(section, L"includestring", L"");
  record.exclude_filter = config.read_string(section, L"excludestring", L"");
  record.modes = config.read_bitset(section, L"modes", modes_bits);
  config.read_collection(section, L"includeMRU", record.include_history);
  config.read_collection(section, L"excludeMRU", record.exclude_history);
}

// When there is no Visibility section, control_bars keeps its current value, which by default is
// 7.
void read_history_and_visibility(XMLConfig& config, AppSettings& record) {
  config.read_collection(config.section(L"History", true), L"folder", record.recent_folders);
  if (XMLNode* section = config.section(L"Visibility", false))
    record.control_bars = config.read_bitset(section, L"ControlBars", control_bars_bits);
}

// Writes each section back; pack<7> and pack<4> give the 28- and 16-byte blobs that read_placement
// expects, and flags is written with the same 28-bit width it is read with.
void write_all(XMLConfig& config, const AppSettings& record) {
  XMLNode* placement = config.section(L"Placement", true);
  config.write_blob(placement, L"Main", pack<7>(to_array(record.main_placement)));
  config.write_blob(placement, L"Registers", pack<4>(to_array(record.registers_rect)));

  XMLNode* options = config.section(L"Options", true);
  config.write_bitset(options, L"flags", record.flags, flags_bits);
  config.write_bitset(options, L"OnceOnly", record.once_only, once_only_bits);
  config.write_int(options, L"height", record.font_scale);
  config.write_int(options, L"monospaced", record.monospaced ? 1 : 0);
  config.write_string(options, L"monospacedfont", record.monospaced_font);
  config.write_blob(options, L"TipState", pack(record.tip));
  // Written only when the user named another site, so that a new build's default reaches
  // everyone else.
  if (record.web_site != default_web_site) config.write_string(options, L"website", record.web_site);

  XMLNode* replace = config.section(L"Replace", true);
  config.write_string(replace, L"folder", record.folder);
  config.write_string(replace, L"encoding", record.encoding);
  // Written once the user chose another than the default (and kept up to date from then on),
  // so that a first run's file stays as it always was.
  if (record.fallback_encoding != L"windows-1252" ||
      config.find_value(replace, L"fallbackencoding", xmldoc::ValueType::string_value) != nullptr)
    config.write_string(replace, L"fallbackencoding", record.fallback_encoding);
  config.write_bitset(replace, L"modes", record.modes, modes_bits);
  config.write_collection(replace, L"includeMRU", record.include_history);
  config.write_string(replace, L"includestring", record.include_filter);
  config.write_collection(replace, L"excludeMRU", record.exclude_history);
  config.write_string(replace, L"excludestring", record.exclude_filter);

  config.write_collection(config.section(L"History", true), L"folder", record.recent_folders);
  config.write_bitset(config.section(L"Visibility", true), L"ControlBars", record.control_bars,
                      control_bars_bits);
}

// An exception whose what() is null or empty still leaves a message in error_text.
std::string or_unknown(const char* text) {
  return text != nullptr && text[0] != '\0' ? text : "Unknown exception";
}

// Runs one load or save; a failure sets error_text and gives false. Exceptions other than
// these pass through.
template <class Body>
bool guarded(AppSettings& record, Body&& body) {
  // Returns body's own result when it finishes; a caught exception leaves error_text set and falls
  // through to the final false.
  try {
    return body();
  } catch (const xmldoc::XMLConfigException& e) {
    record.error_text = e.message();
  } catch (const xmldoc::XMLException& e) {
    record.error_text = e.context() + "\nERROR: " + e.message();
  } catch (const std::out_of_range& e) {
    record.error_text = "Invalid data in configuration file:\n" + or_unknown(e.what());
  } catch (const std::runtime_error& e) {
    record.error_text = or_unknown(e.what());
  }
  return false;
}

bool starts_with_digit(std::wstring_view text) { return !text.empty() && text[0] >= L'0' && text[0] <= L'9'; }

// The leading decimal number; long runs of digits saturate, which keeps the order.
std::uint64_t leading_number(std::wstring_view text) {
  // Stops at the first non-digit, so L"10.2" gives 10. Once the value reaches 10^17, further
  // digits are dropped, so it never overflows 64 bits.
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    value = value < 100000000000000000u ? value * 10 + static_cast<std::uint64_t>(text[i] - L'0') : value;
  return value;
}

}  // namespace

// Left, top, width and the folder pane width scale with the horizontal dpi, the height and the
// upper pane height with the vertical; at 96 dpi the window is 800 by 720 at (10, 10).
WindowPlacement default_placement(ScreenResolution screen) {
  WindowPlacement p;
  p.left = scaled(10, screen.dpi_x);
  p.top = scaled(10, screen.dpi_x);
  p.width = scaled(800, screen.dpi_x);
  p.height = scaled(720, screen.dpi_y);
  p.show_state = 0;
  p.folder_pane_width = scaled(240, screen.dpi_x);
  p.upper_pane_height = scaled(480, screen.dpi_y);
  return p;
}

// Incompatible means that the stored version is older: stored L"9.1" against running L"10.0"
// compares 9 < 10 and gives true. If either string does not start with a digit, only the first
// characters are compared, and an empty string counts as the null character.
bool is_incompatible_version(std::wstring_view stored, std::wstring_view running) {
  // Compared as numbers, so that version 10 counts as newer than version 9.
  if (starts_with_digit(stored) && starts_with_digit(running))
    return leading_number(stored) < leading_number(running);
  const wchar_t stored_first = stored.empty() ? L'\0' : stored[0];
  const wchar_t running_first = running.empty() ? L'\0' : running[0];
  return stored_first < running_first;
}

bool load_settings(AppSettings& record, std::wstring_view file_name, ScreenResolution screen,
                   const VersionInfo& version) {
  record.loaded = false;  // set again only once this file has been read
  // Placement is reset before reading, so blobs that are missing or rejected leave screen-scaled
  // defaults rather than earlier values.
  record.main_placement = default_placement(screen);
  record.registers_rect = {};
  const bool read = guarded(record, [&] {
    XMLConfig config(std::wstring(file_name), version.product_version, version.company_name);
    config.load_file();
    XMLNode* header = XMLConfig::find_path(config.root(), L"/header");
    // A header without a version reads as the running version, which is never incompatible with
    // itself.
    const std::wstring stored = config.read_string(header, L"version", version.product_version);
    if (is_incompatible_version(stored, version.product_version)) {
      // Nothing is read from it, and it is replaced at exit.
      record.loaded = true;
      // guarded catches this as a runtime_error, so the load returns false with the message in
      // error_text while loaded stays true, and the save at exit may then write.
      throw std::runtime_error(incompatible_file);
    }
    read_placement(config, record);
    read_options(config, record);
    read_replace(config, record);
    read_history_and_visibility(config, record);
    record.loaded = true;
    return true;
  });
  // Also after a failure part way: the rest of the program relies on one choice being set.
  repair_line_breaks(record.flags);
  return read;
}

bool save_settings(AppSettings& record, std::wstring_view file_name, const VersionInfo& version) {
  // Nothing is written unless a load marked the record loaded, so a file that failed part way
  // through reading is not overwritten with a half-filled record.
  if (!record.loaded) return false;
  return guarded(record, [&] {
    XMLConfig config(std::wstring(file_name), version.product_version, version.company_name);
    config.reset();
    write_all(config, record);
    // The save's result is write_file's own; a thrown failure becomes false, with error_text set
    // by guarded.
    return config.write_file();
  });
}

// Resolves the bare file name to a full path from the company name and the configuration library's
// application name.
std::wstring settings_file_path(std::wstring_view file_name, const VersionInfo& version) {
  return xmldoc::resolve_config_path(file_name, version.company_name, XMLConfig::application_name);
}

}  // namespace corvasta
