/*
 * Keeps one file's text in a RichTextField and answers the TestPaneAccess calls on it. LoadFile
 * clears the pane, decodes the file through load_text_file and records the path, the asked and
 * found encodings, the byte order mark and the stamp; Reload and save_as then work from those
 * members. Positions cross the widget's edge through widget_position and control_position, and
 * under CR LF breaks ToControlPositions and GetSelection adjust them by one per line break. The
 * constructor publishes the pane and installs the load_test_file hook, and the destructor
 * withdraws both only while this pane is still the published one.
 */
#include "ui/test_pane.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QTextBlock>
#include <QUrl>

#include <optional>

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "files/encoding_detection.h"
#include "files/encodings.h"
#include "files/exceptions.h"
#include "files/text_file_load.h"
#include "files/text_file_save.h"
#include "ui/command_ids.h"
#include "ui/file_dialog.h"
#include "ui/places.h"
#include "ui/program_font.h"
#include "ui/qt_text.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"
#include "ui/service_hooks.h"
#include "ui/tabbed_ctrl.h"

namespace corvasta::ui {
namespace {


// The encoding setting as a converter name: the locale's own when none is stored.
std::wstring setting_encoding() {
  // An empty setting stands for the locale's encoding; either name then goes through
  // resolve_encoding_name.
  const std::wstring& shown = settings().encoding;
  return resolve_encoding_name(shown.empty() ? locale_encoding_text() : shown);
}

// What a text of no file is written in: the setting, or UTF-8 when each file is read in its
// own.
std::wstring encoding_to_write() {
  const std::wstring setting = setting_encoding();
  // When the setting is automatic, text with no file of its own is written as UTF-8.
  return is_automatic_encoding(setting) ? L"UTF-8" : setting;
}

}  // namespace

TestPane::TestPane(QWidget* parent) : BorderPane(parent), text_(new RichTextField) {
  setObjectName(QStringLiteral("Test"));
  setAccessibleName(string_text(string_id::test_tab));
  set_help_topic(this, QStringLiteral("UITest.htm"));
  text_->setObjectName(QStringLiteral("TestText"));
  text_->setAccessibleName(string_text(string_id::test_tab));
  text_->set_text_limit(static_cast<std::size_t>(text_limit));
  text_->set_undo_limit(undo_limit);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setAcceptDrops(true);
  // Key presses reach the text control while drags and drops reach its viewport, so both are
  // filtered and eventFilter tells them apart by watched.
  text_->installEventFilter(this);
  text_->viewport()->installEventFilter(this);
  set_body(text_);
  setFocusProxy(text_);

  font_ = std::make_unique<PageFont>(*text_);
  // Activate follows Reload, so the Test page comes to the front even when nothing was reloaded.
  add_command(command_id::reload_test_file, {.run = [this] {
                Reload();
                Activate();
              }});
  add_command(command_id::save_as, {.run = [this] { save_as(); }, .accepts = [this] { return is_front_page(); }});
  add_command(command_id::fonts_changed, {.run = [this] { apply_fonts(); }});
  // This replaces any hook already installed; the destructor clears it only while this pane is
  // still the published one.
  service_hooks().load_test_file = [this](const std::wstring& path, const std::wstring& converter) {
    LoadFile(path, converter);
    Activate();
  };
  publish_test_pane(this);
}

TestPane::~TestPane() {
  // The hook was installed with the pane: a later pane's own stay in place.
  if (test_pane() != this) return;
  publish_test_pane(nullptr);
  service_hooks().load_test_file = nullptr;
}

bool TestPane::LoadFile(const std::wstring& path, const std::wstring& encoding) {
  // A failed load leaves the pane empty, with no file.
  text_->clear();
  path_.clear();
  encoding_.clear();
  std::wstring found_encoding;
  try {
    // Files larger than text_limit bytes are refused, and the fallback encoding setting is
    // resolved to a converter name before use.
    const LoadedText loaded =
        load_text_file(path, encoding, text_limit, resolve_encoding_name(settings().fallback_encoding));
    // CR LF, CR and LF each become one line break of the control.
    text_->setPlainText(to_qt(loaded.text));
    stamp_ = loaded.stamp;
    found_encoding = loaded.encoding;
    byte_order_mark_ = loaded.byte_order_mark;
  } catch (const errors::BaseException& failure) {
    text_->clear();
    text_->clear_undo_history();
    show_file_in_tab();
    warn(this, to_qt(failure.message()));
    return false;
  } catch (const std::exception& failure) {
    text_->clear();
    text_->clear_undo_history();
    show_file_in_tab();
    warn(this, QString::fromUtf8(failure.what()));
    return false;
  }
  // These members are set only after a successful load. asked_encoding_ is kept for Reload, while
  // encoding_ is what the loader found, which can differ when the asked encoding is automatic.
  path_ = path;
  asked_encoding_ = encoding;
  encoding_ = found_encoding;
  text_->clear_undo_history();  // also marks the text unmodified
  show_file_in_tab();
  return true;
}

void TestPane::show_file_in_tab() {
  QTabWidget* tabs = enclosing_tab_widget(this);
  if (tabs == nullptr) return;
  // The tooltip is the path followed by the encoding in parentheses; nothing is set when the pane
  // is not inside a tab control.
  const QString shown = path_.empty() ? QStringLiteral("No test file loaded")
                                      : QStringLiteral("%1 (%2)").arg(to_qt(path_), to_qt(encoding_));
  tabs->setTabToolTip(tabs->indexOf(this), shown);
}

// With unmodified text the file is loaded again only when its stamp differs; edited text is always
// reloaded, and the edits are lost.
void TestPane::Reload() {
  if (path_.empty()) return;
  if (!text_->document()->isModified()) {
    const std::optional<FileStamp> now = stamp_of(path_);
    if (!now || looks_unchanged(stamp_, *now)) return;  // unchanged, or gone: the text stays
  }
  // Copies are needed because LoadFile takes its arguments by reference and clears path_ before it
  // reads them.
  const std::wstring path = path_, encoding = asked_encoding_;
  LoadFile(path, encoding);
}

bool TestPane::breaks_are_crlf() const { return (settings().flags & option_bit::line_breaks_crlf) != 0; }

// Lines are joined with the literal line break, and no break follows the last line. Example: lines
// ab and c under CR LF give ab, CR, LF, c.
std::wstring TestPane::GetText() {
  const std::wstring line_break = literal_line_break();
  std::wstring text;
  for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next()) {
    if (block != text_->document()->begin()) text += line_break;
    text += block.text().toStdWString();
  }
  return text;
}

bool TestPane::HasText() { return !text_->document()->isEmpty(); }

bool TestPane::has_text_to_save() const { return !text_->document()->isEmpty(); }

std::int64_t TestPane::GetTextLength() {
  const QTextDocument& document = *text_->document();
  if (document.isEmpty()) return 0;
  // Example: lines ab and c with a two-character CR LF break give 2 + 1 + (2 - 1) * 2 = 5.
  const std::int64_t break_length = static_cast<std::int64_t>(std::wcslen(literal_line_break()));
  std::int64_t length = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    length += static_cast<std::int64_t>(wide_length(block.text()));
  return length + (document.blockCount() - 1) * break_length;
}

// Text offsets and control positions differ only under CR LF, where each LF before an offset is
// dropped. Example: in a, CR, LF, b the offset 3 of b has one LF before it and becomes 2, b's
// control position.
void TestPane::ToControlPositions(std::int64_t& start, std::int64_t& end, const std::wstring& text) {
  if (!breaks_are_crlf()) return;
  // Each CR LF of the text is one mark of the control.
  const auto breaks_before = [&text](std::int64_t offset) {
    // Offsets outside the text are clamped to it before the LFs are counted.
    const auto stop = text.begin() + std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size()));
    return static_cast<std::int64_t>(std::count(text.begin(), stop, L'\n'));
  };
  start -= breaks_before(start);
  end -= breaks_before(end);
}

// Walks the lines, using up one control position per character and one per line break; a surrogate
// pair counts as one position but two UTF-16 units. Example: for lines ab and c, position 3 uses 2
// on ab and 1 on the break, then returns the start of c, widget position 3. Positions past the end
// give the end of the last line, and negative positions give 0.
int TestPane::widget_position(std::int64_t position) const {
  std::int64_t remaining = std::max<std::int64_t>(position, 0);
  for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next()) {
    const QString line = block.text();
    qsizetype i = 0;
    for (; i < line.size() && remaining > 0; --remaining)
      i += line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
    if (remaining == 0 || !block.next().isValid()) return block.position() + static_cast<int>(i);
    --remaining;  // the line break
  }
  return 0;
}

std::int64_t TestPane::control_position(int widget_position) const {
  const QTextDocument& document = *text_->document();
  // characterCount includes the final paragraph separator, so the largest valid widget position is
  // one less.
  widget_position = std::clamp(widget_position, 0, document.characterCount() - 1);
  const QTextBlock target = document.findBlock(widget_position);
  std::int64_t position = 0;
  for (QTextBlock block = document.begin(); block.isValid() && block != target; block = block.next())
    position += static_cast<std::int64_t>(wide_length(block.text())) + 1;
  return position + static_cast<std::int64_t>(wide_length(target.text().left(widget_position - target.position())));
}

void TestPane::SetSelection(std::int64_t start, std::int64_t end) {
  QTextCursor cursor(text_->document());
  const int last = text_->document()->characterCount() - 1;
  cursor.setPosition(std::min(widget_position(start), last));
  // The anchor stays at start, and a negative end selects to the end of the text; both ends are
  // capped at the last widget position.
  cursor.setPosition(end < 0 ? last : std::min(widget_position(end), last), QTextCursor::KeepAnchor);
  text_->setTextCursor(cursor);
}

void TestPane::GetSelection(std::int64_t& start, std::int64_t& end) {
  const QTextCursor cursor = text_->textCursor();
  start = control_position(cursor.selectionStart());
  end = cursor.hasSelection() ? control_position(cursor.selectionEnd()) : start;
  if (!breaks_are_crlf()) return;
  // Every line break before a position is one character more in the text.
  const QTextDocument& document = *text_->document();
  const std::int64_t length = GetTextLength();
  // The block number equals the line breaks before the position, and each break is one character
  // more under CR LF. Example: the cursor before c in lines ab and c is control position 3 on
  // block 1, giving 4, c's offset in ab, CR, LF, c.
  start = std::min(start + document.findBlock(cursor.selectionStart()).blockNumber(), length);
  end = cursor.hasSelection() ? std::min(end + document.findBlock(cursor.selectionEnd()).blockNumber(), length) : start;
}

void TestPane::ReplaceSelection(const std::wstring& text) {
  QTextCursor cursor = text_->textCursor();
  cursor.beginEditBlock();  // one step of the undo history
  cursor.insertText(to_qt(text));
  cursor.endEditBlock();
  text_->setTextCursor(cursor);
}

void TestPane::Activate() {
  if (QTabWidget* tabs = enclosing_tab_widget(this); tabs != nullptr && tabs->currentWidget() != this)
    tabs->setCurrentWidget(this);
}

bool TestPane::is_front_page() const {
  const QTabWidget* tabs = enclosing_tab_widget(this);
  return tabs == nullptr || tabs->currentWidget() == this;
}

bool TestPane::save_as() {
  // Empty text asks for no file name and returns false.
  if (text_->document()->isEmpty()) return false;
  const QString suggested = to_qt(path_);
  const QString chosen = ask_save_file_name(
      this, {name_filters_from_table(resource_string(string_id::save_filter)), QFileInfo(suggested).suffix(), suggested});
  if (chosen.isEmpty()) return false;
  const std::wstring chosen_path = chosen.toStdWString();
  // A pane with no file, or one whose encoding was cleared by a conversion failure, writes in
  // encoding_to_write with no byte order mark.
  if (encoding_.empty()) {
    encoding_ = encoding_to_write();
    byte_order_mark_ = false;
  }
  try {
    save_text_file(chosen_path, GetText(), TextFileFormat{.encoding = encoding_, .byte_order_mark = byte_order_mark_});
  } catch (const file_error& failure) {
    const std::wstring text = system_message(failure.code());
    // A file error whose system message is empty shows nothing.
    if (!text.empty()) ask(this, Question{to_qt(text), chosen, QMessageBox::Ok, QMessageBox::Warning});
    return false;
  } catch (const converter::conversion_error& failure) {
    // A character the encoding cannot hold: the next Save As uses the encoding setting.
    encoding_.clear();
    warn(this, to_qt(failure.message()));
    return false;
  } catch (const errors::BaseException& failure) {
    warn(this, to_qt(failure.message()));
    return false;
  } catch (const std::exception& failure) {
    warn(this, QString::fromUtf8(failure.what()));
    return false;
  }
  // The stamp stays the loaded file's, so the next Reload loads the saved file.
  text_->document()->setModified(false);
  // The saved file becomes the pane's file for the tooltip, for Reload and for the next Save As
  // suggestion.
  path_ = chosen_path;
  show_file_in_tab();
  return true;
}

bool TestPane::load_dropped(const QMimeData& data) {
  for (const QUrl& url : data.urls()) {
    // Non-local URLs are skipped; the result is that of the first local file, read with the
    // encoding setting.
    if (!url.isLocalFile()) continue;
    return LoadFile(url.toLocalFile().toStdWString(), setting_encoding());
  }
  return false;
}

bool TestPane::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      // Drags are taken only over the viewport and only when they carry URLs; all other drags go
      // on to BorderPane.
      if (watched != text_->viewport() || !drag->mimeData()->hasUrls()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (watched != text_->viewport() || !drop->mimeData()->hasUrls()) break;
      drop->acceptProposedAction();
      // The drop is consumed whether or not the load succeeds; a failed load shows its own
      // warning.
      load_dropped(*drop->mimeData());
      return true;
    }
    case QEvent::KeyPress: {
      // Shift+Enter would put a line separator inside a line; here it is a line break as
      // Enter is, so the text holds only characters the file could hold.
      auto* key = static_cast<QKeyEvent*>(event);
      // Only Shift with Return or Enter on the text control itself, while it is editable, is taken
      // over; every other key goes on.
      if (watched != text_ || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
          !(key->modifiers() & Qt::ShiftModifier) || text_->isReadOnly())
        break;
      text_->textCursor().insertBlock();
      return true;
    }
    default: break;
  }
  return BorderPane::eventFilter(watched, event);
}

void TestPane::apply_fonts() { font_->apply(*text_); }

}  // namespace corvasta::ui
