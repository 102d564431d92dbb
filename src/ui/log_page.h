#pragma once
// The Log page: the read-only record of every command's report, each piece in its colour
// (0 the window-text colour, 1 orange for warnings, 2 red for errors). It is the program's
// LogSink while it exists: published when made, withdrawn when destroyed. It offers Clear
// Log, Save Log (UTF-8 with a byte-order mark and CR LF line ends) and, from its context
// menu, loading into the Test pane the file whose path starts the line under the caret.
// It takes Clear Log, the fonts-changed command and, while it is the page in front, Save As
// from the frame. User-interface thread only; commands write to it while they pump events,
// so the user can scroll, select, clear and save while it grows.

#include <QColor>

#include <memory>
#include <string>

#include "files/command_sinks.h"
#include <QWidget>

#include "ui/command_rules.h"
#include "ui/command_target.h"

class QTabWidget;

namespace corvasta::ui {

class PageFont;
class RichTextField;

class LogPage : public QWidget, public CommandTarget, public LogSink, public SaveTarget {
  Q_OBJECT

 public:
  // The command numbers its context menu's items carry.
  enum Command : int {
    cmd_save_log = 32784,
    cmd_load_test_file = 32792,
    cmd_clear_log = 32796,
  };

  explicit LogPage(QWidget* parent = nullptr);
  ~LogPage() override;

  void WriteResource(unsigned string_id, int colour, bool line_break) override;
  void Write(const std::wstring& text, int colour, bool line_break) override;
  void ScrollToEnd() override;
  void ShowLog() override;

  RichTextField& text_field() const { return *text_; }
  static QColor colour(int index);

  bool can_clear_log() const;
  void clear_log();
  // Saved since the last change; Save Log is offered only then.
  bool is_modified() const { return modified_; }
  bool has_text_to_save() const override { return modified_; }
  // Whether this is the page in front of its tabbed pane (or stands alone).
  bool is_front_page() const;
  // Asks for a file name and writes the log there; false when cancelled or failed (the
  // failure has been shown).
  bool save_log();

  // Works out the file path at the start of the caret's line (done when the context menu
  // is prepared); empty when the line names no existing file.
  void prepare_candidate_path();
  const std::wstring& candidate_path() const { return candidate_path_; }
  // Loads the candidate into the Test pane and brings it to the front when that worked.
  void load_test_file();

  // Re-applies the font size and the fixed-pitch font of the settings.
  void apply_fonts();

 private:
  void fill_context_menu(class QMenu& menu);
  // The tab control whose page this is; null when the page stands alone.
  QTabWidget* enclosing_tabs() const;

  RichTextField* text_;
  std::wstring candidate_path_;
  bool modified_ = false;
  std::unique_ptr<PageFont> font_;
};

}  // namespace corvasta::ui
