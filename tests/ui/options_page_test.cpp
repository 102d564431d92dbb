// The Options page on its own, driven by mouse and keyboard: its items and their states
// from the settings, the radio groups, Apply and Reset, the changes that follow a new
// syntax, the screen-reader markers and the images for light and dark backgrounds.
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include <bit>
#include <initializer_list>

#include "config/app_settings.h"
#include "engine/search/search_expression.h"
#include "ui/option_tree.h"
#include "ui/options_page.h"
#include "ui_test_support.h"

using corvasta::settings;
using corvasta::ui::OptionsPage;
using corvasta::ui::OptionTree;
namespace option_bit = corvasta::option_bit;

Q_DECLARE_METATYPE(std::uint32_t)

namespace {

std::uint32_t bits(std::initializer_list<int> numbers) {
  std::uint32_t word = 0;
  for (const int number : numbers) word |= 1u << number;
  return word;
}

// Counts SettingsObserver calls.
class Observer : public corvasta::SettingsObserver {
 public:
  void settings_changed() override { ++calls; }
  int calls = 0;
};

}  // namespace

class OptionsPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<OptionsPage> page;

  OptionTree* tree() const { return page->tree(); }
  QTreeWidgetItem* item(int bit) const { return tree()->item_of(bit + 1); }
  // The states of all 28 items as an option word.
  std::uint32_t states() const {
    std::uint32_t word = 0;
    for (int bit = 0; bit < 28; ++bit)
      if (tree()->state(bit)) word |= 1u << bit;
    return word;
  }
  void open(std::uint32_t flags) {
    settings().flags = flags;
    page = std::make_unique<OptionsPage>();
    page->resize(900, 900);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
  }
  // A point on the item's text, on its image, or in the empty part of its row.
  enum class Spot { text, image, blank };
  QPoint spot(QTreeWidgetItem* target, Spot where) const {
    const QRect row = tree()->visualItemRect(target);
    const int image = tree()->iconSize().width();
    switch (where) {
      case Spot::image: return {row.left() + image / 2 + 2, row.center().y()};
      case Spot::text: return {row.left() + image + 12, row.center().y()};
      case Spot::blank: break;
    }
    return {tree()->viewport()->width() - 5, row.center().y()};
  }
  void click(int bit, Spot where = Spot::text) {
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, spot(item(bit), where));
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  }

 private slots:
  void cleanup() {
    page.reset();
    QAccessible::setActive(false);
  }

  // Every heading and item in order, each item in the state of its bit.
  void items_follow_the_settings() {
    open(corvasta::default_option_flags);
    QStringList texts;
    for (int heading = 0; heading < tree()->topLevelItemCount(); ++heading) {
      texts << tree()->topLevelItem(heading)->text(0);
      for (int child = 0; child < tree()->topLevelItem(heading)->childCount(); ++child)
        texts << tree()->topLevelItem(heading)->child(child)->text(0);
    }
    const QStringList expected{
        "Regular expression syntax:", "Perl/ECMAScript", "POSIX extended", "POSIX basic",
        "Common regular expression options:", "Use locale specific collation for character set ranges",
        "Allow newline separated lists to be used for alternatives.", "Perl/ECMAScript regular expression options:",
        "Disable Perl extensions", "Ignore unescaped whitespace in the expression",
        "Prohibit empty expressions/alternatives", "POSIX extended regular expression options:",
        "'\\' is literal in character sets such as [\\t]", "Disable back references",
        "POSIX basic regular expression options:", "Prohibit character classes such as [[:alnum:]]",
        "Prohibit bounded repeats such as a{2,3}", "'\\' is literal in character sets such as [\\t]",
        "'+' and '?' are literal, unless escaped with '\\'", "'|' is literal, unless escaped with '\\'",
        "Replacement format syntax:", "Perl", "Extended", "Simple", "File options:",
        "Match file names with a regular expression", "Reload the test file after each Replace All and Undo command",
        "Do not prompt to delete backup files when changing folders", "File system attribute filters:",
        "Match hidden files and folders", "Match system files and folders", "Match read-only files",
        "Logging options:", "Do not log files that have not been modified", "Literal line break characters:",
        "Carriage return and linefeed (Windows/DOS)", "Linefeed only (Unix)", "Carriage return only (Mac)"};
    QCOMPARE(texts, expected);
    QCOMPARE(states(), corvasta::default_option_flags);
    QCOMPARE(item(16)->parent()->text(0), QStringLiteral("Replacement format syntax:"));
    QVERIFY(tree()->topLevelItem(3)->isExpanded());
    // The initial word has the Perl format on, which Reset turns off.
    QVERIFY(!page->apply_button()->isEnabled());
    QVERIFY(page->reset_button()->isEnabled());
  }

  // A radio item clicked on turns the other radio items under its heading off; one that is
  // on already changes nothing and tells nothing.
  void radio_groups_data() {
    QTest::addColumn<int>("bit");
    QTest::addColumn<std::uint32_t>("expected");
    QTest::addColumn<int>("changes");
    const std::uint32_t start = bits({0, 15, 21, 26});
    QTest::newRow("syntax, with its automatic options") << 2 << bits({2, 3, 5, 15, 21, 26}) << 4;
    QTest::newRow("format") << 17 << bits({0, 17, 21, 26}) << 2;
    QTest::newRow("line breaks") << 25 << bits({0, 15, 21, 25}) << 2;
    QTest::newRow("already on") << 15 << start << 0;
    QTest::newRow("check box beside") << 22 << bits({0, 15, 21, 22, 26}) << 1;
  }
  void radio_groups() {
    QFETCH(int, bit);
    QFETCH(std::uint32_t, expected);
    QFETCH(int, changes);
    open(bits({0, 15, 21, 26}));
    QSignalSpy changed(tree(), &OptionTree::state_changed);
    QSignalSpy chosen(tree(), &OptionTree::radio_chosen);
    click(bit);
    QCOMPARE(states(), expected);
    QCOMPARE(changed.size(), changes);
    QCOMPARE(page->apply_button()->isEnabled(), changes != 0);
    QCOMPARE(chosen.size(), changes >= 2 ? 1 : 0);
    QCOMPARE(tree()->currentItem(), item(bit));
    QCOMPARE(QApplication::focusWidget(), tree());
  }

  // A radio item turned off through the tree's set operation changes only itself.
  void radio_set_off_alone() {
    open(bits({0, 15, 26}));
    tree()->set_state(27, false);
    QCOMPARE(states(), bits({0, 15}));
    tree()->set_state(27, true);
    QCOMPARE(states(), bits({0, 15, 26}));
  }

  // A new syntax clears every regular-expression option; a POSIX syntax then turns on locale
  // collation (bit 3) and "Disable Perl extensions" (bit 5). Items of other groups stay.
  void syntax_change_rules_data() {
    QTest::addColumn<std::uint32_t>("start");
    QTest::addColumn<int>("syntax");
    QTest::addColumn<std::uint32_t>("expected");
    const std::uint32_t others = bits({16, 18, 21, 24, 27});
    QTest::newRow("Perl to POSIX basic") << (bits({0, 4, 6, 9, 13}) | others) << 2 << (bits({2, 3, 5}) | others);
    QTest::newRow("Perl to POSIX extended") << (bits({0, 7, 14}) | others) << 1 << (bits({1, 3, 5}) | others);
    QTest::newRow("POSIX basic to Perl") << (bits({2, 3, 5, 11, 12}) | others) << 0 << (bits({0}) | others);
    QTest::newRow("POSIX basic to extended") << (bits({2, 3, 10}) | others) << 1 << (bits({1, 3, 5}) | others);
    QTest::newRow("same syntax again") << (bits({0, 4, 6}) | others) << 0 << (bits({0, 4, 6}) | others);
  }
  void syntax_change_rules() {
    QFETCH(std::uint32_t, start);
    QFETCH(int, syntax);
    QFETCH(std::uint32_t, expected);
    open(start);
    Observer observer;
    click(syntax);
    QCOMPARE(states(), expected);
    QCOMPARE(settings().flags, start);  // nothing is written before Apply
    QCOMPARE(page->apply_button()->isEnabled(), expected != start);
    if (expected == start) return;
    page->apply_button()->click();
    QCOMPARE(settings().flags, expected);
    QCOMPARE(observer.calls, 1);
    QVERIFY(!page->apply_button()->isEnabled());
  }

  // POSIX basic chosen and applied compiles as basic with no_intervals in effect (the same
  // setting as "Disable Perl extensions"); case ignored adds icase.
  void posix_basic_gives_basic_without_intervals() {
    open(corvasta::default_option_flags);
    click(2);
    page->apply_button()->click();
    namespace rc = boost::regex_constants;
    QCOMPARE(corvasta::MakeSyntaxOptions(true, true), rc::basic | rc::no_intervals);
    QCOMPARE(corvasta::MakeSyntaxOptions(true, false), rc::basic | rc::no_intervals | rc::icase);
  }

  // Reset changes only the tree; after Apply no format radio is on and the Extended format
  // applies. Reset is on while some item differs from its default.
  void reset_then_apply() {
    open(corvasta::default_option_flags | option_bit::match_read_only);
    Observer observer;
    QVERIFY(page->reset_button()->isEnabled());
    page->reset_button()->click();
    QCOMPARE(states(), bits({0, 26}));
    QCOMPARE(settings().flags, corvasta::default_option_flags | option_bit::match_read_only);
    QCOMPARE(observer.calls, 0);
    QVERIFY(page->apply_button()->isEnabled());
    QVERIFY(!page->reset_button()->isEnabled());
    page->apply_button()->click();
    QCOMPARE(settings().flags, bits({0, 26}));
    QCOMPARE(observer.calls, 1);
    QCOMPARE(corvasta::MakeFormatFlags(false, settings().flags), boost::regex_constants::format_all);
    QVERIFY(!page->apply_button()->isEnabled());
    // One item away from its default turns Reset on; back again, off. Apply stays on.
    click(23);
    QVERIFY(page->reset_button()->isEnabled());
    click(23);
    QVERIFY(!page->reset_button()->isEnabled());
    QVERIFY(page->apply_button()->isEnabled());
  }

  // Bits the tree does not show stay as they were when Apply writes the word.
  void apply_keeps_unknown_bits() {
    const std::uint32_t high = 1u << 30;
    open(corvasta::default_option_flags | high);
    click(24);
    page->apply_button()->click();
    QCOMPARE(settings().flags, corvasta::default_option_flags | high | option_bit::quiet_unchanged);
  }

  // Click on the image or the text toggles; the empty part of a row and a heading only
  // select; each click of a double click toggles.
  void mouse_toggling() {
    open(corvasta::default_option_flags);
    click(21, Spot::image);
    QVERIFY(tree()->state(21));
    click(21, Spot::text);
    QVERIFY(!tree()->state(21));
    click(21, Spot::blank);
    QVERIFY(!tree()->state(21));
    QCOMPARE(tree()->currentItem(), item(21));
    QSignalSpy changed(tree(), &OptionTree::state_changed);
    QTreeWidgetItem* heading = item(21)->parent();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, spot(heading, Spot::text));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(tree()->currentItem(), heading);
    QVERIFY(heading->isExpanded());
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, spot(heading, Spot::text));
    QVERIFY(heading->isExpanded());
    const QPoint on_text = spot(item(22), Spot::text);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, on_text);
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, on_text);
    QVERIFY(!tree()->state(22));
    QCOMPARE(changed.size(), 2);
  }

  // The keyboard alone: arrows move, Space toggles (and never searches), Enter applies,
  // Tab reaches the buttons, Alt+R and Alt+A press them.
  void keyboard_use() {
    open(bits({0, 15, 26}));
    page->setFocus();
    QCOMPARE(QApplication::focusWidget(), tree());
    QCOMPARE(tree()->currentItem(), tree()->topLevelItem(0));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // POSIX basic
    press(Qt::Key_Space);
    QCOMPARE(states(), bits({2, 3, 5, 15, 26}));
    press(Qt::Key_Space);  // a radio item that is on stays on
    QCOMPARE(states(), bits({2, 3, 5, 15, 26}));
    // Typing finds an item; Space then toggles it and does not search on.
    QTest::keyClicks(tree(), QStringLiteral("Match"));
    QCOMPARE(tree()->currentItem(), item(18));
    press(Qt::Key_Space);
    QCOMPARE(tree()->currentItem(), item(18));
    QVERIFY(tree()->state(18));
    press(Qt::Key_End);
    QCOMPARE(tree()->currentItem(), item(27));
    press(Qt::Key_Return);
    QCOMPARE(settings().flags, bits({2, 3, 5, 15, 18, 26}));
    QCOMPARE(QApplication::focusWidget(), tree());

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), page->reset_button());  // Apply is off again
    press(Qt::Key_Space);
    QCOMPARE(states(), bits({0, 26}));
    QCOMPARE(QApplication::focusWidget(), tree());  // Reset went off under the focus
    press(Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(settings().flags, bits({0, 26}));
    click(19);
    press(Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(!tree()->state(19));
  }

  // With a screen reader every item's text ends in its state, which follows each change.
  // (QAccessible::isActive() stays false on the offscreen platform; setActive tells the
  // page as a screen reader starting up would.)
  void screen_reader_markers() {
    open(corvasta::default_option_flags);
    QCOMPARE(item(23)->text(0), QStringLiteral("Match read-only files"));
    QAccessible::setActive(true);
    QCOMPARE(item(23)->text(0), QStringLiteral("Match read-only files [Off]"));
    QCOMPARE(item(0)->text(0), QStringLiteral("Perl/ECMAScript [On]"));
    QCOMPARE(item(23)->parent()->text(0), QStringLiteral("File system attribute filters:"));
    tree()->setCurrentItem(item(23));
    tree()->setFocus();
    press(Qt::Key_Space);
    QCOMPARE(item(23)->text(0), QStringLiteral("Match read-only files [On]"));
    QCOMPARE(tree()->currentItem(), item(23));
    click(2);
    QCOMPARE(item(0)->text(0), QStringLiteral("Perl/ECMAScript [Off]"));
    QCOMPARE(item(5)->text(0), QStringLiteral("Disable Perl extensions [On]"));
    QAccessible::setActive(false);
    QCOMPARE(item(5)->text(0), QStringLiteral("Disable Perl extensions"));
  }

  // Light background: the style's images and the heading icon. Dark background: light
  // images that show on it, and no heading icon. Every item follows the new set.
  void images_follow_the_background() {
    open(corvasta::default_option_flags);
    QVERIFY(!tree()->dark_background());
    QVERIFY(!tree()->images()[OptionTree::heading_icon].isNull());
    const auto light = tree()->images();
    auto picture = [this](const QIcon& icon) { return icon.pixmap(tree()->iconSize()).toImage(); };
    for (const auto& [off, on] : {std::pair{OptionTree::check_off, OptionTree::check_on},
                                 std::pair{OptionTree::radio_off, OptionTree::radio_on}})
      QVERIFY(picture(light[off]) != picture(light[on]));

    QPalette black = tree()->palette();
    black.setColor(QPalette::Base, Qt::black);
    black.setColor(QPalette::Text, Qt::white);
    tree()->setPalette(black);
    QVERIFY(tree()->dark_background());
    QVERIFY(tree()->images()[OptionTree::heading_icon].isNull());
    QVERIFY(tree()->topLevelItem(0)->icon(0).isNull());
    for (const int image : {OptionTree::check_off, OptionTree::check_on, OptionTree::radio_off, OptionTree::radio_on}) {
      const QImage dark = picture(tree()->images()[image]);
      QVERIFY(dark != picture(light[image]));
      bool bright = false;
      for (int y = 0; y < dark.height(); ++y)
        for (int x = 0; x < dark.width(); ++x) {
          const QColor pixel = dark.pixelColor(x, y);
          bright = bright || (pixel.alpha() > 128 && pixel.red() + pixel.green() + pixel.blue() > 450);
        }
      QVERIFY2(bright, qPrintable(QString::number(image)));
    }
    QCOMPARE(picture(item(0)->icon(0)), picture(tree()->images()[OptionTree::radio_on]));
    QCOMPARE(picture(item(3)->icon(0)), picture(tree()->images()[OptionTree::check_off]));

    tree()->setPalette(QPalette());
    QVERIFY(!tree()->dark_background());
    QVERIFY(!tree()->topLevelItem(0)->icon(0).isNull());
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<OptionsPageTest>(argc, argv); }

#include "options_page_test.moc"
