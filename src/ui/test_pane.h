#pragma once
// The Test page of the lower pane: one file's text, loaded through the program's own
// decoder, on which the test commands try the current search and replacement. Nothing is
// written to disk unless the user saves the text. It is the program's TestPaneAccess while
// it exists (published when made, withdrawn when destroyed) and the Test page's end of the
// Reload Test File, Save As and fonts-changed commands and of a test file named on the
// command line. The text control holds one mark per line break; GetText shows the text
// with the literal line break of the options (bits 25 to 27), and positions are converted
// at the widget's edge, where Qt counts UTF-16 units (a character outside the Basic
// Multilingual Plane counts two). User-interface thread only; nothing here pumps events.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "files/command_sinks.h"
#include "files/file_stamp.h"
#include "ui/border_pane.h"
#include "ui/command_rules.h"
#include "ui/command_target.h"

class QMimeData;

namespace corvasta::ui {

class PageFont;
class RichTextField;

class TestPane : public BorderPane, public CommandTarget, public TestPaneAccess, public SaveTarget {
  Q_OBJECT

 public:
  // Largest file loaded, in bytes; the most characters a paste may leave in the text.
  static constexpr std::int64_t text_limit = 0x40000;
  // Undo steps the text keeps; the oldest is dropped when one more arrives.
  static constexpr int undo_limit = 100;

  explicit TestPane(QWidget* parent = nullptr);
  ~TestPane() override;

  // TestPaneAccess.
  bool LoadFile(const std::wstring& path, const std::wstring& encoding) override;
  void Reload() override;
  std::wstring GetText() override;
  std::int64_t GetTextLength() override;
  bool HasText() override;
  void ToControlPositions(std::int64_t& start, std::int64_t& end, const std::wstring& text) override;
  void SetSelection(std::int64_t start, std::int64_t end) override;
  void GetSelection(std::int64_t& start, std::int64_t& end) override;
  void ReplaceSelection(const std::wstring& text) override;
  void Activate() override;

  // SaveTarget: Save As has text to write.
  bool has_text_to_save() const override;
  // Whether this is the page in front of its tabbed pane (or stands alone).
  bool is_front_page() const;

  RichTextField& text_field() const { return *text_; }
  const std::wstring& file_path() const { return path_; }
  const std::wstring& file_encoding() const { return encoding_; }

  // Asks for a file name and writes the text there in the file's encoding (the encoding
  // setting when it has none). A character the encoding cannot hold leaves the chosen
  // file as it was and makes the next Save As use the encoding setting. False when
  // nothing was saved (the failure has been shown).
  bool save_as();
  // Loads the first local file of dropped data; the others are ignored.
  bool load_dropped(const QMimeData& data);
  // Re-applies the font size and the fixed-pitch font of the settings.
  void apply_fonts();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool breaks_are_crlf() const;
  // The Test tab's tooltip names the file the text came from (or was saved to).
  void show_file_in_tab();
  // Control positions (wide characters, one per line break) against the widget's.
  int widget_position(std::int64_t position) const;
  std::int64_t control_position(int widget_position) const;

  RichTextField* text_;
  std::wstring path_;
  std::wstring encoding_;        // the file's own: as asked, or as found under "Automatic"
  std::wstring asked_encoding_;  // what it was loaded with, for loading it again
  bool byte_order_mark_ = false;
  FileStamp stamp_;
  std::unique_ptr<PageFont> font_;
};

}  // namespace corvasta::ui
