#pragma once
// The Replace page: the search text and its match options, the replacement, the include
// and exclude file filters and the character encoding. Implements the CommandContext of
// every running command: the busy and cancel flags live here; CheckCancel keeps the window
// alive by pumping all its events between files, and CancelRequested inside a file, at most
// every 100 ms, pumps only what draws the window and what cancels (see CancelPump), so Esc
// stops a slow file too (a window closed meanwhile is closed by the frame once the command
// has stopped). Loads its values
// from the settings when first shown and writes them back when destroyed, but only when the
// last check of the values by a command succeeded. The encoding choice and the automatic
// subfolder box are stored as soon as they change. UI thread only.

#include <QPointer>

#include <array>
#include <memory>
#include <chrono>
#include <string>

#include "config/app_settings.h"
#include "files/command_sinks.h"
#include "ui/form_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace corvasta::ui {

class CancelPump;
class EditableCombo;
class RichTextField;
class ReplaceCommands;

class FormReplace : public FormBase, public CommandContext, private SettingsObserver {
  Q_OBJECT

 public:
  static constexpr int text_limit = 32768;
  static constexpr int history_limit = 32;
  static inline const QStringList initial_include_entries{"*.txt", "*.html *.htm", "*"};

  // The seven check boxes, in the order of the mode bits they show.
  enum Option { regex, whole_words, match_case, auto_subfolders, literal_replacement, dot_newline, dot_null };
  static constexpr std::array<std::uint32_t, 7> option_bits{
      mode_bit::regex,       mode_bit::whole_words,         mode_bit::match_case,      mode_bit::auto_subfolders,
      mode_bit::literal_replacement, mode_bit::dot_matches_newline, mode_bit::dot_matches_null};

  explicit FormReplace(QWidget* parent = nullptr);
  ~FormReplace() override;

  // CommandContext.
  bool IsBusy() override { return m_busy; }
  bool CheckCancel() override;
  void SetBusy(bool busy) override;
  bool CancelRequested() override;
  void cancel() { m_cancel = true; }
  bool cancelled() const { return m_cancel; }

  // The values as last read from the controls (by load or by a command's check).
  struct Values {
    std::wstring search;
    std::wstring include;
    std::wstring exclude;
    std::wstring encoding;
    std::uint32_t modes = 0;
    bool option(Option which) const { return modes & option_bits[which]; }
  };
  const Values& values() const { return m_values; }
  // Reads the controls into the values.
  void read_controls();
  std::wstring replacement_text() const;
  bool valid() const { return m_valid; }
  void set_valid(bool valid) { m_valid = valid; }

  // Re-applies the font size and the fixed-pitch setting to the text fields and filters.
  void apply_fonts();
  // Sets the encoding to the locale's own, as a double click on the background does.
  void reset_encoding();

  ReplaceCommands& commands() const { return *m_commands; }

  RichTextField* search_field() const { return m_search; }
  RichTextField* replace_field() const { return m_replace; }
  EditableCombo* include_combo() const { return m_include; }
  EditableCombo* exclude_combo() const { return m_exclude; }
  QComboBox* encoding_combo() const { return m_encoding; }
  QCheckBox* option_box(Option which) const { return m_options[which]; }

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_controls();
  void build_layout();
  void add_commands();
  void load_settings();
  void save_settings();
  void push_values();
  void select_encoding(const std::wstring& text);
  void settings_changed() override;

  QGroupBox* m_search_group;
  RichTextField* m_search;
  QGroupBox* m_replace_group;
  RichTextField* m_replace;
  QGroupBox* m_filter_group;
  QLabel* m_include_label;
  EditableCombo* m_include;
  QLabel* m_exclude_label;
  EditableCombo* m_exclude;
  QLabel* m_encoding_label;
  QComboBox* m_encoding;
  std::array<QCheckBox*, 7> m_options{};
  ReplaceCommands* m_commands;

  Values m_values;
  std::unique_ptr<CancelPump> m_cancel_pump;
  // Inside a file the window is pumped no sooner than this; until then a cancel is answered
  // from the flag alone, at the cost of a clock read.
  static constexpr std::chrono::milliseconds pump_interval{100};
  std::chrono::steady_clock::time_point m_next_pump;
  bool m_busy = false;
  bool m_cancel = false;
  bool m_valid = false;
  bool m_shown = false;
  int m_field_base_twips = 0;
  QString m_field_face;
  int m_combo_base_twips = 0;
  QString m_combo_face;
};

}  // namespace corvasta::ui
