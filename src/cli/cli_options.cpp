/*
 * Turns argv into a CliOptions that starts from the settings file's words, encoding and filters,
 * and applies each option in the order given, as the desktop program's controls would. getopt_long
 * walks the table below, and each case either edits the option word (flags), edits the mode word
 * (modes), sets a field, or picks the one Action. The first problem found stops the parse with a
 * message in ParseResult::error. After the options, the leftover words become the --show number or
 * the folders, and the combination of action, search text and folders is checked. The --help text
 * lives here as well.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "config/app_settings.h"
#include "files/encoding_detection.h"
#include "files/encodings.h"
#include "config/utf8_text.h"

namespace corvasta::cli {
namespace {

// Codes for options that have no short letter. They start at 1000, above any char value, so they
// can never clash with a short option letter in the switch.
enum LongOnly {
  opt_dot_null = 1000,
  opt_dot_newline,
  opt_syntax,
  opt_format,
  opt_filename_regex,
  opt_hidden,
  opt_system,
  opt_read_only,
  opt_quiet_unchanged,
  opt_line_breaks,
  opt_color,
  opt_no_regex,
  opt_no_words,
  opt_no_case,
  opt_no_dot_null,
  opt_no_dot_newline,
  opt_no_literal_replacement,
  opt_config,
  opt_write_config,
  opt_undo,
  opt_redo,
  opt_history,
  opt_show,
  opt_delete_undo_files,
  opt_force,
  opt_new_history,
  opt_list_encodings,
  opt_fallback_encoding,
  opt_version,
};

// getopt_long needs the all-null entry at the end. "color" and "colour" share one code. --show has
// an optional argument, so getopt attaches a value only in the form "--show=N".
const option long_options[] = {
    {"search", required_argument, nullptr, 's'},
    {"replace", required_argument, nullptr, 'r'},
    {"regex", no_argument, nullptr, 'x'},
    {"words", no_argument, nullptr, 'w'},
    {"case", no_argument, nullptr, 'c'},
    {"dot-null", no_argument, nullptr, opt_dot_null},
    {"dot-newline", no_argument, nullptr, opt_dot_newline},
    {"literal-replacement", no_argument, nullptr, 'l'},
    {"include", required_argument, nullptr, 'i'},
    {"exclude", required_argument, nullptr, 'e'},
    {"recursive", no_argument, nullptr, 'R'},
    {"encoding", required_argument, nullptr, 'E'},
    {"fallback-encoding", required_argument, nullptr, opt_fallback_encoding},
    {"syntax", required_argument, nullptr, opt_syntax},
    {"format", required_argument, nullptr, opt_format},
    {"filename-regex", no_argument, nullptr, opt_filename_regex},
    {"hidden", no_argument, nullptr, opt_hidden},
    {"system", no_argument, nullptr, opt_system},
    {"read-only", no_argument, nullptr, opt_read_only},
    {"quiet-unchanged", no_argument, nullptr, opt_quiet_unchanged},
    {"line-breaks", required_argument, nullptr, opt_line_breaks},
    {"color", required_argument, nullptr, opt_color},
    {"colour", required_argument, nullptr, opt_color},
    {"no-regex", no_argument, nullptr, opt_no_regex},
    {"no-words", no_argument, nullptr, opt_no_words},
    {"no-case", no_argument, nullptr, opt_no_case},
    {"no-dot-null", no_argument, nullptr, opt_no_dot_null},
    {"no-dot-newline", no_argument, nullptr, opt_no_dot_newline},
    {"no-literal-replacement", no_argument, nullptr, opt_no_literal_replacement},
    {"config", required_argument, nullptr, opt_config},
    {"write-config", required_argument, nullptr, opt_write_config},
    {"dry-run", no_argument, nullptr, 'n'},
    {"undo", no_argument, nullptr, opt_undo},
    {"redo", no_argument, nullptr, opt_redo},
    {"history", no_argument, nullptr, opt_history},
    {"show", optional_argument, nullptr, opt_show},
    {"delete-undo-files", no_argument, nullptr, opt_delete_undo_files},
    {"force", no_argument, nullptr, opt_force},
    {"new-history", no_argument, nullptr, opt_new_history},
    {"list-encodings", no_argument, nullptr, opt_list_encodings},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// As the Options tab does when the syntax changes: the syntax's own options are cleared,
// and either POSIX syntax gets locale collation and no Perl extensions.
void choose_syntax(std::uint32_t& flags, std::uint32_t syntax_bit) {
  // Both masks are cleared before the new syntax bit is set. So going from basic back to perl also
  // drops the collate_ranges and no_perl_extensions bits that the earlier POSIX choice added.
  flags &= ~(option_bit::syntax_mask | option_bit::syntax_options_mask);
  flags |= syntax_bit;
  if (syntax_bit != option_bit::syntax_perl) flags |= option_bit::collate_ranges | option_bit::no_perl_extensions;
}

// Replaces whatever the bits under mask were with bit. For example, flags 0b1011, mask 0b1100 and
// bit 0b0100 give 0b0011 | 0b0100 = 0b0111.
void choose(std::uint32_t& flags, std::uint32_t mask, std::uint32_t bit) { flags = (flags & ~mask) | bit; }

// A run's number as --history shows it: digits only, from 1.
bool read_run_number(const std::string& text, std::size_t& number) {
  const char* end = text.data() + text.size();
  std::size_t value = 0;
  // from_chars takes no sign, space or '+', and reports a value too large for size_t as
  // result_out_of_range. Leading zeros are accepted, so "03" reads as 3.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Rejects "", "2x" (stop falls short of end), overflow and "0". On failure, number is left as it
  // was.
  if (text.empty() || error != std::errc() || stop != end || value == 0) return false;
  number = value;
  return true;
}

// An exact, case-sensitive match against the list's names. The automatic choice is not in that
// list; the -E case checks it separately.
bool is_offered_encoding(const std::wstring& name) {
  const auto& names = encoding_names();
  return std::any_of(names.begin(), names.end(), [&](const wchar_t* offered) { return name == offered; });
}

}  // namespace

// The --help text. help2man writes the man page from it, so it keeps GNU's shape: "Usage:"
// and "  or:" lines, headings ending in ":", and each option on a line of its own with two
// blanks before its description.
const char* usage_text() {
  return "Usage: corvasta-cli [OPTIONS] FOLDER...\n"
         "  or:  corvasta-cli --undo [--force] | --redo | --delete-undo-files\n"
         "  or:  corvasta-cli --history | --show [N]\n"
         "Runs one Replace All over the files of each FOLDER that pass the filters.\n"
         "\n"
         "Options:\n"
         "  -s, --search TEXT          the search text (required, taken as typed)\n"
         "  -r, --replace TEXT         the replacement text (default empty)\n"
         "  -x, --regex                the search text is a regular expression\n"
         "  -w, --words                match whole words\n"
         "  -c, --case                 match case\n"
         "      --dot-null             \".\" matches null characters\n"
         "      --dot-newline          \".\" matches end of line characters\n"
         "  -l, --literal-replacement  the replacement is literal text\n"
         "  -i, --include WILDCARDS    include filter (default *)\n"
         "  -e, --exclude WILDCARDS    exclude filter (default empty)\n"
         "  -R, --recursive            every folder below each FOLDER too\n"
         "  -E, --encoding NAME        the files' encoding: a name of the list, \"DOS (OEM)\", or\n"
         "                             auto: each file's own (a byte-order mark, UTF-8,\n"
         "                             UTF-16 by its NUL bytes, else the fallback); binary\n"
         "                             files are left alone\n"
         "      --fallback-encoding NAME  with -E auto, what a file that is none of those is\n"
         "                             read in (default windows-1252)\n"
         "      --list-encodings       list the encoding names, one a line, then stop\n"
         "      --syntax perl|extended|basic    regular-expression syntax\n"
         "      --format perl|extended|simple   replacement format syntax (default perl)\n"
         "      --filename-regex       the filters are regular expressions\n"
         "      --hidden               match hidden files and folders (a folder's .hidden,\n"
         "                             the list of its hidden names, is never matched)\n"
         "      --system               match system files (symbolic links) and folders\n"
         "      --read-only            match read-only files\n"
         "      --quiet-unchanged      do not log files that have not been modified\n"
         "      --line-breaks lf|crlf|cr   literal line break characters\n"
         "      --color auto|always|never  colour the report (default auto)\n"
         "      --no-regex             clear -x where the settings file sets it\n"
         "      --no-words             clear -w where the settings file sets it\n"
         "      --no-case              clear -c where the settings file sets it\n"
         "      --no-dot-null          clear --dot-null where the settings file sets it\n"
         "      --no-dot-newline       clear --dot-newline where the settings file sets it\n"
         "      --no-literal-replacement  clear -l where the settings file sets it\n"
         "      --config FILE          read the settings from FILE instead of config2.xml\n"
         "      --write-config FILE    write the settings in effect to FILE, then stop\n"
         "  -n, --dry-run              write nothing: show each file that would change as a\n"
         "                             unified diff of its text in UTF-8, then the totals;\n"
         "                             (for UTF-8 files, `patch -p0` run in this folder\n"
         "                             applies it); Ctrl+C stops it as it stops a run; exit\n"
         "                             status 0 when something would change, else 1\n"
         "  -h, --help                 display this help and exit\n"
         "      --version              output version information and exit\n"
         "\n"
         "The option word, the boxes, the encoding and the filters start from the desktop\n"
         "program's settings file; the options above override them for this run only.\n"
         "\n"
         "Undo:\n"
         "      --undo                 undo the newest run not yet undone; a file changed\n"
         "                             since that run is left as it is, with its backup\n"
         "      --force                with --undo: restore changed files too, discarding\n"
         "                             the changes\n"
         "      --redo                 run the newest undone run again, with new backups\n"
         "      --history              list the recorded runs, numbered from 1, the newest;\n"
         "                             \"backups kept\" counts the backups still on disk as\n"
         "                             the run made them\n"
         "      --show [N]             show what run N of --history changed (default 1, the\n"
         "                             newest) as a unified diff in the form of --dry-run:\n"
         "                             each file's backup against the file as it is now; a\n"
         "                             file edited since the run gets a note, and its diff\n"
         "                             holds those edits too; a file whose backup was\n"
         "                             deleted or changed gets a note instead; files an\n"
         "                             undo put back are left out; changes nothing\n"
         "      --delete-undo-files    delete every backup and forget every run\n"
         "      --new-history          with a Replace All, when the undo journal is damaged:\n"
         "                             keep it aside (renamed) and begin a new history\n"
         "\n"
         "Each Replace All that changed files is recorded in the undo journal in\n"
         "$XDG_STATE_HOME/Orlend/Corvasta/ (default ~/.local/state/...), shared with the\n"
         "window; ten runs are kept, and an eleventh that changes a file deletes the\n"
         "backups of the oldest. A Replace All that the journal cannot keep (it cannot\n"
         "be read) changes nothing and exits 2.\n"
         "\n"
         "Expressions (Boost.Regex) differ from Perl in a few ways: ignoring case compares\n"
         "one character at a time, so 'Σ' finds 'σ' but not 'ς', 'ſ' and 'µ' find only\n"
         "themselves, and 'İ' finds 'i'; some lazy bounded repeats choose another match\n"
         "('a{0,2}?.-' on 'aaa0-' finds 'a0-', Perl 'aa0-'); '\\B' never matches at the very\n"
         "start or end of a file. A very ambiguous expression such as '(.*)*x' stops with a\n"
         "complexity error for that file after some seconds, and the run goes on; large\n"
         "bounded repeats such as 'a{65535}' are slow (half a minute or more per MB), and\n"
         "an alternative that can run to the end of the file, such as '\\n|[^x]*y', takes\n"
         "time growing with the square of the file's size (nearly an hour per MB).\n"
         "Ctrl+C stops the run at the next match or the next megabyte of text searched,\n"
         "leaving the file in progress as it was; a search that finds nothing in a\n"
         "smaller file runs to that file's end (seconds at most) before it stops.\n"
         "\n"
         "Exit status:\n"
         " 0  a file was replaced (or restored, or the command was done)\n"
         " 1  nothing changed, or there is nothing to undo or redo\n"
         " 2  a usage error, an invalid expression or filter, an undo journal that cannot\n"
         "    be read or written, a run whose record is damaged, or a file that failed,\n"
         "    was not restored or (--show) cannot be read\n";
}

namespace {

// A file name given on the command line names a file from the current folder (a bare name
// would otherwise be looked up in the settings folder).
std::string as_path(const std::string& name) { return name.find('/') == std::string::npos ? "./" + name : name; }

}  // namespace


namespace {

// Sets or clears one bit of the mode word. Every --no-* option calls it with false.
void set_mode(std::uint32_t& modes, std::uint32_t bit, bool on) { modes = on ? (modes | bit) : (modes & ~bit); }

}  // namespace

// Each call starts from a fresh ParseResult, so nothing from an earlier parse carries over except
// getopt's globals, which are reset below.
ParseResult parse_command_line(int argc, char** argv, const SettingsDefaults& defaults) {
  ParseResult result;
  CliOptions& o = result.options;
  o.flags = defaults.flags;
  o.modes = defaults.modes;
  // Encoding, fallback and include are taken only when the settings give them, so the optionals
  // stay absent and include keeps its "*". Exclude is copied as is, since empty is already its
  // default.
  if (!defaults.encoding.empty()) o.encoding = defaults.encoding;
  if (!defaults.fallback_encoding.empty()) o.fallback_encoding = defaults.fallback_encoding;
  if (!defaults.include.empty()) o.include = defaults.include;
  o.exclude = defaults.exclude;
  bool have_search = false;
  // Under glibc, optind 0 also resets getopt's internal scanning state, not only its position in
  // argv.
  optind = 0;  // restart getopt for every parse
  // getopt prints nothing itself; every problem is reported through result.error.
  opterr = 0;
  int c;
  bool action_given = false;
  bool shown_run_given = false;
  // Marks the number as given even when it fails to read, so the operand check after the loop
  // never tries a second time.
  const auto take_shown_run = [&](const std::string& text) {
    if (!read_run_number(text, o.shown_run))
      result.error = "--show: \"" + text + "\" is not a run's number; --history numbers the runs from 1, the newest";
    shown_run_given = true;
  };
  // Giving the same action twice (such as -n -n) is accepted; only two different actions conflict.
  const auto choose_action = [&](Action action) {
    if (action_given && o.action != action)
      result.error = "--dry-run, --undo, --redo, --history, --show and --delete-undo-files exclude each other";
    o.action = action;
    action_given = true;
  };
  // The leading ':' in the option string makes getopt return ':' for a missing value instead of
  // '?', so the two errors get different messages. Of the short letters, s, r, i, e and E take a
  // value.
  while ((c = getopt_long(argc, argv, ":s:r:xwcli:e:RE:nh", long_options, nullptr)) != -1) {
    // Options without a value see an empty string here, so value is never built from a null
    // pointer.
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      // The comma operator does both steps in one case.
      case 's': o.search = from_utf8(value), have_search = true; break;
      case 'r': o.replacement = from_utf8(value); break;
      case 'x': o.modes |= mode_bit::regex; break;
      case 'w': o.modes |= mode_bit::whole_words; break;
      case 'c': o.modes |= mode_bit::match_case; break;
      case 'l': o.modes |= mode_bit::literal_replacement; break;
      case opt_dot_null: o.modes |= mode_bit::dot_matches_null; break;
      case opt_dot_newline: o.modes |= mode_bit::dot_matches_newline; break;
      case 'i': o.include = from_utf8(value); break;
      case 'e': o.exclude = from_utf8(value); break;
      case 'R': o.recursive = true; break;
      case 'E':
        o.encoding = from_utf8(value);
        // "auto" is turned into the settings' own automatic name before the check, so the check
        // below accepts either spelling.
        if (*o.encoding == automatic_encoding_option) o.encoding = automatic_encoding;
        if (!is_offered_encoding(*o.encoding) && !is_automatic_encoding(*o.encoding))
          result.error = "unknown encoding: " + value;
        break;
      case opt_fallback_encoding:
        o.fallback_encoding = from_utf8(value);
        // Only a name from the list is accepted here: "auto" is not a valid fallback.
        if (!is_offered_encoding(*o.fallback_encoding)) result.error = "unknown fallback encoding: " + value;
        break;
      case opt_syntax:
        // Any other word, including an empty one, is an error.
        if (value == "perl") choose_syntax(o.flags, option_bit::syntax_perl);
        else if (value == "extended") choose_syntax(o.flags, option_bit::syntax_extended);
        else if (value == "basic") choose_syntax(o.flags, option_bit::syntax_basic);
        else result.error = "--syntax takes perl, extended or basic";
        break;
      case opt_format:
        if (value == "perl") choose(o.flags, option_bit::format_mask, option_bit::format_perl);
        else if (value == "extended") choose(o.flags, option_bit::format_mask, option_bit::format_extended);
        else if (value == "simple") choose(o.flags, option_bit::format_mask, option_bit::format_simple);
        else result.error = "--format takes perl, extended or simple";
        break;
      case opt_filename_regex: o.flags |= option_bit::filename_regex; break;
      case opt_hidden: o.flags |= option_bit::match_hidden; break;
      case opt_system: o.flags |= option_bit::match_system; break;
      case opt_read_only: o.flags |= option_bit::match_read_only; break;
      case opt_quiet_unchanged: o.flags |= option_bit::quiet_unchanged; break;
      case opt_line_breaks:
        if (value == "lf") choose(o.flags, option_bit::line_breaks_mask, option_bit::line_breaks_lf);
        else if (value == "crlf") choose(o.flags, option_bit::line_breaks_mask, option_bit::line_breaks_crlf);
        else if (value == "cr") choose(o.flags, option_bit::line_breaks_mask, option_bit::line_breaks_cr);
        else result.error = "--line-breaks takes lf, crlf or cr";
        break;
      case opt_color:
        if (value == "auto") o.colour = ColourChoice::automatic;
        else if (value == "always") o.colour = ColourChoice::always;
        else if (value == "never") o.colour = ColourChoice::never;
        else result.error = "--color takes auto, always or never";
        break;
      // The options apply in order, so "-x --no-regex" ends with regex cleared and "--no-regex -x"
      // ends with it set.
      case opt_no_regex: set_mode(o.modes, mode_bit::regex, false); break;
      case opt_no_words: set_mode(o.modes, mode_bit::whole_words, false); break;
      case opt_no_case: set_mode(o.modes, mode_bit::match_case, false); break;
      case opt_no_dot_null: set_mode(o.modes, mode_bit::dot_matches_null, false); break;
      case opt_no_dot_newline: set_mode(o.modes, mode_bit::dot_matches_newline, false); break;
      case opt_no_literal_replacement: set_mode(o.modes, mode_bit::literal_replacement, false); break;
      // A bare name such as "my.xml" becomes "./my.xml". A name that already has a slash is kept
      // as it is.
      case opt_config: o.config_file = as_path(value); break;
      case opt_write_config: o.write_config_file = as_path(value); break;
      case 'n': choose_action(Action::dry_run); break;
      case opt_undo: choose_action(Action::undo); break;
      case opt_redo: choose_action(Action::redo); break;
      case opt_history: choose_action(Action::history); break;
      case opt_show:
        choose_action(Action::show);
        // With the separate form "--show 2", optarg is null here and the number is read after the
        // loop.
        if (optarg != nullptr) take_shown_run(value);
        break;
      case opt_delete_undo_files: choose_action(Action::delete_undo_files); break;
      case opt_force: o.force = true; break;
      case opt_new_history: o.new_history = true; break;
      case 'h': o.help = true; break;
      case opt_version: o.version = true; break;
      case opt_list_encodings: o.list_encodings = true; break;
      case ':': result.error = std::string("option needs a value: ") + argv[optind - 1]; break;
      default: result.error = std::string("unknown option: ") + argv[optind - 1]; break;
    }
    // The first error ends the parse, and later options are never looked at.
    if (!result.error.empty()) return result;
  }
  // "--show 2" as well as "--show=2": the one operand of --show is its number.
  const bool answers_alone = o.help || o.version || o.list_encodings || o.write_config_file;
  // GNU getopt moves operands behind the options. "--show 2" leaves exactly one word at optind,
  // and that word is read as the run number. "--show 2 3" leaves two words: both become folders
  // and then fail the journal-command check.
  if (o.action == Action::show && !shown_run_given && optind == argc - 1 && !answers_alone) {
    take_shown_run(argv[optind++]);
    if (!result.error.empty()) return result;
  }
  // Folders are collected even for the answering options, although nothing checks them in that
  // case.
  for (int i = optind; i < argc; ++i) o.folders.push_back(from_utf8(argv[i]));
  if (answers_alone) return result;
  // A later check below can overwrite this message, so only the last error found is reported. For
  // example, "--force -n" with no -s ends with the missing-search message.
  if (o.force && o.action != Action::undo) result.error = "--force goes with --undo only";
  // A dry run does not count as a Replace All here, so --new-history with -n is refused.
  if (o.new_history && o.action != Action::replace) result.error = "--new-history goes with a Replace All only";
  else if (o.action != Action::replace && o.action != Action::dry_run) {
    // Undo, redo, history, show and delete-undo-files need no search text, but any folder word is
    // an error.
    if (!o.folders.empty()) result.error = "the undo journal's commands take no FOLDER";
  } else if (!have_search || o.search.empty()) result.error = "a search text is required (-s TEXT)";
  else if (o.folders.empty()) result.error = "no FOLDER given";
  return result;
}

}  // namespace corvasta::cli
