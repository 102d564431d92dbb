// The Replace page with the folder selector and the log on a temporary folder tree: its
// controls, the settings it loads and writes back, the check of its values, and Replace
// All, Undo, Redo and Delete Undo Files run from it.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QToolButton>
#include <QTimer>

#include <cmath>
#include <functional>

#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "files/encodings.h"
#include "ui/editable_combo.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/replace_commands.h"
#include "ui/rich_text_field.h"
#include "ui/run_context.h"
#include "ui_test_support.h"

using corvasta::settings;
using corvasta::undo_store;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;
using corvasta::ui::FormReplace;
namespace mode_bit = corvasta::mode_bit;
namespace option_bit = corvasta::option_bit;

namespace {

// The pieces of the main window this page works with, side by side.
struct Window {
  // host owns every pane: context is parented to it directly, and the layout made in the
  // constructor reparents the other three, so destroying a Window destroys them all.
  QWidget host;
  corvasta::ui::RunContext* context = new corvasta::ui::RunContext(&host);
  corvasta::ui::FolderPane* folders = new corvasta::ui::FolderPane;
  FormReplace* form = new FormReplace;
  corvasta::ui::LogPage* log = new corvasta::ui::LogPage;

  // Lays out folder pane, page and log side by side in a 1200 by 600 window and makes it the
  // active window so key presses in the tests reach it.
  Window() {
    auto* layout = new QHBoxLayout(&host);
    layout->addWidget(folders);
    layout->addWidget(form);
    layout->addWidget(log);
    // Esc is an application shortcut so it works whatever has the focus, including while a run
    // processes events; it cancels only when the commands report that a cancel is possible.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &host);
    escape->setContext(Qt::ApplicationShortcut);
    QObject::connect(escape, &QShortcut::activated, form, [this] {
      if (form->commands().can_cancel()) form->commands().cancel();
    });
    host.resize(1200, 600);
    host.show();
    QApplication::setActiveWindow(&host);
    (void)QTest::qWaitForWindowActive(&host);
    // The folder tree is listed once the window is shown, so check can select folders at once.
    folders->tree()->refresh_tree();
  }
  // Plain text of the log pane, used to see what a run has written.
  QString log_text() const { return log->text_field().toPlainText(); }
};

// Puts the shared settings record back to known values before each test; settings() is one record
// shared by every Window and outlives window.reset, so values would otherwise carry over between
// tests.
void reset_settings() {
  corvasta::AppSettings& record = settings();
  record.flags = corvasta::default_option_flags;
  record.modes = 0;
  record.encoding.clear();
  record.fallback_encoding = L"windows-1252";
  record.include_filter.clear();
  record.exclude_filter.clear();
  record.include_history.clear();
  record.exclude_history.clear();
  record.font_scale = 100;
  record.monospaced = false;
}

}  // namespace

// Each test builds a fresh Window after text history, settings and undo store are reset and four
// files are laid out, so no test depends on the order they run in.
class FormReplaceTest : public QObject {
  Q_OBJECT

 private:
  TempTree disk;
  std::unique_ptr<Window> window;

  FormReplace& form() { return *window->form; }
  // Selects the folder in the tree and ticks its check box, which marks it for Replace All.
  void check(const QString& relative) {
    auto* tree = window->folders->tree();
    QVERIFY(tree->select_path(disk.wide(relative), false));
    tree->currentItem()->setCheckState(0, Qt::Checked);
  }
  // Focuses the field, selects its whole text and types, so the typed text replaces what the field
  // held, as from a user.
  void type(corvasta::ui::RichTextField* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  // Sets the include combo's edit text directly, as typing would.
  void set_include(const QString& text) { form().include_combo()->setEditText(text); }
  // Opens a field's history list with open and picks its entry at index from the keyboard.
  void choose_from_history(corvasta::ui::RichTextField* field, int index, const std::function<void()>& open) {
    // picked is checked right after open returns, so open is expected to come back only once the
    // popup has been handled; the flag makes only the first popup found receive the keys.
    bool picked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* popup = QApplication::activePopupWidget();
      if (popup == nullptr || picked) return;
      picked = true;
      // index presses of Down move from the first entry to the wanted one, then Return picks it;
      // index 1 picks the second entry.
      for (int step = 0; step < index; ++step) QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, Qt::Key_Return);
    });
    poll.start(10);
    open();
    QVERIFY(picked);
    // The popup hands the focus back to the field once it has closed. Asked of the field's
    // window, which keeps its focus widget whether or not a busy machine has let it become
    // the active window again yet.
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QTRY_COMPARE(field->window()->focusWidget(), field);
  }

 private slots:
  void init() {
    // Clears the text history, the settings and every undo and redo step, so each test starts from
    // a blank store.
    corvasta::test::forget_text_history();
    reset_settings();
    // DeleteUndoFiles runs until both counts are zero; a FakeContext and a FakeLog exist for the
    // length of each call.
    while (undo_store().undo_count() || undo_store().redo_count()) {
      corvasta::test::FakeContext context;
      corvasta::test::FakeLog log;
      undo_store().DeleteUndoFiles();
    }
    // QFileInfo::path drops the file name, so this makes top, top/sub and top/sub/deeper.
    for (const char* name : {"top/one.txt", "top/sub/two.txt", "top/sub/deeper/three.txt", "top/other.log"})
      disk.folder(QFileInfo(QString::fromLatin1(name)).path());
    // Every file holds "red", so which files change after Replace All shows which were searched;
    // other.log keeps its text in every run below.
    disk.file(QStringLiteral("top/one.txt"), "red apple\n");
    disk.file(QStringLiteral("top/sub/two.txt"), "red red\n");
    disk.file(QStringLiteral("top/sub/deeper/three.txt"), "a red door\n");
    disk.file(QStringLiteral("top/other.log"), "red\n");
    // The window is built last so its folder tree lists the files already on disk.
    window = std::make_unique<Window>();
  }

  void cleanup() {
    window.reset();
    // The shared undo store is told no backups exist before the files are removed.
    undo_store().backups_exist = false;
    disk.clear();
  }

  // Every control with its text and access key, in the page's tab order.
  void controls_and_access_keys() {
    // The order must match the Option values 0 to 6, since the loop casts each index to
    // FormReplace::Option.
    const QStringList boxes{"Regular e&xpression",
                            "Match &whole words",
                            "Match &case",
                            "A&utomatically select subfolders when a folder is checked",
                            "&Literal replacement",
                            "\".\" m&atches end of line characters",
                            "\".\" matches &null characters"};
    for (int index = 0; index < boxes.size(); ++index)
      QCOMPARE(form().option_box(FormReplace::Option(index))->text(), boxes[index]);
    QStringList groups;
    // Every label must have a buddy, or its access key would move the focus nowhere.
    for (const QGroupBox* group : form().findChildren<QGroupBox*>()) groups << group->title();
    QCOMPARE(groups, QStringList({"&Search for:", "&Replace with:", "File filters:"}));
    QStringList labels;
    for (const QLabel* label : form().findChildren<QLabel*>()) {
      labels << label->text();
      QVERIFY(label->buddy() != nullptr);
    }
    QCOMPARE(labels, QStringList({"&Include:", "&Exclude:", "Enco&ding:", "Fallbac&k:"}));
    // The include combo starts with the page's initial entries; the exclude combo starts empty.
    QCOMPARE(form().include_combo()->entries(), FormReplace::initial_include_entries);
    QCOMPARE(form().exclude_combo()->count(), 0);
  }

  // "Automatic" first, then every encoding sorted; the fallback list holds the encodings
  // alone and is open only under "Automatic".
  void encoding_list_is_sorted_and_complete() {
    QComboBox* combo = form().encoding_combo();
    // 66 entries are "Automatic" plus 65 encodings, the same 65 the fallback list holds.
    QCOMPARE(combo->count(), 66);
    QCOMPARE(combo->itemText(0), QStringLiteral("Automatic"));
    // Starting at index 2 compares each entry with the one before it from index 1 on, leaving
    // "Automatic" at index 0 out of the sort check.
    for (int index = 2; index < combo->count(); ++index)
      QVERIFY(combo->itemText(index - 1).compare(combo->itemText(index), Qt::CaseInsensitive) <= 0);
    // With no stored encoding, cleared by reset_settings, the page reports the locale's encoding.
    QCOMPARE(qt(form().values().encoding), qt(corvasta::locale_encoding_text()));
    QComboBox* fallback = form().fallback_combo();
    QCOMPARE(fallback->count(), 65);
    // The fallback comes from reset_settings and is disabled while the encoding is not
    // "Automatic".
    QCOMPARE(fallback->currentText(), QStringLiteral("windows-1252"));
    QVERIFY(!fallback->isEnabled());
    combo->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice; the
    // test emits it to run the handler that stores the setting.
    emit combo->activated(0);
    QVERIFY(fallback->isEnabled());
    QCOMPARE(qt(settings().encoding), QStringLiteral("Automatic"));
    const int latin9 = fallback->findText(QStringLiteral("iso-8859-15"));
    fallback->setCurrentIndex(latin9);
    emit fallback->activated(latin9);
    QCOMPARE(qt(settings().fallback_encoding), QStringLiteral("iso-8859-15"));
    // Index 1 is the first real encoding; choosing it disables the fallback again.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QVERIFY(!fallback->isEnabled());
  }

  // Group boxes' access keys reach their fields; a label's reaches its combo box.
  void access_keys_reach_their_fields() {
    form().option_box(FormReplace::regex)->setFocus();
    QTest::keyClick(&window->host, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form().search_field());
    QTest::keyClick(&window->host, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form().replace_field());
    QTest::keyClick(&window->host, Qt::Key_I, Qt::AltModifier);
    // The focus may land on the combo's own line edit, a child of it, or on the combo itself.
    QVERIFY(form().include_combo()->isAncestorOf(QApplication::focusWidget()) ||
            QApplication::focusWidget() == form().include_combo());
  }

  void loads_the_stored_values() {
    // The window is destroyed first so the new one reads the stored values when it is built.
    window.reset();
    settings().modes = mode_bit::regex | mode_bit::dot_matches_null;
    settings().include_history = {L"*.cpp *.h", L"*.h"};
    settings().include_filter = L"*.h";  // an entry merely beginning with it must not replace it
    settings().encoding = L"iso-8859-15";
    window = std::make_unique<Window>();
    QVERIFY(form().option_box(FormReplace::regex)->isChecked());
    QVERIFY(form().option_box(FormReplace::dot_null)->isChecked());
    QVERIFY(!form().option_box(FormReplace::match_case)->isChecked());
    QCOMPARE(form().include_combo()->entries(), QStringList({"*.cpp *.h", "*.h"}));
    QCOMPARE(form().include_combo()->currentText(), QStringLiteral("*.h"));
    // Compared in lower case, since the list may spell the name in other case than the setting.
    QCOMPARE(form().encoding_combo()->currentText().toLower(), QStringLiteral("iso-8859-15"));
  }

  void unknown_stored_encoding_selects_nothing() {
    window.reset();
    // An encoding absent from the list leaves the combo with no selection (index -1), yet values()
    // still reports the stored text.
    settings().encoding = L"no-such-charset";
    window = std::make_unique<Window>();
    QCOMPARE(form().encoding_combo()->currentIndex(), -1);
    QCOMPARE(qt(form().values().encoding), QStringLiteral("no-such-charset"));
  }

  // Values are written back only after a command found them valid; the encoding and the
  // automatic subfolder box are stored the moment they change.
  void settings_written_back_only_when_valid() {
    // First round: no command runs, so only the subfolder box, clicked as a user would, and the
    // chosen encoding reach the settings once the window is gone.
    form().option_box(FormReplace::match_case)->setChecked(true);
    set_include(QStringLiteral("*.log"));
    QTest::mouseClick(form().option_box(FormReplace::auto_subfolders), Qt::LeftButton);
    const int latin = form().encoding_combo()->findText(QStringLiteral("iso-8859-1"), Qt::MatchFixedString);
    QVERIFY(latin >= 0);
    form().encoding_combo()->setCurrentIndex(latin);
    emit form().encoding_combo()->activated(latin);
    window.reset();
    // match case and "*.log" were never checked by a command, so only the auto_subfolders bit and
    // the encoding are stored.
    QCOMPARE(settings().modes, mode_bit::auto_subfolders);
    QVERIFY(settings().include_filter.empty());
    QCOMPARE(qt(settings().encoding).toLower(), QStringLiteral("iso-8859-1"));

    // Second round: validate succeeds and writes the modes and the filter; auto_subfolders is
    // still set because the new window loaded it from the first round.
    window = std::make_unique<Window>();
    form().option_box(FormReplace::match_case)->setChecked(true);
    set_include(QStringLiteral("*.log"));
    QVERIFY(form().commands().validate());
    window.reset();
    QCOMPARE(settings().modes, mode_bit::auto_subfolders | mode_bit::match_case);
    QCOMPARE(qt(settings().include_filter), QStringLiteral("*.log"));

    window = std::make_unique<Window>();
    form().option_box(FormReplace::whole_words)->setChecked(true);
    // With file name expressions off, "a|b" is refused as a wildcard, as the bad filter rows show;
    // Answers takes the warning.
    set_include(QStringLiteral("a|b"));
    {
      Answers answers;
      QVERIFY(!form().commands().validate());
    }
    window.reset();
    QCOMPARE(qt(settings().include_filter), QStringLiteral("*.log"));  // the failed check wrote nothing
  }

  void bad_expression_is_shown_with_the_caret_at_the_fault() {
    form().option_box(FormReplace::regex)->setChecked(true);
    // "ab(cd" leaves a group unclosed, so validate fails with one warning and the focus back in
    // the search field.
    type(form().search_field(), QStringLiteral("ab(cd"));
    Answers answers;
    QVERIFY(!form().commands().validate());
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].caption, QStringLiteral("Please correct the regular expression"));
    QCOMPARE(answers.asked[0].icon, QMessageBox::Warning);
    QVERIFY(form().search_field()->hasFocus());
    // The open parenthesis is at index 2 of "ab(cd", so the caret is placed at or after it.
    QVERIFY(form().search_field()->textCursor().position() >= 2);
    QVERIFY(!form().valid());
    // Literal text is not compiled.
    form().option_box(FormReplace::regex)->setChecked(false);
    QVERIFY(form().commands().validate());
  }

  // Each row gives include, exclude, whether names are expressions, the expected caption (empty
  // when validate should succeed), the expected text (empty when not checked) and the name of the
  // field that should get the focus.
  void bad_filters_are_shown_data() {
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<bool>("regex_names");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");
    QTest::newRow("wildcard bar") << "*.txt|*.c" << "" << false << "These characters are invalid in wildcards"
                                  << "/:\\\"<>|" << "Include";
    QTest::newRow("exclude slash") << "*.txt" << "a/b" << false << "These characters are invalid in wildcards"
                                   << "/:\\\"<>|" << "Exclude";
    QTest::newRow("name expression") << ".*\\.(txt" << "" << true << "Please correct the wildcard regular expression"
                                     << "" << "Include";
    // With file name expressions on, the bar is alternation, so a text refused as a wildcard
    // passes.
    QTest::newRow("bar as expression") << "a|b" << "" << true << "" << "" << "";
  }
  void bad_filters_are_shown() {
    QFETCH(QString, include);
    QFETCH(QString, exclude);
    QFETCH(bool, regex_names);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(QString, focus);
    // The flag is set in the shared settings directly; reset_settings in the next init clears it
    // again.
    if (regex_names) settings().flags |= option_bit::filename_regex;
    set_include(include);
    form().exclude_combo()->setEditText(exclude);
    Answers answers;
    QCOMPARE(form().commands().validate(), caption.isEmpty());
    if (caption.isEmpty()) return;
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].caption, caption);
    if (!text.isEmpty()) QCOMPARE(answers.asked[0].text, text);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused != nullptr);
    // The focus may rest on an unnamed child such as a combo's line edit, so the parent's object
    // name is used when the focused widget has none.
    QCOMPARE(focused->objectName().isEmpty() ? focused->parentWidget()->objectName() : focused->objectName(), focus);
  }

  // The deepest search expression and replacement that run, and one level more, refused in
  // the validation message box with the caret where the level too many opens.
  void nesting_limits_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QByteArray>("content");
    // nested(depth, inside) wraps inside in depth pairs of parentheses; nested(2, "x") gives
    // "((x))".
    const auto nested = [](int depth, const QString& inside) {
      return QString(depth, QLatin1Char('(')) + inside + QString(depth, QLatin1Char(')'));
    };
    // A replacement nested 1000 deep is accepted and turns "red apple" into "x apple".
    QTest::newRow("deepest replacement") << "red" << nested(1000, "x") << "" << "" << 0 << QByteArray("x apple\n");
    // One level more is refused; caret 1000 lies just after the first 1000 '(' characters, where
    // level 1001 opens, and the file is left as it was.
    QTest::newRow("replacement too deep") << "red" << nested(1001, "x") << "Please correct the replacement format"
                                          << "The replacement nests groups and conditionals more than 1000 deep."
                                          << 1000 << QByteArray("red apple\n");
    // Each "?1a" opens a conditional on group 1; with 1000 of them the run writes 1000 a's in
    // place of "red". At 1001 the refusal puts the caret at 3000, three characters per
    // conditional, where the one too many opens.
    QTest::newRow("deepest conditionals") << "(r)ed" << QString("?1a").repeated(1000) << "" << "" << 0
                                          << QByteArray(QByteArray("a").repeated(1000) + " apple\n");
    QTest::newRow("conditionals too deep") << "(r)ed" << QString("?1a").repeated(1001)
                                           << "Please correct the replacement format"
                                           << "The replacement nests groups and conditionals more than 1000 deep."
                                           << 3000 << QByteArray("red apple\n");
    // The search expression runs at 399 levels and is refused at 400 with the expression engine's
    // own message; caret -1 means the caret is not checked.
    QTest::newRow("deepest expression") << nested(399, "red") << "R" << "" << "" << 0 << QByteArray("R apple\n");
    QTest::newRow("expression too deep") << nested(400, "red") << "R" << "Please correct the regular expression"
                                         << "Exceeded nested brace limit." << -1 << QByteArray("red apple\n");
  }
  void nesting_limits() {
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QByteArray, content);
    // Clears the format bits and selects extended format, under which these rows' groups and
    // conditionals are read.
    settings().flags = (settings().flags & ~option_bit::format_mask) | option_bit::format_extended;
    form().option_box(FormReplace::regex)->setChecked(true);
    form().search_field()->setPlainText(search);
    form().replace_field()->setPlainText(replacement);
    check(QStringLiteral("top"));
    Answers answers;
    // replace_all checks the values first; on a refusal the file keeps "red apple", which the
    // content column records.
    form().commands().replace_all();
    QCOMPARE(disk.read(QStringLiteral("top/one.txt")), content);
    if (caption.isEmpty()) {
      QCOMPARE(answers.asked.size(), std::size_t{0});
      return;
    }
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].caption, caption);
    QVERIFY2(answers.asked[0].text.startsWith(text), qPrintable(answers.asked[0].text));
    QCOMPARE(answers.asked[0].icon, QMessageBox::Warning);
    QVERIFY(!form().valid());
    // A negative caret ends the test before the focus and caret checks.
    if (caret < 0) return;
    QVERIFY(form().replace_field()->hasFocus());
    QCOMPARE(form().replace_field()->textCursor().position(), caret);
  }

  // Replace All needs a search text, a checked folder and a non-empty include filter; with nothing
  // run yet, undo, redo, deleting undo files and cancel are all unavailable.
  void enabling_rules() {
    auto& commands = form().commands();
    QVERIFY(!commands.can_replace_all());
    type(form().search_field(), QStringLiteral("red"));
    QVERIFY(!commands.can_replace_all());  // no folder checked
    check(QStringLiteral("top"));
    QVERIFY(commands.can_replace_all());
    set_include(QString());
    QVERIFY(!commands.can_replace_all());
    QVERIFY(!commands.can_undo() && !commands.can_redo() && !commands.can_delete_undo_files() && !commands.can_cancel());
  }

  // Ticking with and without automatic subfolders decides which files change.
  void replace_all_in_checked_folders_data() {
    // In the automatic row the box is clicked before top is ticked, so its subfolders are ticked
    // as well; otherwise only top's own .txt file changes.
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("one folder") << false << QStringList({"top/one.txt"});
    QTest::newRow("with subfolders") << true
                                     << QStringList({"top/one.txt", "top/sub/two.txt", "top/sub/deeper/three.txt"});
  }
  void replace_all_in_checked_folders() {
    QFETCH(bool, automatic);
    QFETCH(QStringList, changed);
    if (automatic) QTest::mouseClick(form().option_box(FormReplace::auto_subfolders), Qt::LeftButton);
    check(QStringLiteral("top"));
    type(form().search_field(), QStringLiteral("red"));
    type(form().replace_field(), QStringLiteral("blue"));
    QSignalSpy folder_used(&form().commands(), &corvasta::ui::ReplaceCommands::folder_used);
    form().commands().replace_all();
    // Each changed file contains "blue" and has a backup with the "-00" suffix; each unchanged one
    // has neither.
    for (const QString file : {"top/one.txt", "top/sub/two.txt", "top/sub/deeper/three.txt"}) {
      const bool expected = changed.contains(file);
      QCOMPARE(disk.read(file).contains("blue"), expected);
      QCOMPARE(disk.exists(file + "-00"), expected);
    }
    // other.log never changes: the include filter recorded below is "*.txt".
    QCOMPARE(disk.read(QStringLiteral("top/other.log")), QByteArray("red\n"));
    QVERIFY(window->log_text().contains(QStringLiteral("BEGIN REPLACE COMMAND")));
    // The include filter that ran goes to the top of its list.
    QCOMPARE(form().include_combo()->itemText(0), QStringLiteral("*.txt"));
    // One run emits folder_used once and adds exactly one undo step.
    QCOMPARE(folder_used.size(), 1);
    QCOMPARE(undo_store().undo_count(), std::size_t{1});
  }

  void undo_then_redo() {
    check(QStringLiteral("top"));
    type(form().search_field(), QStringLiteral("red"));
    type(form().replace_field(), QStringLiteral("blue"));
    form().commands().replace_all();
    QCOMPARE(disk.read(QStringLiteral("top/one.txt")), QByteArray("blue apple\n"));
    QVERIFY(form().commands().can_undo() && !form().commands().can_redo());
    // Undo restores the text and removes the "-00" backup; redo writes the change again and makes
    // the backup again.
    form().commands().undo();
    QCOMPARE(disk.read(QStringLiteral("top/one.txt")), QByteArray("red apple\n"));
    QVERIFY(!disk.exists(QStringLiteral("top/one.txt-00")));
    QVERIFY(form().commands().can_redo());
    form().commands().redo();
    QCOMPARE(disk.read(QStringLiteral("top/one.txt")), QByteArray("blue apple\n"));
    QVERIFY(disk.exists(QStringLiteral("top/one.txt-00")));
  }

  void delete_undo_files_data() {
    // Answers are stored as int in the data table and cast back to StandardButton before use.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("kept");
    QTest::newRow("yes") << int(QMessageBox::Yes) << false;
    QTest::newRow("no") << int(QMessageBox::No) << true;
  }
  void delete_undo_files() {
    QFETCH(int, answer);
    QFETCH(bool, kept);
    check(QStringLiteral("top"));
    type(form().search_field(), QStringLiteral("red"));
    form().commands().replace_all();
    QVERIFY(disk.exists(QStringLiteral("top/one.txt-00")));
    Answers answers({static_cast<QMessageBox::StandardButton>(answer)});
    form().commands().delete_undo_files();
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("This action will prevent you from undoing any changes you have "
                                                   "made.\nDo you want to proceed?"));
    QCOMPARE(answers.asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes removes the backup and undo becomes unavailable; No keeps both.
    QCOMPARE(disk.exists(QStringLiteral("top/one.txt-00")), kept);
    QCOMPARE(form().commands().can_undo(), kept);
  }

  // The described text, and a hint after it for a list written with ';' or ','.
  void no_files_matched_data() {
    QTest::addColumn<QString>("include");
    QTest::addColumn<QString>("message");
    // The hint is added only when the include text holds ';' or ','.
    const QString hint =
        QStringLiteral("\n\nSeparate wildcards with blanks, for example \"*.txt *.htm\", not with ';' or ','.");
    QTest::newRow("plain") << "*.none" << "No files matched *.none";
    QTest::newRow("semicolon") << "*.none;*.nix" << "No files matched *.none;*.nix" + hint;
    QTest::newRow("comma") << "*.none, *.nix" << "No files matched *.none, *.nix" + hint;
  }
  void no_files_matched() {
    QFETCH(QString, include);
    QFETCH(QString, message);
    check(QStringLiteral("top"));
    type(form().search_field(), QStringLiteral("red"));
    set_include(include);
    Answers answers;
    // No file matches, so one message names the filter; the filter is not added to the list and no
    // undo step is made.
    form().commands().replace_all();
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, message);
    QCOMPARE(answers.asked[0].caption, QStringLiteral("Corvasta"));
    QCOMPARE(form().include_combo()->entries(), FormReplace::initial_include_entries);
    QCOMPARE(undo_store().undo_count(), std::size_t{0});
  }

  // Replace All and the test commands put their texts on top of the lists; Alt+Down (or the
  // drop button) offers them; the texts of the last run come back at the next start, read
  // from the state folder beside the undo journal.
  void search_and_replacement_history() {
    // The history button stays disabled while the search history is empty.
    QVERIFY(!form().history_button(form().search_field())->isEnabled());
    check(QStringLiteral("top"));
    // Three runs with red, apple and red: the repeated text moves up rather than appearing twice,
    // leaving red then apple, and their upper-case replacements likewise.
    for (const QString& search : {QStringLiteral("red"), QStringLiteral("apple"), QStringLiteral("red")}) {
      type(form().search_field(), search);
      type(form().replace_field(), search.toUpper());
      form().commands().replace_all();
    }
    QCOMPARE(form().text_history().searches, QStringList({"red", "apple"}));
    QCOMPARE(form().text_history().replacements, QStringList({"RED", "APPLE"}));
    QVERIFY(form().history_button(form().search_field())->isEnabled());

    // Alt+Down opens the search history and index 1 picks "apple".
    choose_from_history(form().search_field(), 1, [&] {
      form().search_field()->setFocus();
      QTest::keyClick(form().search_field(), Qt::Key_Down, Qt::AltModifier);
    });
    QCOMPARE(form().search_field()->toPlainText(), QStringLiteral("apple"));
    // Ctrl+Z in the field undoes the pick, bringing back "red".
    QTest::keyClick(form().search_field(), Qt::Key_Z, Qt::ControlModifier);  // one step back
    QCOMPARE(form().search_field()->toPlainText(), QStringLiteral("red"));
    // The drop button opens the replacement history; index 0 is the newest, "RED".
    choose_from_history(form().replace_field(), 0,
                        [&] { form().history_button(form().replace_field())->click(); });
    QCOMPARE(form().replace_field()->toPlainText(), QStringLiteral("RED"));

    // Destroying the window writes the history file under XDG_STATE_HOME, and text_history_path
    // reports that same path; the next window reads it and restores the last run's texts.
    window.reset();
    const QString kept = qEnvironmentVariable("XDG_STATE_HOME") + "/Orlend/Corvasta/text-history.json";
    QVERIFY(QFile::exists(kept));
    QCOMPARE(corvasta::ui::text_history_path(), kept);
    window = std::make_unique<Window>();
    QCOMPARE(form().search_field()->toPlainText(), QStringLiteral("red"));  // as last run
    QCOMPARE(form().replace_field()->toPlainText(), QStringLiteral("RED"));
    QCOMPARE(form().text_history().searches, QStringList({"red", "apple"}));
  }

  // At most 16 texts, newest first; a text run again moves up, letter case counting.
  void history_keeps_sixteen() {
    QStringList list;
    // Twenty texts t0 to t19 leave t19 down to t4; t10 again moves to the top; T10, differing in
    // case, is new and pushes t4 out; the empty text adds nothing, so the last entry is t5 and the
    // limit works out to 16.
    for (int n = 0; n < 20; ++n) corvasta::ui::TextHistory::record(list, QStringLiteral("t%1").arg(n));
    corvasta::ui::TextHistory::record(list, QStringLiteral("t10"));
    corvasta::ui::TextHistory::record(list, QStringLiteral("T10"));
    corvasta::ui::TextHistory::record(list, QString());
    QCOMPARE(list.size(), corvasta::ui::TextHistory::limit);
    QCOMPARE(list.mid(0, 4), QStringList({"T10", "t10", "t19", "t18"}));
    QCOMPARE(list.back(), QStringLiteral("t5"));
  }

  // The include list: a text differing only in case replaces its entry at the top; a new
  // text on a full list pushes the last entry out.
  void include_history() {
    corvasta::ui::EditableCombo& combo = *form().include_combo();
    // The entries afterwards: the new spelling first, then the remaining initial entries.
    combo.record(QStringLiteral("*.HTML *.HTM"), FormReplace::history_limit);
    QCOMPARE(combo.entries(), QStringList({"*.HTML *.HTM", "*.txt", "*"}));
    QStringList full;
    // A full list "*.0" onwards; recording "*.new" puts it first and drops the last, so "*.30" at
    // the last index means history_limit is 32.
    for (int index = 0; index < FormReplace::history_limit; ++index) full << QStringLiteral("*.%1").arg(index);
    combo.set_entries(full);
    combo.record(QStringLiteral("*.new"), FormReplace::history_limit);
    QCOMPARE(combo.count(), FormReplace::history_limit);
    QCOMPARE(combo.itemText(0), QStringLiteral("*.new"));
    QCOMPARE(combo.itemText(FormReplace::history_limit - 1), QStringLiteral("*.30"));
    // After recording, the line edit's cursor sits at the start of the text.
    QCOMPARE(combo.lineEdit()->cursorPosition(), 0);
  }

  // Esc while a run works through many files stops it after the current file; the files
  // not reached stay as they were.
  void escape_cancels_a_long_run() {
    disk.folder(QStringLiteral("many"));
    // 300 files f000 to f299, each holding "red", make the run long enough to be stopped midway.
    for (int index = 0; index < 300; ++index)
      disk.file(QStringLiteral("many/f%1.txt").arg(index, 3, 10, QChar('0')), "red\n");
    check(QStringLiteral("many"));
    type(form().search_field(), QStringLiteral("red"));
    // checks counts ticks after the condition holds; Esc is sent on the first such tick only.
    int checks = 0;
    // Press Esc once the run has written its first lines.
    QTimer escape;
    // The zero-interval timer fires whenever the run lets events through; it waits until the
    // context is busy and the log names f010.txt, so at least that far has been reached.
    QObject::connect(&escape, &QTimer::timeout, [&] {
      if (!window->context->IsBusy() || !window->log_text().contains(QStringLiteral("f010.txt"))) return;
      if (checks++ == 0) QTest::keyClick(form().search_field(), Qt::Key_Escape);
    });
    escape.start(0);
    form().commands().replace_all();
    escape.stop();
    // The condition held at least once, so Esc was sent while the run was busy.
    QCOMPARE(checks > 0, true);
    int changed = 0;
    for (int index = 0; index < 300; ++index)
      changed += disk.read(QStringLiteral("many/f%1.txt").arg(index, 3, 10, QChar('0'))) != "red\n";
    // Some files changed and some did not, so the run stopped partway; the context is idle again
    // afterwards.
    QVERIFY2(changed > 0 && changed < 300, qPrintable(QString::number(changed)));
    QVERIFY(!window->context->IsBusy());
  }

  void double_click_on_the_background_resets_the_encoding() {
    form().encoding_combo()->setCurrentIndex(0);
    // A double click at (2, 2) hits the page's background rather than a control and sets the
    // encoding back to the locale's.
    QTest::mouseDClick(&form(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(qt(settings().encoding), qt(corvasta::locale_encoding_text()));
    QCOMPARE(form().encoding_combo()->currentText().toLower(), qt(corvasta::locale_encoding_text()).toLower());
  }

  void an_encoding_set_from_outside_is_shown() {
    settings().encoding = L"ISO-8859-2";
    // notify_changed tells the page the shared settings changed, and the page shows the new
    // encoding.
    settings().notify_changed();
    QCOMPARE(form().encoding_combo()->currentText().toLower(), QStringLiteral("iso-8859-2"));
  }

  void fonts_follow_the_size_and_fixed_pitch_settings() {
    const double base = form().search_field()->font().pointSizeF();
    settings().font_scale = 120;
    settings().monospaced = true;
    settings().monospaced_font = L"DejaVu Sans Mono and a name far longer than thirty-one";
    form().apply_fonts();
    // Scale 120 gives base times 1.2, rounded up to a twentieth of a point: base 10 gives 12, base
    // 9 gives ceil(216) / 20 = 10.8.
    QCOMPARE(form().search_field()->font().pointSizeF(), std::ceil(base * 20 * 1.2) / 20);
    // The family name is cut to its first 31 characters.
    QCOMPARE(form().search_field()->font().family(), QStringLiteral("DejaVu Sans Mono and a name far"));
    QCOMPARE(form().replace_field()->font(), form().search_field()->font());
    // The include combo's font grows as well; only its size is checked here.
    QVERIFY(form().include_combo()->font().pointSizeF() > base);
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<FormReplaceTest>(argc, argv); }

#include "form_replace_test.moc"
