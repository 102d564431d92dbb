#include "ui/log_page.h"

#include <sys/stat.h>

#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cerrno>

#include "app/resource_strings.h"
#include "config/app_settings.h"
#include "config/utf8_text.h"
#include "files/encodings.h"
#include "files/exceptions.h"
#include "files/text_file_save.h"
#include "ui/border_pane.h"
#include "ui/command_ids.h"
#include "ui/command_table.h"
#include "ui/file_dialog.h"
#include "ui/places.h"
#include "ui/program_font.h"
#include "ui/colour_contrast.h"
#include "ui/question.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"
#include "ui/tabbed_ctrl.h"

namespace corvasta::ui {
namespace {

constexpr int follow_lines = 100;

QTextCharFormat colour_format(int colour) {
  QTextCharFormat format;
  if (colour != log_normal) format.setForeground(LogPage::colour(colour));
  return format;
}

// False when the path names a folder or nothing that could be a file; a path that merely
// cannot be looked at (no permission) stays a candidate.
bool could_be_file(const std::wstring& path) {
  struct stat status {};
  if (::stat(to_utf8(path).c_str(), &status) == 0) return !S_ISDIR(status.st_mode);
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return false;
    default:
      return true;
  }
}

QString menu_text_escaped(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

}  // namespace

QColor LogPage::colour(int index) {
  // The report's orange and red, in the shade of them that stays readable on the scheme's
  // text background (pure orange and red on white fall short of it).
  const QColor base = QPalette().color(QPalette::Base);
  switch (index) {
    case log_warning: return readable_on(QColor(255, 153, 0), base);
    case log_error: return readable_on(QColor(255, 0, 0), base);
    case log_muted: return readable_on(QPalette().color(QPalette::PlaceholderText), base);
    default: return QPalette().color(QPalette::Text);
  }
}

LogPage::LogPage(QWidget* parent) : QWidget(parent), text_(new RichTextField(this)) {
  setObjectName(QStringLiteral("LogPage"));
  setAccessibleName(string_text(string_id::log_tab));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(BorderPane::inset, BorderPane::inset, BorderPane::inset, BorderPane::inset);
  layout->addWidget(text_);
  setFocusProxy(text_);
  setAutoFillBackground(true);  // the scheme's window colour around the text
  set_help_topic(this, QStringLiteral("UILog.htm"));

  text_->setReadOnly(true);
  text_->set_undo_limit(0);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setAccessibleName(string_text(string_id::log_tab));
  text_->set_extra_menu([this](QMenu& menu) { fill_context_menu(menu); });

  font_ = std::make_unique<PageFont>(*text_);
  add_command(command_id::clear_log, {.run = [this] { clear_log(); }});
  add_command(command_id::save_as, {.run = [this] { save_log(); }, .accepts = [this] { return is_front_page(); }});
  add_command(command_id::fonts_changed, {.run = [this] { apply_fonts(); }});
  if (RunContext* context = run_context()) {
    connect(context, &RunContext::about_to_pump, this, &LogPage::flush);
    batching_ = true;
  }
  publish_log_sink(this);
}

LogPage::~LogPage() {
  if (log_sink() == this) publish_log_sink(nullptr);
}

void LogPage::WriteResource(unsigned string_id, int colour, bool line_break) {
  Write(std::wstring(resource_string(string_id)), colour, line_break);
}

void LogPage::Write(const std::wstring& text, int colour, bool line_break) {
  modified_ = true;
  pending_.push_back(Piece{QString::fromStdWString(text), colour, line_break});
  // While a command runs, the pieces wait for the next pump and are laid out together.
  RunContext* context = run_context();
  if (context == nullptr || !context->IsBusy() || !batching_) flush();
}

void LogPage::flush() {
  if (pending_.empty()) return;
  QScrollBar& scroll = *text_->verticalScrollBar();
  const int first_line = scroll.value();
  QTextCursor cursor(text_->document());
  cursor.movePosition(QTextCursor::End);
  // A caret at the end with nothing selected moves along with the text added there; only
  // one the user put elsewhere has to be brought back (which costs a layout of the end).
  const QTextCursor caret = text_->textCursor();
  const bool caret_follows = !caret.hasSelection() && caret.position() == cursor.position();
  cursor.beginEditBlock();
  // Neighbouring stretches of one colour go in as one insertion: a run's thousands of plain
  // lines are then one call, not two a line. The line break and whatever follows are in the
  // normal colour.
  QString stretch;
  int stretch_colour = log_normal;
  const auto add = [&](const QString& text, int colour) {
    if (colour != stretch_colour && !stretch.isEmpty()) {
      cursor.insertText(stretch, colour_format(stretch_colour));
      stretch.clear();
    }
    stretch_colour = colour;
    stretch += text;
  };
  for (const Piece& piece : pending_) {
    add(piece.text, piece.colour);
    if (piece.line_break) add(QStringLiteral("\n"), log_normal);
  }
  if (!stretch.isEmpty()) cursor.insertText(stretch, colour_format(stretch_colour));
  cursor.setCharFormat(colour_format(log_normal));
  cursor.endEditBlock();
  pending_.clear();
  if (caret_follows)
    text_->setCurrentCharFormat(colour_format(log_normal));
  else
    text_->setTextCursor(cursor);
  // Follow the end while the view is near it, without jumping there from far above.
  const int target = std::min(first_line + follow_lines, scroll.maximum());
  if (target - first_line > scroll.pageStep()) {
    // Past a page the view is painted anew anyway; with its updates off the text edit does
    // not lay out every line it jumps over to work out how far to scroll.
    QWidget& view = *text_->viewport();
    view.setUpdatesEnabled(false);
    scroll.setValue(target);
    view.setUpdatesEnabled(true);
  } else {
    scroll.setValue(target);
  }
}

void LogPage::ScrollToEnd() {
  flush();
  QScrollBar& scroll = *text_->verticalScrollBar();
  scroll.triggerAction(QAbstractSlider::SliderPageStepSub);
  scroll.triggerAction(QAbstractSlider::SliderPageStepAdd);
}

QTabWidget* LogPage::enclosing_tabs() const { return enclosing_tab_widget(this); }

void LogPage::ShowLog() {
  if (QTabWidget* tabs = enclosing_tabs(); tabs != nullptr && tabs->currentWidget() != this) tabs->setCurrentWidget(this);
}

bool LogPage::can_clear_log() const { return !text_->document()->isEmpty(); }

void LogPage::clear_log() {
  pending_.clear();
  text_->clear();
  text_->setCurrentCharFormat(colour_format(log_normal));
  modified_ = false;
}

bool LogPage::save_log() {
  if (text_->document()->isEmpty()) return false;
  const QString path = ask_save_file_name(
      this, {name_filters_from_table(resource_string(string_id::save_filter)), QStringLiteral("txt"),
             QStringLiteral("log.txt")});
  if (path.isEmpty()) return false;
  std::wstring log;
  for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next()) {
    if (block != text_->document()->begin()) log += L'\n';
    log += block.text().toStdWString();
  }
  try {
    save_text_file(path.toStdWString(), log,
                   TextFileFormat{.encoding = L"UTF-8", .byte_order_mark = true, .crlf_line_breaks = true});
  } catch (const file_error& failure) {
    // A full disk, say: the chosen file keeps what it held, and the log stays unsaved.
    ask(this, Question{QString::fromStdWString(system_message(failure.code())), path, QMessageBox::Ok,
                       QMessageBox::Warning});
    return false;
  } catch (const errors::BaseException& failure) {
    // A character UTF-8 cannot hold (half of a surrogate pair).
    ask(this, Question{QString::fromStdWString(failure.message()), path, QMessageBox::Ok, QMessageBox::Warning});
    return false;
  }
  modified_ = false;
  return true;
}

void LogPage::prepare_candidate_path() {
  candidate_path_.clear();
  const QTextCursor cursor = text_->textCursor();
  const QTextBlock line = text_->document()->findBlock(cursor.selectionStart());
  if (line != text_->document()->findBlock(cursor.selectionEnd())) return;
  const QString text = line.text();
  if (text.isEmpty() || text[0].isSpace()) return;
  const qsizetype colon = text.indexOf(QStringLiteral(": "));
  if (colon < 0) return;
  const std::wstring path = text.left(colon).toStdWString();
  if (could_be_file(path)) candidate_path_ = path;
}

void LogPage::load_test_file() {
  const std::wstring path = std::exchange(candidate_path_, {});
  TestPaneAccess* pane = test_pane();
  if (path.empty() || pane == nullptr) return;
  const std::wstring& shown = settings().encoding;
  if (pane->LoadFile(path, resolve_encoding_name(shown.empty() ? locale_encoding_text() : shown))) pane->Activate();
}

void LogPage::fill_context_menu(QMenu& menu) {
  prepare_candidate_path();
  const CommandScope scope{text_};
  if (!candidate_path_.empty()) {
    const std::size_t slash = candidate_path_.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? candidate_path_ : candidate_path_.substr(slash + 1);
    QAction* load = add_context_action(menu, command_id::load_test_file_from_log, scope);
    load->setText(load->text() + menu_text_escaped(QString::fromStdWString(name)));
    connect(load, &QAction::triggered, this, &LogPage::load_test_file);
    menu.addSeparator();
  }
  add_context_group(menu, "log", scope, [this](unsigned id) {
    if (id == command_id::clear_log)
      clear_log();
    else if (id == command_id::save_as)
      save_log();
  });
}

bool LogPage::is_front_page() const {
  const QTabWidget* tabs = enclosing_tabs();
  return tabs == nullptr || tabs->currentWidget() == this;
}

void LogPage::apply_fonts() { font_->apply(*text_); }

}  // namespace corvasta::ui
