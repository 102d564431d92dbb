// The folder selector on a temporary folder tree: check boxes with and without automatic
// subfolders, the current folder, the options that rebuild the tree, the folder-change
// prompt, and the folder remembered between runs.
#include <QApplication>
#include <QStandardPaths>
#include <QStyle>

#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui_test_support.h"

using corvasta::AppSettings;
using corvasta::settings;
using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;
using corvasta::ui::FilesysExplorer;
using corvasta::ui::FolderPane;
namespace mode_bit = corvasta::mode_bit;
namespace option_bit = corvasta::option_bit;

// Each slot gets a fresh FolderPane over a temporary tree built in init(). The tree holds top with
// a, a/a1/a11, a/a2, b and a hidden .secret, plus other. Flags, modes and the stored folder are
// reset, and undo backups are marked absent, so no slot inherits another's options or prompt.
class FolderPaneTest : public QObject {
  Q_OBJECT

 private:
  TempTree disk;
  std::unique_ptr<FolderPane> pane;
  FilesysExplorer* tree = nullptr;

  // Selecting by path both finds an item and makes it current, and may therefore trigger the
  // folder-change prompt. The result is null whenever select_path reports failure, for example for
  // a hidden folder while hidden folders are not shown.
  QTreeWidgetItem* item_at(const QString& relative) {
    return tree->select_path(disk.wide(relative), false) ? tree->currentItem() : nullptr;
  }
  QStringList checked() {
    std::vector<std::wstring> paths;
    tree->checked_paths(paths);
    QStringList names;
    // Strips the temporary root and its separator, so a path ending in /top/b becomes top/b; the
    // order is the one checked_paths gives.
    for (const std::wstring& path : paths) names << qt(path).mid(disk.path().size() + 1);
    return names;
  }
  // Places the check box from the style's focus-frame margin plus one and the indicator width.
  // With a margin of 2 and a 13-pixel indicator, a row starting at x=40 gives 40+3+6 = 49.
  QPoint check_box_centre(QTreeWidgetItem* item) {
    const QRect row = tree->visualItemRect(item);
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    const int side = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, tree);
    return {row.left() + margin + side / 2, row.center().y()};
  }
  // Four pixels inside the row's right end lands on the name, away from the check box at the left.
  QPoint name_point(QTreeWidgetItem* item) {
    const QRect row = tree->visualItemRect(item);
    return {row.right() - 4, row.center().y()};
  }
  // Sets or clears only the auto_subfolders bit and keeps every other mode bit.
  void set_auto_subfolders(bool on) {
    settings().modes = on ? settings().modes | mode_bit::auto_subfolders : settings().modes & ~mode_bit::auto_subfolders;
  }

 private slots:
  void init() {
    for (const char* folder : {"top/a/a1/a11", "top/a/a2", "top/b", "top/.secret/inside", "other"})
      disk.folder(QString::fromLatin1(folder));
    settings().flags = corvasta::default_option_flags;
    settings().modes = 0;
    settings().folder.clear();
    corvasta::undo_store().backups_exist = false;
    pane = std::make_unique<FolderPane>();
    tree = pane->tree();
    pane->resize(300, 500);
    pane->show();
    // Fills the tree once the pane is shown, so item_at can find folders straight away.
    tree->refresh_tree();
  }

  void cleanup() {
    pane.reset();
    disk.clear();
  }

  void publishes_itself_while_it_lives() {
    // While a pane lives its tree is the published folder_source; destroying the pane unpublishes
    // it.
    QCOMPARE(corvasta::the_folder_source(), static_cast<corvasta::folder_source*>(tree));
    pane.reset();
    QCOMPARE(corvasta::the_folder_source(), nullptr);
  }

  // The first checked folder becomes the current one; later ones do not move it.
  void first_checked_folder_becomes_current() {
    QVERIFY(item_at(QStringLiteral("other")));
    QTreeWidgetItem* b = item_at(QStringLiteral("top/b"));
    QTreeWidgetItem* a = item_at(QStringLiteral("top/a"));
    // Looking up top/a moved the selection there. Selecting other again means b's tick, and not an
    // earlier selection, is what makes top/b current.
    QVERIFY(item_at(QStringLiteral("other")));
    b->setCheckState(0, Qt::Checked);
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("top/b")));
    a->setCheckState(0, Qt::Checked);
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("top/b")));
    QCOMPARE(checked(), QStringList({"top/b", "top/a"}));  // in the order they were checked
    QCOMPARE(tree->checked_count(), std::size_t{2});
    b->setCheckState(0, Qt::Unchecked);
    QCOMPARE(checked(), QStringList({"top/a"}));
  }

  // Ticking by mouse leaves the selection where it is and never asks about the backups,
  // not even for the first folder ticked, which otherwise becomes the current one.
  void clicking_a_check_box_neither_selects_nor_asks() {
    QTreeWidgetItem* b = item_at(QStringLiteral("top/b"));
    QVERIFY(item_at(QStringLiteral("top/a")));
    // With backups present, any selection change would prompt. Answers records every question, and
    // the check at the end expects none, with backups_exist still true.
    corvasta::undo_store().backups_exist = true;
    Answers answers;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, check_box_centre(b));
    QCOMPARE(checked(), QStringList({"top/b"}));
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("top/a")));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, check_box_centre(b));  // ticks twice
    // The double click toggled twice and left b ticked, so this third click clears it, and the
    // current folder never moves from top/a.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, check_box_centre(b));
    QCOMPARE(checked(), QStringList());
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("top/a")));
    QVERIFY(answers.asked.empty());
    QVERIFY(corvasta::undo_store().backups_exist);
  }

  // Clicking another folder's name asks; Cancel leaves the current folder, the highlighted
  // row and every tick as they were, Yes moves.
  void cancel_in_the_question_leaves_the_tree_as_it_was() {
    QTreeWidgetItem* b = item_at(QStringLiteral("top/b"));
    b->setCheckState(0, Qt::Checked);
    QTreeWidgetItem* a = item_at(QStringLiteral("top/a"));
    corvasta::undo_store().backups_exist = true;
    {
      Answers cancel({QMessageBox::Cancel});
      // Clicking b's name asks once; Cancel must leave top/a current and selected and b's tick in
      // place.
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, name_point(b));
      QCOMPARE(cancel.asked.size(), std::size_t{1});
    }
    QCOMPARE(tree->currentItem(), a);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>({a}));
    QCOMPARE(checked(), QStringList({"top/b"}));
    {
      // The question's box takes the release of the refused press; the next click on a box
      // still ticks.
      Answers cancel({QMessageBox::Cancel});
      QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, name_point(b));
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, check_box_centre(b));
      // b was ticked, so this first click on its box unticks it and the next ticks it again,
      // showing that neither click was swallowed after the refused press.
      QCOMPARE(checked(), QStringList());
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, check_box_centre(b));
      QCOMPARE(checked(), QStringList({"top/b"}));
      QCOMPARE(tree->currentItem(), a);
    }
    // Answering Yes deletes the backups, which writes to the log and consults the command context,
    // so fakes of both are published for the move.
    corvasta::test::FakeLog log;
    corvasta::test::FakeContext context;
    Answers yes({QMessageBox::Yes});
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, name_point(b));
    QCOMPARE(yes.asked.size(), std::size_t{1});
    QCOMPARE(tree->currentItem(), b);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>({b}));
  }

  void checking_with_and_without_automatic_subfolders_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("expected");
    // Off ticks only top. On ticks top and every subfolder in tree order, and .secret stays out
    // because hidden folders are not shown.
    QTest::newRow("off") << false << QStringList({"top"});
    QTest::newRow("on") << true << QStringList({"top", "top/a", "top/a/a1", "top/a/a1/a11", "top/a/a2", "top/b"});
  }
  void checking_with_and_without_automatic_subfolders() {
    QFETCH(bool, automatic);
    QFETCH(QStringList, expected);
    set_auto_subfolders(automatic);
    QTreeWidgetItem* top = item_at(QStringLiteral("top"));
    QVERIFY(top);
    top->setCheckState(0, Qt::Checked);
    QCOMPARE(checked(), expected);
    // Unticking top clears the automatic ticks along with it.
    top->setCheckState(0, Qt::Unchecked);
    QCOMPARE(checked(), QStringList());
  }

  // A link back to an enclosing folder does not make the automatic check endless.
  void automatic_check_follows_links_once() {
    settings().flags |= option_bit::match_system;
    settings().notify_changed();
    // Makes top/b/up a symbolic link back to top, so following links would go round a cycle.
    QVERIFY(QFile::link(disk.path(QStringLiteral("top")), disk.path(QStringLiteral("top/b/up"))));
    set_auto_subfolders(true);
    QTreeWidgetItem* top = item_at(QStringLiteral("top"));
    QVERIFY(top);
    top->setCheckState(0, Qt::Checked);
    QVERIFY(checked().contains(QStringLiteral("top/b/up")));
    // up is ticked like any folder, but up/a is not, showing that the walk stopped at the link.
    QVERIFY(!checked().contains(QStringLiteral("top/b/up/a")));
  }

  // Keyboard alone: the folder selector's key gives the tree the focus, Space ticks.
  void space_ticks_the_selected_folder() {
    QVERIFY(item_at(QStringLiteral("top/b")));
    // focus_tree gives the tree the keyboard focus; Space then toggles top/b, the current item.
    pane->focus_tree();
    QTest::keyClick(tree, Qt::Key_Space);
    QCOMPARE(checked(), QStringList({"top/b"}));
    QTest::keyClick(tree, Qt::Key_Space);
    QCOMPARE(checked(), QStringList());
  }

  // Collapsing a branch never drops a check the user cannot see any more.
  void collapse_keeps_checked_subfolders() {
    QTreeWidgetItem* a1 = item_at(QStringLiteral("top/a/a1"));
    a1->setCheckState(0, Qt::Checked);
    QTreeWidgetItem* top = item_at(QStringLiteral("top"));
    // Collapsing top hides a1, and checked_paths must still list it.
    top->setExpanded(false);
    QCOMPARE(checked(), QStringList({"top/a/a1"}));
  }

  // Another program makes, renames and removes folders: the ticks of the folders that
  // stayed (or were only renamed) and the current folder are kept, without F5.
  void changes_on_disk_keep_ticks_and_selection() {
    item_at(QStringLiteral("top/b"))->setCheckState(0, Qt::Checked);
    item_at(QStringLiteral("top/a"))->setCheckState(0, Qt::Checked);
    QVERIFY(item_at(QStringLiteral("other")));
    // Nothing is refreshed by hand: QTRY waits until top is watched and the new folder appears
    // through that watch.
    disk.folder(QStringLiteral("top/c"));
    QTRY_VERIFY(tree->watched_folders().contains(disk.path(QStringLiteral("top"))) &&
                item_at(QStringLiteral("top/c")) != nullptr);
    // Finding top/c moved the selection there, so other is selected again to check later that it
    // stays current.
    QVERIFY(item_at(QStringLiteral("other")));
    QVERIFY(QDir().rename(disk.path(QStringLiteral("top/b")), disk.path(QStringLiteral("top/bee"))));
    // The renamed folder keeps its tick and its place in the list.
    QTRY_COMPARE(checked(), QStringList({"top/bee", "top/a"}));
    QVERIFY(QDir(disk.path(QStringLiteral("top/a"))).removeRecursively());
    QTRY_COMPARE(checked(), QStringList({"top/bee"}));
    // other was not changed on disk, so it stays the current folder through all three changes.
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("other")));
  }

  void hidden_folders_follow_the_option_and_a_change_clears_checks() {
    QVERIFY(!item_at(QStringLiteral("top/.secret")));
    item_at(QStringLiteral("top/b"))->setCheckState(0, Qt::Checked);
    // Turning match_hidden on and notifying rebuilds the tree, which drops every tick and brings
    // .secret into view.
    settings().flags |= option_bit::match_hidden;
    settings().notify_changed();
    QCOMPARE(tree->checked_count(), std::size_t{0});
    QVERIFY(item_at(QStringLiteral("top/.secret/inside")));
    settings().flags &= ~option_bit::match_hidden;
    settings().notify_changed();
    QVERIFY(!item_at(QStringLiteral("top/.secret")));
  }

  void refresh_keeps_the_current_folder_and_clears_checks() {
    item_at(QStringLiteral("top/a"))->setCheckState(0, Qt::Checked);
    QVERIFY(item_at(QStringLiteral("top/b")));
    // Rebuilding keeps top/b, the selected folder, current but drops the tick on top/a.
    pane->refresh_folders();
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("top/b")));
    QCOMPARE(tree->checked_count(), std::size_t{0});
  }

  // With undo backups about: Yes deletes them, No keeps them and stops asking, Cancel
  // keeps the folder.
  void folder_change_prompt_data() {
    // current is where the tree ends after the answer, still_asking is backups_exist afterwards,
    // and deleted says whether the log shows the deletion.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("still_asking");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(QMessageBox::Yes) << "top/b" << false << true;
    QTest::newRow("no") << int(QMessageBox::No) << "top/b" << false << false;
    // Cancel keeps top/a and the backups, so the next change asks again.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << "top/a" << true << false;
  }
  void folder_change_prompt() {
    QFETCH(int, answer);
    QFETCH(QString, current);
    QFETCH(bool, still_asking);
    QFETCH(bool, deleted);
    corvasta::test::FakeLog log;
    corvasta::test::FakeContext context;
    QVERIFY(item_at(QStringLiteral("top/a")));
    corvasta::undo_store().backups_exist = true;
    Answers answers({static_cast<QMessageBox::StandardButton>(answer)});
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);  // top/a is collapsed: Down reaches top/b
    QCOMPARE(answers.asked.size(), std::size_t{1});
    QCOMPARE(answers.asked[0].text, QStringLiteral("Would you like to delete all backup files used for undo?"));
    QCOMPARE(qt(tree->current_path()), disk.path(current));
    QCOMPARE(corvasta::undo_store().backups_exist, still_asking);
    // Only Yes writes DELETE UNDO FILES to the fake log.
    QCOMPARE(log.text.find(L"DELETE UNDO FILES") != std::wstring::npos, deleted);
  }

  void no_prompt_while_busy_or_when_the_option_says_so() {
    corvasta::test::FakeContext context;
    QVERIFY(item_at(QStringLiteral("top/a")));
    corvasta::undo_store().backups_exist = true;
    Answers answers;
    // A busy command context keeps the question away, so the move to top/b goes unasked.
    context.busy = true;
    QVERIFY(item_at(QStringLiteral("top/b")));
    context.busy = false;
    // With no_backup_prompt_on_folder_change set, the move back to top/a is silent too;
    // backups_exist stays true throughout, so only these two conditions prevent the prompt.
    settings().flags |= option_bit::no_backup_prompt_on_folder_change;
    QVERIFY(item_at(QStringLiteral("top/a")));
    QVERIFY(answers.asked.empty());
  }

  // Stored folder at start-up, Documents without one, the current folder kept at exit.
  void start_and_exit() {
    settings().folder = disk.wide(QStringLiteral("top/a/a1"));
    // start() selects the stored folder.
    pane->start();
    QCOMPARE(qt(tree->current_path()), disk.path(QStringLiteral("top/a/a1")));
    QVERIFY(item_at(QStringLiteral("top/b")));
    // Destroying the pane writes its current folder back into settings.
    pane.reset();
    QCOMPARE(qt(settings().folder), disk.path(QStringLiteral("top/b")));

    // Both an empty stored folder and one that does not exist on disk fall back to the Documents
    // location.
    for (const std::wstring& stored : {std::wstring(), disk.wide(QStringLiteral("gone"))}) {
      settings().folder = stored;
      FolderPane fresh;
      fresh.start();
      QCOMPARE(qt(fresh.tree()->current_path()),
               QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<FolderPaneTest>(argc, argv); }

#include "folder_pane_test.moc"
