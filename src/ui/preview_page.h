#pragma once
// The Preview page of the lower pane: Replace All run as a dry run over the whole file set,
// with one row for each file that would change (in the run's order, with its number of
// replacements, added while the preview runs) and a red row for each file that fails.
// Selecting a file reads it again from disk and shows its changes; the tick boxes of the
// files and of the changes choose what Replace ticked replaces, in one undoable Replace
// All. The page keeps the positions of the matches only, never a file's text. A change of
// the search, the replacement, the filters, the encoding, the options or the ticked folders
// makes the preview out of date: the page turns grey, says so, and Replace ticked is off.
// The page runs the Preview and Replace ticked commands. User-interface thread only.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "engine/dry_run/match_sink.h"
#include "engine/dry_run/shown_changes.h"
#include "ui/border_pane.h"
#include "ui/command_target.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvasta {
class RunSetup;
}

namespace corvasta::ui {

class PageFont;

class PreviewPage : public BorderPane, public CommandTarget, public MatchSink {
  Q_OBJECT

 public:
  enum class State { empty, running, ready, interrupted, out_of_date, replaced };
  // Changes listed (and tickable one by one) for one file at most; the others follow the
  // file's tick.
  static constexpr std::size_t listed_changes = 10000;

  explicit PreviewPage(QWidget* parent = nullptr);
  ~PreviewPage() override;

  // MatchSink: rows wait until the window is next drawn, then come in one go.
  void FileMatched(const std::wstring& path, const FileStamp& read, std::vector<MatchSpan> matches,
                              const std::wstring& encoding) override;
  void FileFailed(const std::wstring& path, const std::wstring& message) override;

  // The Preview command: checks and gathers as Replace All does, then runs the dry run.
  void preview();
  // The Replace ticked command.
  void replace_ticked();
  // The preview is complete and up to date, and something is ticked.
  bool can_replace_ticked() const;

  State state() const { return state_; }
  QTreeWidget* file_list() const { return list_; }
  QTextEdit* changes_view() const { return view_; }
  QLabel* status_label() const { return status_; }
  QPushButton* replace_button() const { return button_; }
  // The row of the file whose changes are shown, or -1.
  int shown_file() const { return shown_file_; }

  // Compares the run the Replace page describes now with the one previewed; a difference
  // makes the preview out of date. Asked on a timer while a preview is shown.
  void check_out_of_date();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct File {
    std::wstring path;
    FileStamp read;
    std::vector<MatchSpan> matches;
    std::wstring failure;          // set for a file that failed: it has no changes
    bool ticked = true;
    std::vector<char> change_off;  // one flag for each listed change; empty: none off
    std::wstring encoding;         // named where each file has its own and it is not UTF-8
    bool change_ticked(std::size_t index) const {
      return ticked && (index >= change_off.size() || change_off[index] == 0);
    }
  };

  void clear();
  void add_pending_rows();
  void set_state(State state);
  void show_status();
  void current_changed(QTreeWidgetItem* item);
  void activated(QTreeWidgetItem* item);
  void item_changed(QTreeWidgetItem* item);
  void show_file(int row);
  void add_change_rows(QTreeWidgetItem* row, const File& file);
  void render_changes();
  void scroll_to_change(int change);
  void sync_ticks(QTreeWidgetItem* row);
  bool is_front_page() const;
  static int file_of(const QTreeWidgetItem* item);
  static int change_of(const QTreeWidgetItem* item);

  QLabel* status_;
  QTreeWidget* list_;
  QTextEdit* view_;
  QPushButton* button_;
  QTimer* out_of_date_timer_;
  // The list and the changes follow the font settings, as the Log and Test pages do.
  std::unique_ptr<PageFont> list_font_;
  std::unique_ptr<PageFont> view_font_;

  State state_ = State::empty;
  std::unique_ptr<corvasta::RunSetup> run_;
  std::vector<File> files_;
  std::size_t rows_added_ = 0;  // files_ before this have their row
  std::uint64_t changes_ = 0;
  std::size_t failures_ = 0;
  int shown_file_ = -1;
  ShownChanges shown_;
  bool shown_changed_on_disk_ = false;
  std::wstring shown_failure_;
  std::vector<int> change_blocks_;  // the view's block where each shown change begins
  bool syncing_ = false;            // the page itself is setting tick boxes
};

// The Preview page while it exists, else null.
PreviewPage* preview_page();

}  // namespace corvasta::ui
