#pragma once
// The main window as the window tests drive it: a fresh frame over a temporary folder tree,
// and the keys a user presses to tick folders and fill in the Replace page. Header only.

#include <QAction>
#include <QApplication>
#include <QTest>

#include <memory>

#include "config/app_settings.h"
#include "engine/undo/undo_store.h"
#include "ui/command_table.h"
#include "ui/filesys_explorer.h"
#include "ui/folder_pane.h"
#include "ui/form_replace.h"
#include "ui/log_page.h"
#include "ui/main_frame.h"
#include "ui/rich_text_field.h"
#include "ui_test_support.h"

namespace corvasta::test {

class MainWindowDriver {
 protected:
  TempTree disk;
  std::unique_ptr<ui::MainFrame> frame;

  // The settings of a first start, with the tree as the folder to show.
  void reset_settings() {
    forget_text_history();  // the last search would otherwise come back in the next test
    AppSettings& record = settings();
    record.flags = default_option_flags;
    record.modes = 0;
    record.include_filter.clear();
    record.include_history.clear();
    record.exclude_filter.clear();
    record.encoding.clear();
    record.fallback_encoding = L"windows-1252";
    record.folder = disk.wide();
    undo_store().backups_exist = false;
  }
  // The frame, shown and active, its folder tree filled.
  void open_window() {
    frame = std::make_unique<ui::MainFrame>();
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    folders()->start();
  }
  // Closes the window without asking, and leaves no history and no files for the next test.
  void close_window() {
    undo_store().backups_exist = false;
    frame.reset();
    empty_undo_store();
    disk.clear();
  }

  ui::FolderPane* folders() const { return frame->findChild<ui::FolderPane*>(); }
  ui::FilesysExplorer* tree() const { return folders()->tree(); }
  ui::FormReplace* form() const { return frame->findChild<ui::FormReplace*>(); }
  ui::LogPage* log() const { return frame->findChild<ui::LogPage*>(); }
  QAction* action(unsigned id) const { return frame->commands().action(id); }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // Selects the folder in the tree, then ticks it from the keyboard alone.
  void tick(const QString& relative) {
    QVERIFY(tree()->select_path(disk.wide(relative), false));
    press(Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), tree());
    press(Qt::Key_Space);
    QCOMPARE(tree()->currentItem()->checkState(0), Qt::Checked);
  }
  // Types the search and the replacement through the group boxes' access keys.
  void enter_texts(const QString& search, const QString& replacement) {
    press(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->search_field());
    type(search);
    press(Qt::Key_R, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form()->replace_field());
    type(replacement);
  }
};

}  // namespace corvasta::test
