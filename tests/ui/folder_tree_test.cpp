// The folder tree on a temporary folder tree: lazy listing, what is shown, selection by
// path, rename, trash, properties, history and refresh.
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include "files/file_attributes.h"
#include "ui/cx_shell_tree_ctrl.h"
#include "ui/folder_properties_dialog.h"
#include "ui_test_support.h"

using corvasta::test::Answers;
using corvasta::test::qt;
using corvasta::test::TempTree;
using corvasta::ui::CxShellTreeCtrl;

namespace {

// Collects the first-column labels of the item's direct children in display order, so a whole
// listing can be compared with one QStringList; an item with no children gives an empty list.
QStringList child_names(QTreeWidgetItem* item) {
  QStringList names;
  for (int index = 0; index < item->childCount(); ++index) names << item->child(index)->text(0);
  return names;
}

}  // namespace

// Each test slot gets a freshly laid out temporary tree and a new tree widget from init, and
// cleanup destroys both afterwards, so no test sees folders or items left by another.
class FolderTreeTest : public QObject {
  Q_OBJECT

 private:
  // Temporary folders on disk; tests name entries by paths relative to its root, and wide and path
  // turn those into absolute paths for the widget and for comparisons.
  TempTree disk;
  // Held by pointer so init can build a new widget once the folders exist and cleanup can destroy
  // it before they are removed.
  std::unique_ptr<CxShellTreeCtrl> tree;

  // Passes false as select_path's second argument and returns the item that became current, or
  // null when select_path refuses the path; an empty relative path selects the temporary root
  // itself.
  QTreeWidgetItem* item_at(const QString& relative) {
    return tree->select_path(disk.wide(relative), false) ? tree->currentItem() : nullptr;
  }

 private slots:
  // The layout gives each listing case: nested folders, names differing in case and in digit runs
  // (gamma9 and gamma10), a dot folder, a folder whose only child is hidden, a .hidden file naming
  // the folder listed, a plain file and a symbolic link to alpha.
  void init() {
    for (const char* folder : {"alpha/one/deep", "alpha/two", "Beta", "gamma10", "gamma9", ".dot", "listed",
                               "only_hidden/.inner"})
      disk.folder(QString::fromLatin1(folder));
    disk.file(QStringLiteral(".hidden"), "listed\n");
    disk.file(QStringLiteral("file.txt"), "text");
    // The link to alpha is left out of the default listing and appears only after set_enumeration
    // enables links, as the listing test shows.
    QVERIFY(QFile::link(disk.path(QStringLiteral("alpha")), disk.path(QStringLiteral("link"))));
    tree = std::make_unique<CxShellTreeCtrl>();
    tree->resize(300, 400);
    tree->show();
    // Tests that add folders after this point call populate_root again so the root listing
    // includes them.
    tree->populate_root();
  }

  // The widget goes first, then the folders it showed, in the reverse order of init.
  void cleanup() {
    tree.reset();
    disk.clear();
  }

  // The tree starts at the file system root "/", not at the temporary folder; that one item is
  // shown expanded and item_path gives "/" back for it.
  void root_is_the_file_system_root() {
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("/"));
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QCOMPARE(qt(*tree->item_path(tree->topLevelItem(0))), QStringLiteral("/"));
  }

  // Only folders, sorted as a person sorts them; hidden folders and links only on request.
  void lists_folders_only_in_name_order() {
    // item_at({}) selects the temporary root; expand_item lists it on demand, since a folder's
    // children are made when it is opened.
    QVERIFY(item_at({}));
    tree->expand_item(tree->currentItem());
    // Names compare without regard to case (alpha before Beta) and digit runs compare by value
    // (gamma9 before gamma10); file.txt, .dot, link and listed are all absent under the default
    // settings.
    QCOMPARE(child_names(tree->currentItem()),
             QStringList({"alpha", "Beta", "gamma9", "gamma10", "only_hidden"}));
    // set_enumeration(true, true) enables hidden entries and links; refresh lists the open folders
    // again, so .dot (sorted first), link and listed, the folder named in .hidden, now appear.
    tree->set_enumeration(true, true);
    QVERIFY(item_at({}));
    tree->refresh();
    QCOMPARE(child_names(tree->currentItem()),
             QStringList({".dot", "alpha", "Beta", "gamma9", "gamma10", "link", "listed", "only_hidden"}));
  }

  // only_hidden holds only the hidden folder .inner: before it is listed the item shows an expand
  // button, and once expand_item finds nothing to show under the default settings the button is
  // removed.
  void expanding_a_folder_without_subfolders_drops_its_button() {
    QTreeWidgetItem* item = item_at(QStringLiteral("only_hidden"));
    QVERIFY(item);
    QCOMPARE(item->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);  // .inner counts as a link
    tree->expand_item(item);
    QCOMPARE(item->childCount(), 0);
    QCOMPARE(item->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  }

  // A collapse discards the items, so the next expansion lists the folder afresh.
  void collapse_discards_children() {
    QTreeWidgetItem* alpha = item_at(QStringLiteral("alpha"));
    QVERIFY(alpha);
    tree->expand_item(alpha);
    QCOMPARE(child_names(alpha), QStringList({"one", "two"}));
    // The new folder is made while alpha is open, so only the discard on collapse and the fresh
    // listing on the next expansion can bring it in.
    disk.folder(QStringLiteral("alpha/three"));
    alpha->setExpanded(false);
    QCOMPARE(alpha->childCount(), 0);
    alpha->setExpanded(true);
    QCOMPARE(child_names(alpha), QStringList({"one", "three", "two"}));
  }

  // Collapsing a branch that holds the selection selects the collapsing folder first.
  void collapse_moves_the_selection_out_of_the_branch() {
    // Selecting the deep folder opens alpha and one on the way; the current item's grandparent is
    // therefore alpha.
    QVERIFY(item_at(QStringLiteral("alpha/one/deep")));
    QTreeWidgetItem* alpha = tree->currentItem()->parent()->parent();
    // Collapsing alpha discards the item for deep, so the current item must move to alpha rather
    // than stay on an item that no longer exists.
    alpha->setExpanded(false);
    QCOMPARE(tree->currentItem(), alpha);
    QCOMPARE(alpha->childCount(), 0);
  }

  void select_path_walks_each_level() {
    // With true the selected folder is opened as well; the check on its parent shows every level
    // of the path was expanded to reach it.
    QVERIFY(tree->select_path(disk.wide(QStringLiteral("alpha/one/deep")), true));
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("alpha/one/deep")));
    QVERIFY(tree->currentItem()->parent()->isExpanded());
    // A trailing slash is accepted and names the same folder as without it.
    QVERIFY(tree->select_path(disk.wide(QStringLiteral("alpha/")), false));
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("alpha")));
    // Refused in turn: a missing middle level, a name in the wrong case (matching is case
    // sensitive), a hidden folder, a plain file, and a folder hidden by the .hidden file.
    for (const char* missing : {"alpha/none/deep", "ALPHA", ".dot", "file.txt", "listed"})
      QVERIFY2(!tree->select_path(disk.wide(QString::fromLatin1(missing)), false), missing);
    // A relative path is refused too, and the next line shows that refused calls leave the earlier
    // selection on alpha.
    QVERIFY(!tree->select_path(L"relative/path", false));
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("alpha")));
  }

  // A folder opened by path shows its subfolders, not only itself at the window's edge.
  void select_path_shows_the_opened_folders_subfolders() {
    // Forty folders a00 to a39, plus alpha, Beta and the others from init, sort before z and push
    // it toward the bottom of the 400-pixel-high view.
    for (int index = 0; index < 40; ++index) disk.folder(QStringLiteral("a%1").arg(index, 2, 10, QLatin1Char('0')));
    for (const char* folder : {"z/one", "z/two", "z/three"}) disk.folder(QString::fromLatin1(folder));
    // Built again so the root listing includes the folders just made.
    tree->populate_root();
    // true opens z, so its three subfolders are listed under it.
    QVERIFY(tree->select_path(disk.wide(QStringLiteral("z")), true));
    QTreeWidgetItem* folder = tree->currentItem();
    QCOMPARE(folder->childCount(), 3);
    const QRect view = tree->viewport()->rect();
    // A row counts as shown only when it lies wholly inside the viewport, top and bottom.
    auto row_shown = [&](QTreeWidgetItem* item) {
      const QRect row = tree->visualItemRect(item);
      return row.top() >= view.top() && row.bottom() <= view.bottom();
    };
    QVERIFY(row_shown(folder));
    // child(2) is two, the last subfolder in name order (one, three, two), so the view must have
    // scrolled far enough to show the whole opened folder, not only its own row.
    QVERIFY(row_shown(folder->child(2)));
  }

  // A window made smaller keeps the selected folder in view.
  void shrinking_keeps_the_selected_folder_in_view() {
    // a39 sorts last among the new folders, so once the window is 120 pixels high it lies far
    // below the first rows.
    for (int index = 0; index < 40; ++index) disk.folder(QStringLiteral("a%1").arg(index, 2, 10, QLatin1Char('0')));
    tree->populate_root();
    QVERIFY(tree->select_path(disk.wide(QStringLiteral("a39")), false));
    // processEvents lets the pending scroll and layout run before and after the resize, so the
    // check sees the widget's reaction to the smaller size.
    QCoreApplication::processEvents();
    tree->resize(300, 120);
    QCoreApplication::processEvents();
    const QRect row = tree->visualItemRect(tree->currentItem());
    // visualItemRect is in viewport coordinates, so a row in view has its top at or below 0 and
    // its bottom within the viewport height.
    QVERIFY(row.top() >= 0 && row.bottom() <= tree->viewport()->height());
  }

  // A long name is shown whole, reached by scrolling sideways, never cut short with "...".
  void long_names_scroll_sideways() {
    // The name is far wider than the 300-pixel window, so it can be shown whole only by scrolling.
    const QString name = QStringLiteral("a_folder_with_a_name_far_longer_than_the_folder_column_is_wide");
    disk.folder(name);
    QTreeWidgetItem* item = item_at(name);
    QVERIFY(item);
    QCoreApplication::processEvents();  // the column takes its width from the shown names
    // The column must be at least as wide as the item's indentation plus the full text width, and
    // the horizontal scroll bar must have a range, so the text is reached sideways and not elided.
    QVERIFY(tree->columnWidth(0) >= tree->visualItemRect(item).left() + tree->fontMetrics().horizontalAdvance(name));
    QVERIFY(tree->horizontalScrollBar()->maximum() > 0);
  }

  void f2_renames_in_place() {
    QTreeWidgetItem* item = item_at(QStringLiteral("gamma9"));
    QVERIFY(item);
    // The key goes to the tree, which needs the focus for F2 to open its in-place QLineEdit.
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_F2);
    auto* editor = tree->findChild<QLineEdit*>();
    QVERIFY(editor);
    // selectAll makes the typed text replace the old name instead of being inserted into it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_COMPARE waits, because the edit is committed through the event loop after Return.
    QTRY_COMPARE(item->text(0), QStringLiteral("renamed"));
    QCOMPARE(qt(*tree->item_path(item)), disk.path(QStringLiteral("renamed")));
    QVERIFY(disk.exists(QStringLiteral("renamed")) && !disk.exists(QStringLiteral("gamma9")));
  }

  // A name taken by another entry, or an impossible one, keeps the old label and the disk.
  void rename_never_replaces() {
    // Answers records each message box instead of showing it, so the count below tells which
    // refusals were reported.
    Answers answers;
    QTreeWidgetItem* item = item_at(QStringLiteral("gamma10"));
    QVERIFY(item);
    // A sibling's name, an empty name, a name with a separator and ".." are tried on the same
    // item; each call returns false and the label stays gamma10.
    for (const char* name : {"Beta", "", "a/b", ".."}) {
      QVERIFY2(!tree->rename_item(item, QString::fromLatin1(name)), name);
      QCOMPARE(item->text(0), QStringLiteral("gamma10"));
    }
    QCOMPARE(answers.asked.size(), std::size_t{1});  // the refusal of the disk is reported
    QVERIFY(disk.exists(QStringLiteral("Beta")) && disk.exists(QStringLiteral("gamma10")));
  }

  // The first Delete is answered No and changes nothing; the second is answered Yes and moves the
  // folder to the trash.
  void delete_moves_to_the_trash_after_asking() {
    QTreeWidgetItem* item = item_at(QStringLiteral("Beta"));
    QVERIFY(item);
    tree->setFocus();
    {
      // The inner block ends the No answerer before the Yes one is made, so each Delete meets
      // exactly one prepared answer.
      Answers no({QMessageBox::No});
      QTest::keyClick(tree.get(), Qt::Key_Delete);
      QCOMPARE(no.asked.size(), std::size_t{1});
      // The question names the folder by its full path.
      QVERIFY(no.asked[0].text.contains(disk.path(QStringLiteral("Beta"))));
    }
    QVERIFY(disk.exists(QStringLiteral("Beta")));
    QCOMPARE(tree->currentItem(), item);
    Answers yes({QMessageBox::Yes});
    QTest::keyClick(tree.get(), Qt::Key_Delete);
    QVERIFY(!disk.exists(QStringLiteral("Beta")));
    // The folder lands in the freedesktop trash layout, Trash/files under the generic data
    // location.
    QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/Beta").exists());
    // Whichever item is current after the deletion, Beta is absent from the children checked: the
    // parent's when it has one, otherwise its own.
    QVERIFY(!child_names(tree->currentItem()->parent() ? tree->currentItem()->parent() : tree->currentItem())
                 .contains(QStringLiteral("Beta")));
  }

  void alt_enter_shows_properties() {
    QVERIFY(item_at(QStringLiteral("alpha")));
    QString shown_path;
    QString shown_permissions;
    // The properties dialog is modal, so the key press does not return until it closes; the
    // zero-delay timer fires inside the dialog's own event loop, reads two fields and rejects it.
    // If no modal dialog appears the lambda does nothing and the comparisons fail.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<corvasta::ui::FolderPropertiesDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      shown_path = dialog->value(QStringLiteral("Path"));
      shown_permissions = dialog->value(QStringLiteral("Permissions"));
      dialog->reject();
    });
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(shown_path, disk.path(QStringLiteral("alpha")));
    // The permissions text begins with the owner's read, write and execute letters, which the test
    // expects on a folder it made itself.
    QVERIFY(shown_permissions.startsWith(QStringLiteral("rwx")));
  }

  void alt_left_and_alt_right_step_through_history() {
    // Three selections fill the history in order: alpha, Beta, gamma9.
    for (const char* folder : {"alpha", "Beta", "gamma9"}) QVERIFY(item_at(QString::fromLatin1(folder)));
    tree->setFocus();
    // Alt+Left steps back to Beta; Alt+Right then returns to gamma9, leaving no forward step.
    QTest::keyClick(tree.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("Beta")));
    QTest::keyClick(tree.get(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("gamma9")));
    QCOMPARE(tree->forward_count(), std::size_t{0});
    QTest::keyClick(tree.get(), Qt::Key_Right, Qt::AltModifier);  // nothing ahead
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("gamma9")));
  }

  void history_holds_seventeen_steps() {
    // Thirty selections alternate Beta (even steps) and alpha (odd steps); back_count is capped at
    // max_history however many steps are taken.
    for (int step = 0; step < 30; ++step)
      QVERIFY(item_at(step % 2 ? QStringLiteral("alpha") : QStringLiteral("Beta")));
    QCOMPARE(tree->back_count(), CxShellTreeCtrl::max_history);
  }

  // A deleted item leaves the history with it.
  void history_forgets_discarded_items() {
    // The history now holds alpha/one, then Beta.
    QVERIFY(item_at(QStringLiteral("alpha/one")));
    QVERIFY(item_at(QStringLiteral("Beta")));
    // Beta's parent is the temporary root, whose first child in name order is alpha.
    QTreeWidgetItem* alpha = tree->currentItem()->parent()->child(0);
    // Collapsing alpha discards the item for alpha/one, so go_back has no entry to return to it,
    // and the selection ends on Beta.
    alpha->setExpanded(false);
    tree->go_back();
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("Beta")));  // alpha/one was forgotten
  }

  void f5_rebuilds_and_keeps_the_selection() {
    QVERIFY(item_at(QStringLiteral("alpha/two")));
    // delta is made on disk without telling the tree; F5 rebuilds, keeps alpha/two selected, and
    // delta can then be selected.
    disk.folder(QStringLiteral("delta"));
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_F5);
    QCOMPARE(qt(*tree->item_path()), disk.path(QStringLiteral("alpha/two")));
    QVERIFY(item_at(QStringLiteral("delta")));
  }

  // Folders made, renamed and removed by another program show without F5; the items that
  // stayed keep what is open and the selection, a renamed folder keeps its item.
  void notices_folders_made_renamed_and_removed() {
    // Answers records any message box, and the last check expects none during all the changes
    // below.
    Answers answers;
    QTreeWidgetItem* one = item_at(QStringLiteral("alpha/one"));
    QVERIFY(one);
    // Opening one makes it a watched folder alongside alpha, which is open because it holds the
    // selection.
    tree->expand_item(one);
    QTreeWidgetItem* two = item_at(QStringLiteral("alpha/two"));
    QTreeWidgetItem* alpha = two->parent();
    QVERIFY(tree->watched_folders().contains(disk.path(QStringLiteral("alpha/one"))));

    disk.folder(QStringLiteral("alpha/three"));
    // QTRY macros wait because the change on disk reaches the tree through the event loop.
    QTRY_COMPARE(child_names(alpha), QStringList({"one", "three", "two"}));
    // The new listing is merged with the existing items: one keeps its item and stays open rather
    // than being rebuilt.
    QCOMPARE(alpha->child(0), one);
    QVERIFY(one->isExpanded());

    // A rename outside the tree: the same item moves to the end in name order, stays open, its
    // child's path follows the new name, and the watch moves from the old path to the new one.
    QVERIFY(QDir().rename(disk.path(QStringLiteral("alpha/one")), disk.path(QStringLiteral("alpha/zeta"))));
    QTRY_COMPARE(child_names(alpha), QStringList({"three", "two", "zeta"}));
    QCOMPARE(alpha->child(2), one);
    QVERIFY(one->isExpanded());
    QCOMPARE(qt(*tree->item_path(one->child(0))), disk.path(QStringLiteral("alpha/zeta/deep")));
    QTRY_VERIFY(tree->watched_folders().contains(disk.path(QStringLiteral("alpha/zeta"))));
    QVERIFY(!tree->watched_folders().contains(disk.path(QStringLiteral("alpha/one"))));

    // Removing three while two is selected leaves the selection on two.
    QVERIFY(QDir(disk.path(QStringLiteral("alpha/three"))).removeRecursively());
    QTRY_COMPARE(child_names(alpha), QStringList({"two", "zeta"}));
    QCOMPARE(tree->currentItem(), two);
    // A folder's last subfolder gone: no expand button; a first one made: the button again.
    QVERIFY(QDir(disk.path(QStringLiteral("alpha/zeta/deep"))).removeRecursively());
    QTRY_COMPARE(one->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    disk.folder(QStringLiteral("alpha/zeta/again"));
    // zeta is open, so its first new subfolder is listed at once and the expand button comes back.
    QTRY_COMPARE(child_names(one), QStringList({"again"}));
    QCOMPARE(one->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QVERIFY(answers.asked.empty());
  }

  // The selected folder removed: the selection moves to the folder that held it.
  void selected_folder_removed() {
    // Selecting deep opens alpha and one; deep's grandparent is alpha.
    QTreeWidgetItem* deep = item_at(QStringLiteral("alpha/one/deep"));
    QVERIFY(deep);
    QTreeWidgetItem* alpha = deep->parent()->parent();
    // Removing one takes the selected deep with it, so the selection moves to alpha, the nearest
    // folder still shown.
    QVERIFY(QDir(disk.path(QStringLiteral("alpha/one"))).removeRecursively());
    QTRY_COMPARE(child_names(alpha), QStringList({"two"}));
    QCOMPARE(tree->currentItem(), alpha);
  }

  // A collapsed folder, whose items are gone, is no longer watched.
  void collapsed_folders_are_not_watched() {
    // Opens alpha and one, then selects alpha so the collapse below does not need to move the
    // selection.
    QTreeWidgetItem* one = item_at(QStringLiteral("alpha/one"));
    tree->expand_item(one);
    QTreeWidgetItem* alpha = one->parent();
    tree->setCurrentItem(alpha);
    alpha->setExpanded(false);
    // The collapsed folder and the open one beneath it both leave the watch list.
    QVERIFY(!tree->watched_folders().contains(disk.path(QStringLiteral("alpha"))));
    QVERIFY(!tree->watched_folders().contains(disk.path(QStringLiteral("alpha/one"))));
  }

  // A folder that cannot be listed (here: gone since it was shown) simply has no children.
  void unreadable_folder_shows_nothing_and_asks_nothing() {
    Answers answers;
    QTreeWidgetItem* item = item_at(QStringLiteral("alpha/one"));
    QVERIFY(item);
    // The folder is removed before its first listing, so expand_item meets a path that no longer
    // exists.
    QVERIFY(QDir(disk.path(QStringLiteral("alpha/one"))).removeRecursively());
    tree->expand_item(item);
    QCOMPARE(item->childCount(), 0);
    QVERIFY(answers.asked.empty());
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<FolderTreeTest>(argc, argv); }

#include "folder_tree_test.moc"
