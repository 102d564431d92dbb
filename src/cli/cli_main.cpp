/*
 * Runs the command-line front end. It sets the locale and parses the arguments once with empty
 * defaults, to answer help, version and the encoding listing. It then loads the settings file and
 * parses again with those settings as defaults. After that it either writes a settings file, or
 * opens the undo journal and hands off to history, show, undo, redo, deleting undo files, a dry
 * run or a replace. RunSetup checks and gathers the files before a search, and console sinks print
 * the log and the diffs. Each path returns exit_replaced, exit_unchanged or exit_error.
 */
#include "cli/cli_main.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/program_info.h"
#include "app/program_locale.h"
#include "cli/cli_options.h"
#include "cli/console_sinks.h"
#include "cli/journal_commands.h"
#include "files/folder_walk.h"
#include "config/app_settings.h"
#include "config/settings_file.h"
#include "engine/dry_run/preview_command.h"
#include "engine/undo/replace_command.h"
#include "engine/setup/run_setup.h"
#include "files/encodings.h"
#include "config/utf8_text.h"

namespace corvasta::cli {
namespace {

// What the desktop program shows in a message box goes to standard error.
void message_box(const std::wstring& title, const std::wstring& text) {
  std::fprintf(stderr, "%s: %s\n", to_utf8(title).c_str(), to_utf8(text).c_str());
}

// The run the options describe, over the folders they name.
RunDescription describe_run(const CliOptions& options) {
  // Without --encoding, the encoding is the first list entry that starts with the locale's
  // encoding text.
  const std::wstring shown =
      options.encoding ? *options.encoding : first_encoding_starting_with(locale_encoding_text());
  return RunDescription{.search = options.search,
                        .replacement = options.replacement,
                        .modes = options.modes,
                        .option_flags = options.flags,
                        .encoding = shown,
                        .fallback_encoding = options.fallback_encoding.value_or(L""),
                        .include_filter = options.include,
                        .exclude_filter = options.exclude,
                        .folders = folders_to_search(options.folders, options.recursive, options.flags),
                        .subfolders = options.recursive};
}

// Writes the settings file the desktop program would write at exit with these settings.
int write_settings(AppSettings& record, const CliOptions& options, const std::string& file) {
  record.encoding = options.encoding.value_or(record.encoding);
  record.fallback_encoding = options.fallback_encoding.value_or(record.fallback_encoding);
  record.include_filter = options.include;
  record.exclude_filter = options.exclude;
  record.loaded = true;
  if (!save_settings(record, from_utf8(file))) {
    std::fprintf(stderr, "%s\n", record.error_text.c_str());
    return exit_error;
  }
  // A successful write returns exit_replaced, the same status a replace run uses for success.
  return exit_replaced;
}

bool use_colour(ColourChoice choice) {
  // With automatic colour, colour is used only when standard output is a terminal, so output sent
  // to a file or a pipe has no colour.
  if (choice == ColourChoice::automatic) return ::isatty(STDOUT_FILENO) == 1;
  return choice == ColourChoice::always;
}

}  // namespace

int run_cli(int argc, char** argv) {
  set_program_locale();
  // A first reading of the line answers --help, --version and --list-encodings, before any
  // settings file is read, and finds the settings file to load.
  const ParseResult first = parse_command_line(argc, argv, SettingsDefaults{});
  if (first.options.help) {
    std::fputs(usage_text(), stdout);
    // --help is answered even when the line has an error, but in that case the usage text comes
    // with exit_error.
    return first.error.empty() ? exit_replaced : exit_error;
  }
  // Version and the encoding listing are answered only when the whole line parsed; otherwise the
  // error is reported after the second parse.
  if (first.error.empty() && first.options.version) {
    std::fputs(version_text("corvasta-cli").c_str(), stdout);
    return exit_replaced;
  }
  if (first.error.empty() && first.options.list_encodings) {
    std::printf("%s\n", to_utf8(automatic_encoding_option).c_str());
    for (const wchar_t* name : encoding_names()) std::printf("%s\n", to_utf8(name).c_str());
    return exit_replaced;
  }
  AppSettings& record = settings();
  // The desktop program's settings come first; the options override them for this run.
  const auto config_file = first.options.config_file;
  const std::wstring config_name = config_file ? from_utf8(*config_file) : default_config_file_name;
  if (!load_settings(record, config_name)) {
    std::fprintf(stderr, "%s\n", record.error_text.c_str());
    if (!record.loaded) return exit_error;  // an incompatible file is only a warning
  }
  const SettingsDefaults defaults{.flags = record.flags,
                                  .modes = record.modes,
                                  .encoding = record.encoding,
                                  .fallback_encoding = record.fallback_encoding,
                                  .include = record.include_filter,
                                  .exclude = record.exclude_filter};
  // Second parse: the same arguments, now over the loaded settings, so the options given override
  // the settings and options not given keep them.
  ParseResult parsed = parse_command_line(argc, argv, defaults);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "corvasta-cli: %s\n%s", parsed.error.c_str(), usage_text());
    return exit_error;
  }
  const CliOptions& options = parsed.options;
  // Copied into the record so that a settings file written below carries the options' flags and
  // modes.
  record.flags = options.flags;
  record.modes = options.modes;
  if (options.write_config_file) return write_settings(record, options, *options.write_config_file);
  const bool runs_search = options.action == Action::replace || options.action == Action::dry_run;
  // Other actions get an empty description, so folders_to_search runs only for a replace or a dry
  // run.
  RunSetup run(runs_search ? describe_run(options) : RunDescription{});
  if (runs_search) {
    if (const std::optional<RunProblem> problem = run.check()) {
      message_box(problem->title, problem->text);
      return exit_error;
    }
  }

  // The journal is taken before Ctrl+C becomes a cancel request, so that Ctrl+C still ends
  // a wait for another process's lock.
  JournalCommands journal;
  if (options.action == Action::replace) {
    // A replace opens through OpenForReplace, whose result is not checked here. A dry run opens no
    // journal. Every other action stops with exit_error when Open fails.
    journal.OpenForReplace(options.new_history);
  } else if (options.action != Action::dry_run && !journal.Open()) {
    return exit_error;
  }
  if (options.action == Action::history) return journal.History(stdout);
  if (options.action == Action::show) {
    ConsoleDiff diffs(stdout, use_colour(options.colour));
    return journal.Show(options.shown_run, diffs);
  }

  InterruptContext context;
  ConsoleLog log(stdout, use_colour(options.colour), stderr);
  // Undo, redo and deleting undo files return here without gathering files; only a replace or a
  // dry run continues past this switch.
  switch (options.action) {
    case Action::undo: return journal.Undo(log, options.force);
    case Action::redo: return journal.Redo(log);
    case Action::delete_undo_files: return journal.DeleteUndoFiles(log);
    default: break;
  }

  RunSetup::Gathered gathered;
  try {
    gathered = run.gather(context);
  } catch (const std::exception& error) {
    log.Write(from_utf8(error.what()), log_error, true);
    return exit_error;
  }
  // A cancelled gather and no matching file both return exit_unchanged, since no file was changed.
  if (gathered == RunSetup::Gathered::cancelled) return exit_unchanged;
  if (gathered == RunSetup::Gathered::none_matched) {
    std::fprintf(stderr, "No files matched %s\n", to_utf8(options.include).c_str());
    return exit_unchanged;
  }

  try {
    // A dry run returns exit_replaced when some file would change and exit_unchanged otherwise.
    // Any error line written to the log turns the result into exit_error.
    if (options.action == Action::dry_run) {
      ConsoleDiff diffs(stdout, use_colour(options.colour));
      const bool would_change = run.preview_command(diffs)->Execute(context);
      if (log.wrote_error()) return exit_error;
      return would_change ? exit_replaced : exit_unchanged;
    }
    return journal.Replace(log, run.replace_command());
  } catch (const std::exception& error) {
    log.Write(from_utf8(error.what()), log_error, true);
    return exit_error;
  }
}

}  // namespace corvasta::cli
