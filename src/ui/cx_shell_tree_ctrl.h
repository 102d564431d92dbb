#pragma once
// A folder tree over the file system, from "/" down. Folders are listed lazily when an item
// is expanded and their items discarded again when it collapses, so memory follows what is
// open, not the size of the disk. Adds to the tree widget: F2 renames in place, Delete moves
// the folder to the trash after a confirmation, Alt+Enter shows its properties, F5
// rebuilds, Alt+Left and Alt+Right step back and forward through earlier selections.
// Every listed folder is watched: a subfolder made, removed or renamed there (by any
// program) shows in the tree within a moment, without F5, and the items that did not
// change keep their check boxes, their expansion and the selection.
// A derived class filters the items and decides whether the selection may move through the
// virtual hooks. A folder that cannot be read simply shows no children. UI thread only.

#include <QTreeWidget>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace corvasta {
struct file_attributes;
}

namespace corvasta::ui {

class CxShellTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  // Selections remembered for Alt+Left (and Alt+Right) at most.
  static constexpr std::size_t max_history = 17;
  // A burst of changes in watched folders is taken in once it has been quiet this long.
  static constexpr int watch_delay_ms = 100;

  explicit CxShellTreeCtrl(QWidget* parent = nullptr);
  ~CxShellTreeCtrl() override;

  // Which entries a listing offers: hidden folders, and symbolic links to folders.
  void set_enumeration(bool include_hidden, bool include_links);

  // Deletes every item and inserts the root "/", expanded.
  void populate_root();
  void delete_all_items();
  // Rebuilds the tree and selects the folder that was selected before, if it still exists.
  void refresh();

  // Selects the item of an absolute path, expanding every level on the way (and the folder
  // itself when expand is set). False, with the selection untouched, when a part of the
  // path is not in the tree.
  bool select_path(const std::wstring& path, bool expand);
  // The path of an item, or of the selected item when none is given.
  std::optional<std::wstring> item_path(const QTreeWidgetItem* item = nullptr) const;
  // "delete" (to the trash, after asking) or "properties". True when it was carried out.
  bool invoke_verb(std::string_view verb, QTreeWidgetItem* item);

  // Lists the item's folder if that has not been done, then expands it.
  void expand_item(QTreeWidgetItem* item);
  bool is_populated(const QTreeWidgetItem* item) const;

  void go_back();
  void go_forward();
  std::size_t back_count() const { return m_back.size(); }
  std::size_t forward_count() const { return m_forward.size(); }

  // Renames the item's folder to new_name in place; false (the label kept) when the name is
  // empty, unchanged or not allowed, or the file system refuses.
  bool rename_item(QTreeWidgetItem* item, const QString& new_name);

  // Lists a listed folder again and changes only what differs: items of folders that have
  // gone are removed, new folders get items, a renamed folder keeps its item.
  void refresh_folder(QTreeWidgetItem* item);
  // The folders watched for changes: those whose items are listed.
  QStringList watched_folders() const;

 protected:
  // Whether a listed folder gets an item.
  virtual bool include_item(const std::wstring& path, const file_attributes& attributes);
  // Whether the selection may leave the item; asked for every move except history steps.
  virtual bool can_leave_item(QTreeWidgetItem* item);
  // After the selection moved (current may be null when the tree was emptied).
  virtual void item_selected(QTreeWidgetItem* current);
  // A new item, before it is shown.
  virtual void item_added(QTreeWidgetItem* item);
  // An item about to be deleted.
  virtual void item_forgotten(QTreeWidgetItem* item);
  // Whether a collapsing item keeps its children instead of discarding them.
  virtual bool keeps_children(QTreeWidgetItem* item);

  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  // The check box of the item at a position, if the position is on it.
  QTreeWidgetItem* check_box_at(QPoint position) const;
  // Whether a press there would select another item: on its row but not on its expand
  // button.
  bool press_selects_another(QPoint position) const;
  struct Entry;
  std::vector<Entry> list_folders(const std::string& folder);
  QTreeWidgetItem* make_child(const std::string& folder, const Entry& entry);
  void populate(QTreeWidgetItem* item);
  // The item of a path as the file system spells it, if the tree holds one.
  QTreeWidgetItem* find_item(const std::string& path) const;
  // Starts or stops watching the item's folder and those of its listed descendants.
  void watch(QTreeWidgetItem* item, bool on);
  void take_in_changes();
  void discard_children(QTreeWidgetItem* item);
  void forget_subtree(QTreeWidgetItem* item);
  QTreeWidgetItem* make_item(const std::string& name, bool has_children, bool is_link);
  void on_current_changed(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void on_collapsed(QTreeWidgetItem* item);
  void history_step(std::deque<QTreeWidgetItem*>& from, std::deque<QTreeWidgetItem*>& to);
  static void remember(std::deque<QTreeWidgetItem*>& history, QTreeWidgetItem* item);
  bool move_to_trash(QTreeWidgetItem* item);

  QFileSystemWatcher* m_watcher;
  QTimer* m_watch_timer;
  std::set<QString> m_changed_folders;
  // Set when a command has ended with changes gathered, until they are taken in.
  bool m_command_just_ended = false;
  bool m_include_hidden = false;
  bool m_include_links = false;
  std::deque<QTreeWidgetItem*> m_back;
  std::deque<QTreeWidgetItem*> m_forward;
  bool m_history_step = false;
  bool m_reverting = false;
  bool m_leave_confirmed = false;
  bool m_move_refused = false;  // a move was refused while a key was handled
  QTreeWidgetItem* m_pressed_box = nullptr;
  bool m_press_refused = false;  // until the button is released
  bool m_deleting = false;
};

}  // namespace corvasta::ui
