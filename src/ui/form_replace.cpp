/*
 * Builds the Replace page: search and replacement fields with history menus, include and exclude
 * filter boxes, encoding lists and option check boxes, all kept in step with the settings.
 * Controls are made in the constructor, but settings and text history load only on the first
 * showEvent. m_values holds the values last read from or pushed to the controls, and save_settings
 * writes them back on destruction only while m_valid is set. The text history goes to its own
 * file, and only when it differs from what was loaded.
 */
#include "ui/form_replace.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/recent_folder_list.h"
#include "config/utf8_text.h"
#include "files/encoding_detection.h"
#include "files/encodings.h"
#include "ui/command_ids.h"
#include "ui/editable_combo.h"
#include "ui/main_frame.h"
#include "ui/places.h"
#include "ui/program_font.h"
#include "ui/question.h"
#include "ui/qt_text.h"
#include "ui/replace_commands.h"
#include "ui/rich_text_field.h"
#include "ui/status_bar.h"

namespace corvasta::ui {
namespace {

// The names of the expression syntaxes, as the Options page shows them.
constexpr unsigned posix_extended_text = 514;
constexpr unsigned posix_basic_text = 515;

RichTextField* make_text_field(const QString& name) {
  auto* field = new RichTextField;
  // Each field is capped at text_limit, scrolls sideways instead of wrapping, and lets Tab move
  // the focus rather than insert a tab; its name serves as both object name and accessible name.
  field->set_text_limit(FormReplace::text_limit);
  field->setObjectName(name);
  field->setAccessibleName(name);
  field->setTabChangesFocus(true);
  field->setLineWrapMode(QPlainTextEdit::NoWrap);
  field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return field;
}

// Two lines of text at the least, so that the page keeps its usual size in the window it
// opens in; the fields grow from there with the room the page gets.
void set_least_height(RichTextField* field) {
  // Frame width plus document margin is counted on both the top and the bottom edge; with 16-pixel
  // line spacing, a 1-pixel frame and a 4-pixel margin the least height is 2*16 + 2*5 = 42.
  const int frame = field->frameWidth() + static_cast<int>(field->document()->documentMargin());
  field->setMinimumHeight(2 * field->fontMetrics().lineSpacing() + 2 * frame);
}

QToolButton* make_history_button(const QString& tip) {
  auto* button = new QToolButton;
  button->setArrowType(Qt::DownArrow);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);  // Alt+Down in the field does the same from the keyboard
  button->setToolTip(tip);
  return button;
}

// One line of a history entry for its menu: line breaks shown as a symbol, long texts cut.
QString menu_line(const QString& text) {
  // Example: a 100-character text becomes its first 59 characters plus one mark, 60 in all; the
  // ampersands are doubled last so the menu shows them instead of taking them as access keys.
  constexpr int longest = 60;
  QString line = text;
  line.replace(QLatin1Char('\n'), QChar(0x21B5));
  if (line.size() > longest) line = line.left(longest - 1) + QChar(0x2026);
  return line.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel* make_label(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

FormReplace::FormReplace(QWidget* parent)
    : FormBase(parent), m_commands(nullptr) {
  setObjectName(QStringLiteral("replaceForm"));
  setWindowTitle(QStringLiteral("Replace"));
  // build_controls runs first: ReplaceCommands receives the form once its controls exist, and
  // build_layout places the widgets made there.
  build_controls();
  m_commands = new ReplaceCommands(*this);
  build_layout();
  add_commands();
  set_help_topic(this, QStringLiteral("UIReplace.htm"));
}

void FormReplace::add_commands() {
  add_command(command_id::fonts_changed, {.run = [this] {
                                // Font changes before the first show are ignored, since showEvent
                                // records the base sizes and then applies the fonts itself.
                                if (m_shown) apply_fonts();
                              }});
  // The status bar shows what a command is doing, then the current folder again.
  connect(m_commands, &ReplaceCommands::status_text, this, [](const QString& text) {
    // With no main frame the status text is dropped; an empty text puts back the idle text.
    if (MainFrame* frame = main_frame()) {
      if (text.isEmpty())
        frame->status()->show_idle_text();
      else
        frame->status()->show_text(text);
    }
  });
  connect(m_commands, &ReplaceCommands::folder_used, this,
          [](const std::wstring& folder) { recent_folder_list().add(folder); });
}

FormReplace::~FormReplace() {
  save_settings();
  // The settings are saved before m_commands is deleted, and that deletion is the form's own job.
  delete m_commands;
}

void FormReplace::build_controls() {
  m_search = make_text_field(QStringLiteral("Search for"));
  m_search_group = new QGroupBox(QStringLiteral("&Search for:"));
  m_replace = make_text_field(QStringLiteral("Replace with"));
  set_least_height(m_search);
  set_least_height(m_replace);
  m_replace_group = new QGroupBox(QStringLiteral("&Replace with:"));
  m_search_history = make_history_button(QStringLiteral("Searches used before (Alt+Down)"));
  m_search_history->setObjectName(QStringLiteral("searchHistory"));
  m_replace_history = make_history_button(QStringLiteral("Replacements used before (Alt+Down)"));
  m_replace_history->setObjectName(QStringLiteral("replaceHistory"));
  connect(m_search_history, &QToolButton::clicked, this, [this] { show_text_history(m_search); });
  connect(m_replace_history, &QToolButton::clicked, this, [this] { show_text_history(m_replace); });
  // The fields are watched for Alt+Down, which opens their history menu from the keyboard.
  m_search->installEventFilter(this);
  m_replace->installEventFilter(this);
  enable_history_buttons();
  m_filter_group = new QGroupBox(QStringLiteral("File filters:"));
  // The group boxes are watched so that their access keys (Alt+S, Alt+R) move the focus to their
  // text fields; see eventFilter.
  m_search_group->installEventFilter(this);
  m_replace_group->installEventFilter(this);
  m_include = new EditableCombo;
  m_include->setObjectName(QStringLiteral("Include"));
  m_include->setAccessibleName(QStringLiteral("Include"));
  // The include box starts with initial_include_entries, and load_settings replaces them only when
  // a stored include history is not empty.
  m_include->addItems(initial_include_entries);
  m_include_label = make_label(QStringLiteral("&Include:"), m_include);
  m_exclude = new EditableCombo;
  m_exclude->setObjectName(QStringLiteral("Exclude"));
  m_exclude->setAccessibleName(QStringLiteral("Exclude"));
  m_exclude_label = make_label(QStringLiteral("&Exclude:"), m_exclude);
  m_encoding = new QComboBox;
  m_encoding->setObjectName(QStringLiteral("Encoding"));
  m_encoding->setAccessibleName(QStringLiteral("Encoding"));
  m_encoding->setMaxVisibleItems(20);
  m_encoding_label = make_label(QStringLiteral("Enco&ding:"), m_encoding);
  m_fallback = new QComboBox;
  m_fallback->setObjectName(QStringLiteral("FallbackEncoding"));
  m_fallback->setAccessibleName(QStringLiteral("Fallback encoding"));
  m_fallback->setToolTip(QStringLiteral("Under Automatic, what a file is read in when it has no byte-order mark, "
                                        "is not UTF-8 and not UTF-16"));
  m_fallback->setMaxVisibleItems(20);
  m_fallback_label = make_label(QStringLiteral("Fallbac&k:"), m_fallback);
  const std::array<const char*, 7> texts{"Regular e&xpression",
                                         "Match &whole words",
                                         "Match &case",
                                         "A&utomatically select subfolders when a folder is checked",
                                         "&Literal replacement",
                                         "\".\" m&atches end of line characters",
                                         "\".\" matches &null characters"};
  for (std::size_t index = 0; index < texts.size(); ++index) {
    // m_options[index] pairs with option_bits[index] in push_values and current_values, so this
    // order of texts has to match that of option_bits.
    m_options[index] = new QCheckBox(QString::fromUtf8(texts[index]));
    // The object name is the text without its ampersand, for example "Match case".
    m_options[index]->setObjectName(QString::fromUtf8(texts[index]).remove(QLatin1Char('&')));
  }
  // show_syntax then rewrites the regular-expression box's text to name the syntax chosen in the
  // options.
  show_syntax();
  // The folder tree reads this one when a folder is checked, so it is stored at once.
  connect(m_options[auto_subfolders], &QCheckBox::clicked, this, [](bool on) {
    AppSettings& record = settings();
    record.modes = on ? record.modes | mode_bit::auto_subfolders : record.modes & ~mode_bit::auto_subfolders;
  });
  connect(m_encoding, &QComboBox::activated, this, [this](int) {
    // activated fires only on a choice made by the user, not on setCurrentIndex, so the calls from
    // push_values and settings_changed never loop back here; the choice is stored at once and
    // settles whether the fallback list is enabled.
    m_values.encoding = from_qt(m_encoding->currentText());
    settings().encoding = m_values.encoding;
    enable_fallback();
  });
  connect(m_fallback, &QComboBox::activated, this, [this](int) {
    // The fallback choice is stored in the settings at once, like the encoding choice above.
    m_values.fallback_encoding = from_qt(m_fallback->currentText());
    settings().fallback_encoding = m_values.fallback_encoding;
  });
}

// Group boxes stack vertically; the two text fields take the height the form gains, the
// combo boxes the width. Pixel values are at 96 dots per inch.
void FormReplace::build_layout() {
  auto group_layout = [this](QGroupBox* group) {
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(scaled(5));
    layout->setContentsMargins(scaled(8), scaled(8), scaled(8), scaled(8));
    return layout;
  };
  // Each column ends in a stretch so its check boxes stay at the top when a neighbouring column is
  // taller.
  auto column = [this](std::initializer_list<QWidget*> widgets) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(scaled(5));
    for (QWidget* widget : widgets) layout->addWidget(widget);
    layout->addStretch();
    return layout;
  };
  auto row = [this](QLabel* label, QWidget* field) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(scaled(5));
    // The 52-pixel minimum label width gives the short labels of Include, Exclude, Encoding and
    // Fallback a common left edge for their fields.
    label->setMinimumWidth(scaled(52));
    layout->addWidget(label);
    layout->addWidget(field, 1);
    return layout;
  };

  auto field_row = [this](RichTextField* field, QToolButton* button) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(scaled(2));
    layout->addWidget(field, 1);
    // The history button stays at the top of its row while the field grows downward.
    layout->addWidget(button, 0, Qt::AlignTop);
    return layout;
  };

  QVBoxLayout* search = group_layout(m_search_group);
  search->addLayout(field_row(m_search, m_search_history), 1);
  auto* options = new QHBoxLayout;
  options->setSpacing(scaled(5));
  options->addLayout(column({m_options[regex]}));
  options->addLayout(column({m_options[whole_words], m_options[match_case]}));
  options->addLayout(column({m_options[dot_null], m_options[dot_newline]}));
  options->addStretch();
  search->addLayout(options);

  QVBoxLayout* replace = group_layout(m_replace_group);
  replace->addLayout(field_row(m_replace, m_replace_history), 1);
  replace->addWidget(m_options[literal_replacement]);

  QVBoxLayout* filters = group_layout(m_filter_group);
  filters->addLayout(row(m_include_label, m_include));
  filters->addLayout(row(m_exclude_label, m_exclude));
  filters->addWidget(m_options[auto_subfolders]);

  // The controls sit in a scroll area: a window too small for them scrolls the page
  // instead of squeezing the controls over one another.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("replaceControls"));
  auto* root = new QVBoxLayout(content);
  root->setSpacing(scaled(5));
  root->setContentsMargins(scaled(7), scaled(7), scaled(7), scaled(7));
  // Stretch factors 3, 2 and 0 give the search group three fifths of the extra height and the
  // replace group two fifths; the filter group keeps its natural height.
  root->addWidget(m_search_group, 3);
  root->addSpacing(scaled(1));
  root->addWidget(m_replace_group, 2);
  root->addSpacing(scaled(1));
  root->addWidget(m_filter_group, 0);
  root->addSpacing(scaled(1));
  root->addLayout(row(m_encoding_label, m_encoding));
  root->addLayout(row(m_fallback_label, m_fallback));
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("replaceScroll"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(content);
  // Neither the content nor the viewport fills its background, so the form's own background, set
  // in FormBase, shows through the scroll area.
  content->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);

  // Tab order follows the page from top to bottom.
  QWidget* order[] = {m_search, m_options[regex], m_options[whole_words], m_options[match_case],
                      m_options[dot_null], m_options[dot_newline], m_replace, m_options[literal_replacement],
                      m_include, m_exclude, m_options[auto_subfolders], m_encoding, m_fallback};
  // The calls are chained pairwise: each one puts order[index] right after order[index - 1], so
  // the whole array becomes one tab sequence.
  for (std::size_t index = 1; index < std::size(order); ++index) setTabOrder(order[index - 1], order[index]);
}

void FormReplace::showEvent(QShowEvent* event) {
  FormBase::showEvent(event);
  // Only the first show loads settings; later shows keep whatever the user has typed since.
  if (m_shown) return;
  m_shown = true;
  load_settings();
  // The base sizes are recorded in twips, twentieths of a point, before any font setting is
  // applied, so apply_fonts always scales from the original font: 9 points gives 180.
  m_field_base_twips = static_cast<int>(std::lround(m_search->font().pointSizeF() * 20));
  m_field_face = m_search->font().family();
  m_combo_base_twips = static_cast<int>(std::lround(m_include->font().pointSizeF() * 20));
  m_combo_face = m_include->font().family();
  const AppSettings& record = settings();
  // Fonts are applied here only when the scale is not 100 or a monospaced font is asked for.
  if (record.font_scale != 100 || record.monospaced) apply_fonts();
}

void FormReplace::load_settings() {
  const AppSettings& record = settings();
  // Both lists are cleared first, so a second call does not add the encodings twice.
  m_encoding->clear();
  m_fallback->clear();
  // Reading each file in its own encoding comes first, before the encodings it may fall back to.
  m_encoding->addItem(to_qt(automatic_encoding));
  for (const std::wstring& name : sorted_encoding_names()) {
    m_encoding->addItem(to_qt(name));
    m_fallback->addItem(to_qt(name));
  }
  m_values.modes = record.modes;
  // An empty stored encoding stands for the locale's encoding.
  m_values.encoding = record.encoding.empty() ? locale_encoding_text() : record.encoding;
  m_values.fallback_encoding = record.fallback_encoding;
  auto fill = [](EditableCombo* combo, const std::vector<std::wstring>& history) {
    // An empty stored history keeps the entries the box already holds, which for Include are the
    // initial entries.
    if (history.empty()) return;
    QStringList entries;
    for (const std::wstring& entry : history) entries << to_qt(entry);
    combo->clear();
    combo->addItems(entries);
  };
  fill(m_include, record.include_history);
  fill(m_exclude, record.exclude_history);
  m_values.include = record.include_filter;
  // With no stored filter the box's first entry is used, so on a first run Include shows the first
  // initial entry.
  if (m_values.include.empty() && m_include->count() > 0) m_values.include = from_qt(m_include->itemText(0));
  m_values.exclude = record.exclude_filter;
  if (m_values.exclude.empty() && m_exclude->count() > 0) m_values.exclude = from_qt(m_exclude->itemText(0));
  // The texts of the last run come back from the state folder, not from the settings.
  m_history = m_history_as_loaded = load_text_history(text_history_path());
  // The last search goes through m_values and push_values, while the last replacement is put
  // straight into its field.
  m_values.search = from_qt(m_history.last_search);
  m_replace->setPlainText(m_history.last_replacement);
  enable_history_buttons();
  // push_values comes last, so the controls show everything gathered above.
  push_values();
}

// The filter boxes show the stored filter exactly as it was typed; an entry of the history
// that merely begins with it is never put in its place.
void FormReplace::push_values() {
  m_search->setPlainText(to_qt(m_values.search));
  auto show_filter = [](EditableCombo* combo, const std::wstring& text) {
    const QString shown = to_qt(text);
    // MatchFixedString is a case-insensitive exact match, and no match gives index -1 and no
    // selection; setEditText comes after the index because a selection would overwrite the edit
    // text.
    combo->setCurrentIndex(combo->findText(shown, Qt::MatchFixedString));
    combo->setEditText(shown);
  };
  show_filter(m_include, m_values.include);
  show_filter(m_exclude, m_values.exclude);
  select_encoding(m_values.encoding);
  // An unknown fallback name leaves the fallback list with no selection (index -1).
  m_fallback->setCurrentIndex(m_fallback->findText(to_qt(m_values.fallback_encoding), Qt::MatchFixedString));
  for (std::size_t index = 0; index < m_options.size(); ++index)
    m_options[index]->setChecked(m_values.modes & option_bits[index]);
}

// Selects the first entry that begins with the text, ignoring case; none when none does.
void FormReplace::select_encoding(const std::wstring& text) {
  m_encoding->setCurrentIndex(m_encoding->findText(to_qt(text), Qt::MatchStartsWith));
  // enable_fallback runs after the selection, so the fallback list follows the entry now shown, or
  // the empty text when nothing is selected.
  enable_fallback();
}

void FormReplace::enable_fallback() {
  const bool automatic = is_automatic_encoding(from_qt(m_encoding->currentText()));
  // The fallback list matters only under Automatic, so it and its label are disabled for any other
  // encoding.
  m_fallback->setEnabled(automatic);
  m_fallback_label->setEnabled(automatic);
}

// current_values leaves m_values untouched; only here does it take the controls' state.
void FormReplace::read_controls() { m_values = current_values(); }

FormReplace::Values FormReplace::current_values() const {
  Values values = m_values;
  values.search = m_search->program_text();
  values.include = from_qt(m_include->currentText());
  values.exclude = from_qt(m_exclude->currentText());
  // A list without a selection keeps the name it was given (from the settings or the
  // command line), which is still what the user asked for.
  if (m_encoding->currentIndex() >= 0) values.encoding = from_qt(m_encoding->currentText());
  if (m_fallback->currentIndex() >= 0) values.fallback_encoding = from_qt(m_fallback->currentText());
  // modes is rebuilt from the check boxes alone, so a bit of m_values.modes with no check box of
  // its own is not carried over.
  values.modes = 0;
  for (std::size_t index = 0; index < m_options.size(); ++index)
    if (m_options[index]->isChecked()) values.modes |= option_bits[index];
  return values;
}

std::wstring FormReplace::replacement_text() const { return m_replace->program_text(); }

void FormReplace::save_settings() {
  // The text history is saved even when m_valid is not set; the other settings are written only
  // when it is.
  save_text_history();
  if (!m_valid) return;
  AppSettings& record = settings();
  record.modes = m_values.modes;
  record.encoding = m_values.encoding;
  record.fallback_encoding = m_values.fallback_encoding;
  auto history = [](const EditableCombo* combo) {
    std::vector<std::wstring> entries;
    for (const QString& entry : combo->entries())
      if (!entry.isEmpty()) entries.push_back(from_qt(entry));
    return entries;
  };
  record.include_history = history(m_include);
  record.exclude_history = history(m_exclude);
  record.include_filter = m_values.include;
  record.exclude_filter = m_values.exclude;
}

void FormReplace::record_texts() {
  m_history.last_search = m_search->toPlainText();
  m_history.last_replacement = m_replace->toPlainText();
  TextHistory::record(m_history.searches, m_history.last_search);
  TextHistory::record(m_history.replacements, m_history.last_replacement);
  // The buttons are refreshed after both lists are updated, so the first recorded text enables its
  // button.
  enable_history_buttons();
}

void FormReplace::enable_history_buttons() {
  m_search_history->setEnabled(!m_history.searches.isEmpty());
  m_replace_history->setEnabled(!m_history.replacements.isEmpty());
}

void FormReplace::save_text_history() const {
  // Nothing is written before the first show, since nothing was loaded, or when the history is
  // unchanged since loading.
  if (m_shown && m_history != m_history_as_loaded) ui::save_text_history(text_history_path(), m_history);
}

QToolButton* FormReplace::history_button(const RichTextField* field) const {
  // Any other field gives nullptr.
  return field == m_search ? m_search_history : field == m_replace ? m_replace_history : nullptr;
}

void FormReplace::show_text_history(RichTextField* field) {
  const QStringList& entries = field == m_search ? m_history.searches : m_history.replacements;
  // An empty history opens no menu; Alt+Down reaches this even while the button is disabled.
  if (entries.isEmpty()) return;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("textHistory"));
  for (const QString& entry : entries) {
    QAction* action = menu.addAction(menu_line(entry));
    // The full text travels in the action's data, because the menu text may be cut or changed by
    // menu_line.
    action->setData(entry);
    action->setToolTip(entry);
  }
  // The first entry is made active, so Enter takes it at once.
  menu.setActiveAction(menu.actions().front());
  // The menu opens below the field's left edge and blocks until an entry is chosen or the menu is
  // dismissed; nullptr means dismissed.
  QAction* chosen = menu.exec(field->mapToGlobal(QPoint(0, field->height())));
  if (chosen == nullptr) return;
  QTextCursor cursor(field->document());
  // Replacing the text through a QTextCursor, unlike setPlainText, keeps the field's undo history,
  // so the user can undo the insertion.
  cursor.select(QTextCursor::Document);
  cursor.insertText(chosen->data().toString());
  field->setTextCursor(cursor);
  field->setFocus(Qt::PopupFocusReason);
}

void FormReplace::reset_encoding() {
  // Reached by a left double click on the form: the locale's encoding comes back and is stored at
  // once.
  m_values.encoding = locale_encoding_text();
  select_encoding(m_values.encoding);
  settings().encoding = m_values.encoding;
}

// A group box's access key always reaches its text field, not the control of the group
// that last had the focus.
bool FormReplace::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == m_search || watched == m_replace)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is masked off, so Alt+Down from either arrow key opens the history; the
    // event is consumed and the field never sees it.
    if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier) {
      show_text_history(static_cast<RichTextField*>(watched));
      return true;
    }
  }
  if (event->type() == QEvent::Shortcut) {
    // The field takes the focus and true is returned, so the group box never handles its own
    // shortcut.
    if (watched == m_search_group) return m_search->setFocus(Qt::ShortcutFocusReason), true;
    if (watched == m_replace_group) return m_replace->setFocus(Qt::ShortcutFocusReason), true;
  }
  return FormBase::eventFilter(watched, event);
}

void FormReplace::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a left double click resets the encoding; the base handler still runs for every button.
  if (event->button() == Qt::LeftButton) reset_encoding();
  FormBase::mouseDoubleClickEvent(event);
}

void FormReplace::show_syntax() {
  const std::uint32_t flags = settings().flags;
  QString text = QStringLiteral("Regular e&xpression");
  // Basic is tested before extended, so basic wins when both flags are set; with neither set the
  // text has no suffix.
  if (flags & option_bit::syntax_basic)
    text += QStringLiteral(" (%1)").arg(string_text(posix_basic_text));
  else if (flags & option_bit::syntax_extended)
    text += QStringLiteral(" (%1)").arg(string_text(posix_extended_text));
  m_options[regex]->setText(text);
}

void FormReplace::settings_changed() {
  show_syntax();
  // Before load_settings has filled the lists there is nothing to match, so only the syntax text
  // is updated.
  if (m_encoding->count() == 0) return;
  const std::wstring& fallback = settings().fallback_encoding;
  if (fallback != m_values.fallback_encoding) {
    // A stored fallback that is not in the list is ignored, and m_values keeps its old fallback.
    if (const int index = m_fallback->findText(to_qt(fallback), Qt::MatchFixedString); index >= 0) {
      m_fallback->setCurrentIndex(index);
      // m_values takes the list's own spelling, which may differ in case from the stored name.
      m_values.fallback_encoding = from_qt(m_fallback->itemText(index));
    }
  }
  const std::wstring& stored = settings().encoding;
  if (stored == m_values.encoding) return;
  const int index = m_encoding->findText(to_qt(stored), Qt::MatchFixedString);
  // A stored encoding missing from the list leaves both the selection and m_values.encoding as
  // they were.
  if (index < 0) return;
  m_encoding->setCurrentIndex(index);
  m_values.encoding = from_qt(m_encoding->itemText(index));
  enable_fallback();
}

// The fields and the filter boxes follow the font settings; the encoding list keeps its font.
void FormReplace::apply_fonts() {
  constexpr std::size_t face_limit = 31;
  const QFont field_font = program_font(m_search->font(), m_field_base_twips, m_field_face, face_limit);
  m_search->setFont(field_font);
  m_replace->setFont(field_font);
  // The least heights are worked out again because they depend on the new font's line spacing.
  set_least_height(m_search);
  set_least_height(m_replace);
  const QFont combo_font = program_font(m_include->font(), m_combo_base_twips, m_combo_face, face_limit);
  m_include->setFont(combo_font);
  m_exclude->setFont(combo_font);
  // Both the form's layout and the scroll content's layout are invalidated, so both take up the
  // new font sizes.
  for (QLayout* changed : {layout(), findChild<QWidget*>(QStringLiteral("replaceControls"))->layout()})
    if (changed != nullptr) changed->invalidate();
}

}  // namespace corvasta::ui
