#pragma once
// The Replace page: the search text and its match options, the replacement, the include
// and exclude file filters and the character encoding. A widget only: its commands
// (ReplaceCommands) hand its values to the engine, and whether a command runs is asked of
// the run context (run_context.h). Loads its values
// from the settings when first shown and writes them back when destroyed, but only when the
// last check of the values by a command succeeded. The encoding choice and the automatic
// subfolder box are stored as soon as they change. UI thread only.

#include <array>
#include <string>

#include "config/app_settings.h"
#include "ui/form_base.h"
#include "ui/text_history.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace corvasta::ui {

class EditableCombo;
class RichTextField;
class ReplaceCommands;

class FormReplace : public FormBase {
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

  // The values as last read from the controls (by load or by a command's check).
  struct Values {
    std::wstring search;
    std::wstring include;
    std::wstring exclude;
    std::wstring encoding;
    std::wstring fallback_encoding;  // under "Automatic"
    std::uint32_t modes = 0;
    bool option(Option which) const { return modes & option_bits[which]; }
  };
  const Values& values() const { return m_values; }
  // Reads the controls into the values.
  void read_controls();
  // The values the controls hold now, leaving the values read last as they are.
  Values current_values() const;
  std::wstring replacement_text() const;
  bool valid() const { return m_valid; }
  void set_valid(bool valid) { m_valid = valid; }

  // Re-applies the font size and the fixed-pitch setting to the text fields and filters.
  void apply_fonts();
  // Sets the encoding to the locale's own, as a double click on the background does.
  void reset_encoding();

  ReplaceCommands& commands() const { return *m_commands; }

  // The search texts and replacements run before (Alt+Down in a field, or the drop button
  // beside it, offers them). A command that ran puts its texts on top; they are the texts
  // the page shows at the next start.
  const TextHistory& text_history() const { return m_history; }
  void record_texts();
  // Offers the field's list below it; choosing an entry puts it into the field as one
  // undoable change.
  void show_text_history(RichTextField* field);

  RichTextField* search_field() const { return m_search; }
  RichTextField* replace_field() const { return m_replace; }
  EditableCombo* include_combo() const { return m_include; }
  EditableCombo* exclude_combo() const { return m_exclude; }
  QComboBox* encoding_combo() const { return m_encoding; }
  QComboBox* fallback_combo() const { return m_fallback; }
  QCheckBox* option_box(Option which) const { return m_options[which]; }
  QToolButton* history_button(const RichTextField* field) const;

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
  void enable_fallback();
  void settings_changed();
  void save_text_history() const;
  void enable_history_buttons();
  // The Regular expression box names the expression syntax when it is not Perl's.
  void show_syntax();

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
  // Enabled only while the encoding is "Automatic".
  QLabel* m_fallback_label;
  QComboBox* m_fallback;
  QToolButton* m_search_history;
  QToolButton* m_replace_history;
  std::array<QCheckBox*, 7> m_options{};
  ReplaceCommands* m_commands;

  Values m_values;
  TextHistory m_history;
  TextHistory m_history_as_loaded;  // written back only when something differs
  SettingsCallback m_settings_watch{[this] { settings_changed(); }};
  bool m_valid = false;
  bool m_shown = false;
  int m_field_base_twips = 0;
  QString m_field_face;
  int m_combo_base_twips = 0;
  QString m_combo_face;
};

}  // namespace corvasta::ui
