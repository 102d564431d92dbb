#pragma once
// The multi-line text field of the Replace form, the Log and the Test pane. It holds plain
// text only: every paste inserts characters without formatting, Paste HTML inserts the
// HTML source of what a browser copied, and a paste that would pass the field's limit is
// refused with a warning. The text handed to the program has its line breaks turned into
// the "Literal line break characters" of the options. It has its own context menu, which an
// owner can extend with items of its own on top. Given an undo limit it keeps its own
// history of that many steps instead of Qt's unbounded one. Lives on the user-interface
// thread.

#include <QPlainTextEdit>

#include <functional>
#include <limits>
#include <memory>
#include <string>

class QMenu;

namespace corvasta::ui {

class TextUndoHistory;

class RichTextField : public QPlainTextEdit {
  Q_OBJECT

 public:
  // Commands of the standard context menu; the ids are the program's command ids.
  enum Command : int {
    cmd_clear = 57632,
    cmd_delete_all = 57633,
    cmd_copy = 57634,
    cmd_cut = 57635,
    cmd_paste = 57637,
    cmd_select_all = 57642,
    cmd_undo = 57643,
    cmd_redo = 57644,
    cmd_paste_html = 32815,
  };

  explicit RichTextField(QWidget* parent = nullptr);
  ~RichTextField() override;

  // Most wide characters a paste may leave in the field (unlimited unless set).
  void set_text_limit(std::size_t limit) { text_limit_ = limit; }
  std::size_t text_limit() const { return text_limit_; }

  // Keeps at most limit undo steps, dropping the oldest; 0 keeps none. Until this is called
  // the field has Qt's own history, which has no limit. Forgets the steps kept so far.
  void set_undo_limit(int limit);
  // Forgets every undo step; the present text becomes the unmodified state.
  void clear_undo_history();
  bool can_undo() const;
  bool can_redo() const;
  // These hide QPlainTextEdit's, which know only Qt's own history.
  void undo();
  void redo();

  // Fills the owner's items into the context menu before the standard ones; a separator
  // follows them when there are any. Called each time the menu is made.
  using ExtraMenu = std::function<void(QMenu& menu)>;
  void set_extra_menu(ExtraMenu extra_menu) { extra_menu_ = std::move(extra_menu); }

  // Inserts the clipboard's text (or, with html set and an HTML entry present, its HTML
  // source) in place of the selection, as one undoable change. Nothing happens when the
  // field cannot paste or the text is empty; a text that would pass the limit is refused
  // with a warning. True when something was inserted.
  bool paste_clipboard(bool html);

  // The text with each line break as the option word's literal line break: CR LF, LF or
  // CR. Lengths are in wide characters.
  std::wstring program_text() const;
  std::size_t program_text_length() const { return program_text().size(); }

  // The context menu as it would open now, each item enabled by its rule; its items carry
  // their command id as data.
  std::unique_ptr<QMenu> make_context_menu();
  bool is_command_enabled(int command) const;
  void run_command(int command);

  // Whether the clipboard holds something the field can paste, and an HTML entry.
  bool can_paste_clipboard() const;
  static bool clipboard_has_html();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  bool insert_within_limit(const QString& text);
  void open_context_menu(QPoint global_position);

  std::size_t text_limit_ = std::numeric_limits<std::size_t>::max();
  ExtraMenu extra_menu_;
  std::unique_ptr<TextUndoHistory> history_;  // none: Qt's own history, unless switched off
};

// The "Literal line break characters" of the options: CR LF, LF or CR.
const wchar_t* literal_line_break();

// Number of wide characters (code points) in a UTF-16 text.
std::size_t wide_length(const QString& text);

}  // namespace corvasta::ui
