// A refused folder change, by every way the folder can change, leaves the tree's
// selection, the status bar and the folder a tick or a run uses in agreement.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/recent_folder_list.h"
#include "engine/undo/undo_store.h"
#include "main_window_driver.h"
#include "ui/command_ids.h"
#include "ui/status_bar.h"

using namespace corvasta;
using namespace corvasta::ui;
using corvasta::test::Answers;
using corvasta::test::qt;

// Drives a whole main window through MainWindowDriver. Each data row changes the folder one way
// while undo backups exist, and answers Cancel to the prompt.
class FolderChangeWindowTest : public QObject, corvasta::test::MainWindowDriver {
  Q_OBJECT

  QString status_text() {
    QApplication::processEvents();  // the status bar follows the selection once it settled
    return frame->status()->message_pane()->text();
  }
  QStringList ticked() {
    std::vector<std::wstring> paths;
    // checked_paths fills the vector with every ticked folder, turned here into QStrings so the
    // lists can be compared.
    tree()->checked_paths(paths);
    QStringList names;
    for (const std::wstring& path : paths) names << qt(path);
    return names;
  }

 private slots:
  void init() {
    reset_settings();
    for (const char* folder : {"docs", "other/deep"}) disk.folder(QString::fromLatin1(folder));
    disk.file(QStringLiteral("docs/a.txt"), "colour one\n");
    open_window();
  }
  void cleanup() { close_window(); }

  void refused_change_keeps_one_current_folder_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("click") << "click";
    QTest::newRow("keys") << "keys";
    QTest::newRow("command line or hand-over") << "select_folder";
    QTest::newRow("Recent Folders") << "recent";
  }
  void refused_change_keeps_one_current_folder() {
    QFETCH(QString, way);
    // This window's own run: backups it has not asked about.
    tick(QStringLiteral("docs"));
    // Ticking docs and running a replacement of "colour" by "hue" leaves undo backups behind, so
    // the next folder change must ask.
    enter_texts(QStringLiteral("colour"), QStringLiteral("hue"));
    press(Qt::Key_F9);
    QVERIFY(undo_store().backups_exist);
    QVERIFY(tree()->select_path(disk.wide(QStringLiteral("docs")), false));
    QTreeWidgetItem* docs = tree()->currentItem();
    QCOMPARE(status_text(), disk.path(QStringLiteral("docs")));
    const std::wstring target = disk.wide(QStringLiteral("other/deep"));
    {
      // Answers replies Cancel to the question and records each one asked; the closing brace ends
      // it before the checks below.
      Answers cancel({QMessageBox::Cancel});
      if (way == QLatin1String("click")) {
        QTreeWidgetItem* below = tree()->itemBelow(docs);
        QVERIFY(below != nullptr);
        const QRect row = tree()->visualItemRect(below);
        // Clicks near the right end of the row, on the name rather than the check box, so the
        // click selects the row instead of ticking it.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 4, row.center().y()));
      } else if (way == QLatin1String("keys")) {
        tree()->setFocus();
        press(Qt::Key_Down);
      } else if (way == QLatin1String("select_folder")) {
        // A refused change makes select_folder return false.
        QVERIFY(!the_folder_source()->select_folder(target));
      } else {
        recent_folder_list().add(target);
        frame->update_commands();
        // The recent list changed, so the commands are refreshed before the first recent-folder
        // entry, which now holds the target, is triggered.
        action(command_id::recent_folder_first)->trigger();
      }
      QCOMPARE(cancel.asked.size(), std::size_t{1});
    }
    QCOMPARE(tree()->currentItem(), docs);
    QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>({docs}));
    QCOMPARE(qt(tree()->current_path()), disk.path(QStringLiteral("docs")));
    QCOMPARE(status_text(), disk.path(QStringLiteral("docs")));
    // Space ticks (here: unticks) the folder shown as current, and no other.
    press(Qt::Key_0, Qt::ControlModifier);
    // docs is still ticked from the run, so the first Space unticks it and the second ticks it
    // again; the list shows that no other folder was touched.
    press(Qt::Key_Space);
    QCOMPARE(ticked(), QStringList());
    press(Qt::Key_Space);
    QCOMPARE(ticked(), QStringList({disk.path(QStringLiteral("docs"))}));
  }
};

int main(int argc, char** argv) { return corvasta::test::run_in_own_home<FolderChangeWindowTest>(argc, argv); }

#include "folder_change_window_test.moc"
