#include "ui/cx_shell_tree_ctrl.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "config/utf8_text.h"
#include "files/file_attributes.h"
#include "ui/folder_properties_dialog.h"
#include "ui/question.h"
#include "ui/run_context.h"
#include "ui/wait_cursor.h"

namespace corvasta::ui {
namespace {

// The item's own name as the file system spells it (bytes); "/" for the root.
constexpr int name_role = Qt::UserRole;
// Set once the item's folder has been listed.
constexpr int populated_role = Qt::UserRole + 1;
constexpr int link_role = Qt::UserRole + 2;
// The folder's device and inode when it was listed: a renamed folder is known by them.
constexpr int identity_role = Qt::UserRole + 3;

std::string name_of(const QTreeWidgetItem* item) { return item->data(0, name_role).toByteArray().toStdString(); }

std::string byte_path(const QTreeWidgetItem* item) {
  std::vector<std::string> names;
  for (; item->parent() != nullptr; item = item->parent()) names.push_back(name_of(item));
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
  return path.empty() ? "/" : path;
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// What one look at a listed folder tells. Folders that certainly hold no subfolder: where
// the file system counts a folder's links (two plus one per subfolder), two links mean
// none; elsewhere the expand button stays until the folder is opened. The identity is the
// device and inode, by which a renamed folder is known.
struct FolderFacts {
  bool may_have_subfolders = false;
  QString identity;
};

FolderFacts facts_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_nlink != 2, QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino)};
}

// Hands the typed name to the tree, which renames the folder on disk before the label
// changes; a refused name leaves the label as it was.
class RenameDelegate : public QStyledItemDelegate {
 public:
  explicit RenameDelegate(CxShellTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) return;
    m_tree->rename_item(m_tree->itemFromIndex(index), line->text());
  }

 private:
  CxShellTreeCtrl* m_tree;
};

// Names in the order a person sorts them: ignoring case, runs of digits by their value
// ("gamma9" before "gamma10").
bool natural_less(const QString& a, const QString& b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const qsizetype a_start = i;
      const qsizetype b_start = j;
      while (i < a.size() && a[i].isDigit()) ++i;
      while (j < b.size() && b[j].isDigit()) ++j;
      const QString a_number = a.mid(a_start, i - a_start).remove(QRegularExpression(QStringLiteral("^0+")));
      const QString b_number = b.mid(b_start, j - b_start).remove(QRegularExpression(QStringLiteral("^0+")));
      if (a_number.size() != b_number.size()) return a_number.size() < b_number.size();
      if (const int order = a_number.compare(b_number)) return order < 0;
      continue;
    }
    if (const int order = QString::compare(a.mid(i, 1), b.mid(j, 1), Qt::CaseInsensitive)) return order < 0;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  return a < b;  // names equal but for case: a fixed order all the same
}

// Sorted as a person sorts names, so that a folder that arrives or is renamed takes its
// place among the others without the tree being built again.
class FolderItem : public QTreeWidgetItem {
 public:
  bool operator<(const QTreeWidgetItem& other) const override { return natural_less(text(0), other.text(0)); }
};

QString watch_path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

struct CxShellTreeCtrl::Entry {
  QString shown;
  std::string name;
  bool is_link;
};

CxShellTreeCtrl::CxShellTreeCtrl(QWidget* parent)
    : QTreeWidget(parent), m_watcher(new QFileSystemWatcher(this)), m_watch_timer(new QTimer(this)) {
  setColumnCount(1);
  header()->hide();
  // A long or deeply nested name scrolls sideways instead of being cut short.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // F2 only, handled below
  setItemDelegate(new RenameDelegate(this));
  setUniformRowHeights(true);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    populate(item);
    item->setIcon(0, style()->standardIcon(item->data(0, link_role).toBool() ? QStyle::SP_DirLinkOpenIcon
                                                                                : QStyle::SP_DirOpenIcon));
  });
  connect(this, &QTreeWidget::itemCollapsed, this, &CxShellTreeCtrl::on_collapsed);
  connect(this, &QTreeWidget::currentItemChanged, this, &CxShellTreeCtrl::on_current_changed);
  m_watch_timer->setSingleShot(true);
  m_watch_timer->setInterval(watch_delay_ms);
  connect(m_watch_timer, &QTimer::timeout, this, [this] {
    m_command_just_ended = false;
    take_in_changes();
  });
  // A running command changes folders by the thousand: what it changed is gathered and
  // taken in once, the moment it ends, together with what the system still reports then.
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
    m_changed_folders.insert(folder);
    RunContext* context = run_context();
    if (context != nullptr && context->IsBusy()) return;
    m_watch_timer->start(m_command_just_ended ? 0 : watch_delay_ms);
  });
  if (RunContext* context = run_context()) {
    connect(context, &RunContext::about_to_pump, this, [this, context] {
      if (context->IsBusy() || m_changed_folders.empty()) return;
      m_command_just_ended = true;
      m_watch_timer->start(0);
    });
  }
}

CxShellTreeCtrl::~CxShellTreeCtrl() {
  // The hooks of a derived class are gone by now; only the histories need emptying.
  m_back.clear();
  m_forward.clear();
}

void CxShellTreeCtrl::set_enumeration(bool include_hidden, bool include_links) {
  m_include_hidden = include_hidden;
  m_include_links = include_links;
}

bool CxShellTreeCtrl::include_item(const std::wstring&, const file_attributes&) { return true; }
bool CxShellTreeCtrl::can_leave_item(QTreeWidgetItem*) { return true; }
void CxShellTreeCtrl::item_selected(QTreeWidgetItem*) {}
void CxShellTreeCtrl::item_added(QTreeWidgetItem*) {}
void CxShellTreeCtrl::item_forgotten(QTreeWidgetItem*) {}
bool CxShellTreeCtrl::keeps_children(QTreeWidgetItem*) { return false; }

QTreeWidgetItem* CxShellTreeCtrl::make_item(const std::string& name, bool has_children, bool is_link) {
  auto* item = new FolderItem;
  item->setText(0, QString::fromUtf8(name));
  item->setData(0, name_role, QByteArray::fromStdString(name));
  item->setData(0, link_role, is_link);
  item->setIcon(0, style()->standardIcon(is_link ? QStyle::SP_DirLinkIcon : QStyle::SP_DirClosedIcon));
  item->setChildIndicatorPolicy(has_children ? QTreeWidgetItem::ShowIndicator
                                             : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  item_added(item);
  return item;
}

void CxShellTreeCtrl::populate_root() {
  delete_all_items();
  QTreeWidgetItem* root = make_item("/", true, false);
  root->setText(0, QStringLiteral("/"));
  root->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  root->setFlags(root->flags() & ~Qt::ItemIsEditable);
  addTopLevelItem(root);
  expand_item(root);
}

bool CxShellTreeCtrl::is_populated(const QTreeWidgetItem* item) const {
  return item->data(0, populated_role).toBool();
}

void CxShellTreeCtrl::expand_item(QTreeWidgetItem* item) {
  populate(item);
  item->setExpanded(true);
}

std::vector<CxShellTreeCtrl::Entry> CxShellTreeCtrl::list_folders(const std::string& folder) {
  const folder_listing listing(from_utf8(folder));
  std::vector<Entry> entries;
  for (std::size_t index = 0; index < listing.size(); ++index) {
    // What the listing already knows to be no folder needs no look at its attributes.
    if (!listing.may_be_folder(index)) continue;
    const std::optional<file_attributes> attributes = listing.attributes(index);
    if (!attributes || attributes->kind != file_kind::directory) continue;
    if (attributes->hidden && !m_include_hidden) continue;
    if (attributes->system && !m_include_links) continue;
    const std::string name = to_utf8(listing.name(index));
    if (!include_item(from_utf8(child_path(folder, name)), *attributes)) continue;
    entries.push_back({QString::fromUtf8(name), name, attributes->system});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return natural_less(a.shown, b.shown); });
  return entries;
}

QTreeWidgetItem* CxShellTreeCtrl::make_child(const std::string& folder, const Entry& entry) {
  const FolderFacts facts = facts_of(child_path(folder, entry.name));
  QTreeWidgetItem* item = make_item(entry.name, facts.may_have_subfolders, entry.is_link);
  item->setData(0, identity_role, facts.identity);
  return item;
}

void CxShellTreeCtrl::populate(QTreeWidgetItem* item) {
  if (is_populated(item)) return;
  WaitCursor wait;
  setUpdatesEnabled(false);
  item->setData(0, populated_role, true);
  const std::string folder = byte_path(item);
  QList<QTreeWidgetItem*> children;
  for (const Entry& child : list_folders(folder)) children.push_back(make_child(folder, child));
  item->addChildren(children);
  if (children.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
  m_watcher->addPath(watch_path(folder));
  setUpdatesEnabled(true);
}

void CxShellTreeCtrl::watch(QTreeWidgetItem* item, bool on) {
  if (!is_populated(item)) return;
  const QString folder = watch_path(byte_path(item));
  if (on)
    m_watcher->addPath(folder);
  else
    m_watcher->removePath(folder);
  for (int index = 0; index < item->childCount(); ++index) watch(item->child(index), on);
}

QStringList CxShellTreeCtrl::watched_folders() const { return m_watcher->directories(); }

QTreeWidgetItem* CxShellTreeCtrl::find_item(const std::string& path) const {
  QTreeWidgetItem* item = topLevelItem(0);
  std::size_t start = 1;
  while (item != nullptr && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    QTreeWidgetItem* found = nullptr;
    for (int index = 0; index < item->childCount() && found == nullptr; ++index)
      if (name_of(item->child(index)) == part) found = item->child(index);
    item = found;
  }
  return item;
}

void CxShellTreeCtrl::take_in_changes() {
  const std::set<QString> folders = std::exchange(m_changed_folders, {});
  for (const QString& folder : folders) {
    QTreeWidgetItem* item = find_item(QFile::encodeName(folder).toStdString());
    if (item != nullptr && is_populated(item)) refresh_folder(item);
  }
}

void CxShellTreeCtrl::refresh_folder(QTreeWidgetItem* item) {
  const std::string folder = byte_path(item);
  std::vector<Entry> arrived = list_folders(folder);
  std::vector<QTreeWidgetItem*> vanished;
  for (int index = 0; index < item->childCount(); ++index) {
    QTreeWidgetItem* child = item->child(index);
    const auto listed = std::find_if(arrived.begin(), arrived.end(),
                                     [&](const Entry& entry) { return entry.name == name_of(child); });
    if (listed == arrived.end())
      vanished.push_back(child);
    else
      arrived.erase(listed);
  }
  if (vanished.empty() && arrived.empty()) return;
  QTreeWidgetItem* current = currentItem();
  const auto holds_current = [current](QTreeWidgetItem* top) {
    for (QTreeWidgetItem* above = current; above != nullptr; above = above->parent())
      if (above == top) return true;
    return false;
  };
  bool current_moved = false;
  for (QTreeWidgetItem* child : vanished) {
    const QString identity = child->data(0, identity_role).toString();
    const auto renamed = std::find_if(arrived.begin(), arrived.end(), [&](const Entry& entry) {
      return !identity.isEmpty() && facts_of(child_path(folder, entry.name)).identity == identity;
    });
    if (renamed != arrived.end()) {
      // The same folder under a new name: the item stays, with its ticks and what is open.
      watch(child, false);
      child->setData(0, name_role, QByteArray::fromStdString(renamed->name));
      child->setText(0, renamed->shown);
      watch(child, true);
      current_moved = current_moved || holds_current(child);
      arrived.erase(renamed);
      continue;
    }
    m_deleting = true;
    if (holds_current(child)) {
      setCurrentItem(item);  // out of the folder that has gone, without a question
      current_moved = true;
    }
    watch(child, false);
    forget_subtree(child);
    delete child;
    m_deleting = false;
  }
  for (const Entry& entry : arrived) item->addChild(make_child(folder, entry));
  item->sortChildren(0, Qt::AscendingOrder);
  item->setChildIndicatorPolicy(item->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                       : QTreeWidgetItem::DontShowIndicator);
  if (current_moved) item_selected(currentItem());
}

void CxShellTreeCtrl::forget_subtree(QTreeWidgetItem* item) {
  for (int index = 0; index < item->childCount(); ++index) forget_subtree(item->child(index));
  std::erase(m_back, item);
  std::erase(m_forward, item);
  item_forgotten(item);
}

void CxShellTreeCtrl::discard_children(QTreeWidgetItem* item) {
  watch(item, false);
  m_deleting = true;
  for (int index = 0; index < item->childCount(); ++index) forget_subtree(item->child(index));
  qDeleteAll(item->takeChildren());
  m_deleting = false;
  item->setData(0, populated_role, false);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void CxShellTreeCtrl::delete_all_items() {
  if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
  m_changed_folders.clear();
  m_deleting = true;
  for (int index = 0; index < topLevelItemCount(); ++index) forget_subtree(topLevelItem(index));
  clear();
  m_deleting = false;
  m_back.clear();
  m_forward.clear();
  item_selected(nullptr);
}

void CxShellTreeCtrl::refresh() {
  const std::optional<std::wstring> selected = item_path();
  populate_root();
  if (selected) select_path(*selected, true);
}

void CxShellTreeCtrl::on_collapsed(QTreeWidgetItem* item) {
  item->setIcon(0, style()->standardIcon(item->data(0, link_role).toBool() ? QStyle::SP_DirLinkIcon
                                                                            : QStyle::SP_DirClosedIcon));
  if (item->parent() == nullptr) item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
  // The selection moves out of the collapsing branch first; if it may not, the branch stays.
  for (QTreeWidgetItem* above = currentItem(); above != nullptr; above = above->parent()) {
    if (above->parent() == item) {
      setCurrentItem(item);
      if (currentItem() != item) return;
      break;
    }
  }
  if (!keeps_children(item)) discard_children(item);
}

void CxShellTreeCtrl::on_current_changed(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (m_reverting) return;
  if (m_deleting) previous = nullptr;
  if (!m_history_step && !m_leave_confirmed && previous != nullptr && !can_leave_item(previous)) {
    m_reverting = true;
    setCurrentItem(previous);
    m_reverting = false;
    m_move_refused = true;
    return;
  }
  if (!m_history_step && previous != nullptr) {
    remember(m_back, previous);
    m_forward.clear();
  }
  item_selected(current);
}

void CxShellTreeCtrl::remember(std::deque<QTreeWidgetItem*>& history, QTreeWidgetItem* item) {
  if (history.size() >= max_history) history.pop_front();
  history.push_back(item);
}

void CxShellTreeCtrl::history_step(std::deque<QTreeWidgetItem*>& from, std::deque<QTreeWidgetItem*>& to) {
  if (from.empty()) return;
  QTreeWidgetItem* target = from.back();
  from.pop_back();
  QTreeWidgetItem* left = currentItem();
  m_history_step = true;
  setCurrentItem(target);
  scrollToItem(target);
  m_history_step = false;
  if (left != nullptr) remember(to, left);
}

void CxShellTreeCtrl::go_back() { history_step(m_back, m_forward); }
void CxShellTreeCtrl::go_forward() { history_step(m_forward, m_back); }

std::optional<std::wstring> CxShellTreeCtrl::item_path(const QTreeWidgetItem* item) const {
  if (item == nullptr) item = currentItem();
  if (item == nullptr) return std::nullopt;
  return from_utf8(byte_path(item));
}

bool CxShellTreeCtrl::select_path(const std::wstring& path, bool expand) {
  if (path.empty() || path.front() != L'/') return false;
  if (topLevelItemCount() == 0) populate_root();
  QTreeWidgetItem* item = topLevelItem(0);
  const std::string bytes = to_utf8(path);
  std::size_t start = 1;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('/', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string part = bytes.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (!is_populated(item)) expand_item(item);
    QTreeWidgetItem* found = nullptr;
    for (int index = 0; index < item->childCount() && found == nullptr; ++index)
      if (name_of(item->child(index)) == part) found = item->child(index);
    if (found == nullptr) return false;
    item->setExpanded(true);
    item = found;
  }
  setCurrentItem(item);
  if (currentItem() != item) return false;
  if (expand) expand_item(item);
  // An opened folder shows as many of its subfolders as fit below it, and itself.
  if (expand && item->isExpanded() && item->childCount() > 0) scrollToItem(item->child(item->childCount() - 1));
  scrollToItem(item);
  return true;
}

bool CxShellTreeCtrl::rename_item(QTreeWidgetItem* item, const QString& new_name) {
  if (item == nullptr || item->parent() == nullptr) return false;
  const std::string name = new_name.toStdString();
  if (name.empty() || name == name_of(item) || name == "." || name == ".." || name.find('/') != std::string::npos)
    return false;
  const std::string old_path = byte_path(item);
  const std::string new_path = child_path(byte_path(item->parent()), name);
  // Never replaces an existing entry of that name.
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    warn(this, QStringLiteral("Cannot rename \"%1\": %2")
                   .arg(QString::fromUtf8(old_path), QString::fromLocal8Bit(std::strerror(error))));
    return false;
  }
  watch(item, false);
  item->setData(0, name_role, QByteArray::fromStdString(name));
  item->setText(0, new_name);
  watch(item, true);
  return true;
}

bool CxShellTreeCtrl::move_to_trash(QTreeWidgetItem* item) {
  const QString path = QString::fromUtf8(byte_path(item));
  const Question question{QStringLiteral("Move the folder \"%1\" and everything in it to the trash?").arg(path),
                          {}, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question};
  if (ask(this, question) != QMessageBox::Yes) return false;
  if (!QFile::moveToTrash(path)) {
    warn(this, QStringLiteral("Cannot move \"%1\" to the trash.").arg(path));
    return false;
  }
  return true;
}

bool CxShellTreeCtrl::invoke_verb(std::string_view verb, QTreeWidgetItem* item) {
  if (item == nullptr) return false;
  bool done = false;
  if (verb == "delete") {
    done = item->parent() != nullptr && move_to_trash(item);
  } else if (verb == "properties") {
    FolderPropertiesDialog dialog(from_utf8(byte_path(item)), this);
    dialog.exec();
    done = true;
  }
  setFocus();
  return done;
}

QTreeWidgetItem* CxShellTreeCtrl::check_box_at(QPoint position) const {
  QTreeWidgetItem* item = itemAt(position);
  if (item == nullptr || !(item->flags() & Qt::ItemIsUserCheckable)) return nullptr;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualItemRect(item);
  option.index = indexFromItem(item);
  option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                     QStyleOptionViewItem::HasDecoration;
  option.checkState = item->checkState(0);
  option.text = item->text(0);
  option.icon = item->icon(0);
  const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
  return box.contains(position) ? item : nullptr;
}

bool CxShellTreeCtrl::press_selects_another(QPoint position) const {
  QTreeWidgetItem* item = itemAt(position);
  if (item == nullptr || item == currentItem()) return false;
  const QRect row = visualItemRect(item);
  const bool on_expand_button = position.x() < row.left() && position.x() >= row.left() - indentation();
  return !on_expand_button;
}

// A window made smaller keeps the current folder in view.
void CxShellTreeCtrl::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  if (QTreeWidgetItem* current = currentItem()) scrollToItem(current);
}

// A click on a check box ticks it and leaves the selection where it is, so ticking never
// asks what leaving a folder asks. A click that would select another folder asks first;
// when the move is refused the press goes no further, and the tree stays as it was.
void CxShellTreeCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  // The release of a refused press may never come here: the question's box took it.
  m_press_refused = false;
  if (event->button() == Qt::LeftButton) {
    if (QTreeWidgetItem* item = check_box_at(position)) {
      m_pressed_box = item;
      setFocus(Qt::MouseFocusReason);
      event->accept();
      return;
    }
  }
  m_pressed_box = nullptr;
  if (press_selects_another(position) && !m_history_step) {
    QTreeWidgetItem* left = currentItem();
    if (left != nullptr && !can_leave_item(left)) {
      m_press_refused = true;
      setFocus(Qt::MouseFocusReason);
      event->accept();
      return;
    }
    QTreeWidgetItem* target = itemAt(position);
    m_leave_confirmed = true;
    QTreeWidget::mousePressEvent(event);
    // The view may leave the move to the release; the answer was given for this press.
    if (currentItem() != target) setCurrentItem(target);
    m_leave_confirmed = false;
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

// Dragging from a check box or from a refused press selects nothing on the way.
void CxShellTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressed_box != nullptr || m_press_refused) return event->accept();
  QTreeWidget::mouseMoveEvent(event);
}

void CxShellTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (std::exchange(m_press_refused, false)) return event->accept();
  if (m_pressed_box == nullptr) return QTreeWidget::mouseReleaseEvent(event);
  QTreeWidgetItem* pressed = std::exchange(m_pressed_box, nullptr);
  if (check_box_at(event->position().toPoint()) == pressed)
    pressed->setCheckState(0, pressed->checkState(0) == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
  event->accept();
}

// The second click of a double click on a check box ticks it again, and opens nothing.
void CxShellTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && check_box_at(event->position().toPoint()) != nullptr) {
    m_pressed_box = check_box_at(event->position().toPoint());
    event->accept();
    return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void CxShellTreeCtrl::keyPressEvent(QKeyEvent* event) {
  if (state() == QAbstractItemView::EditingState) return QTreeWidget::keyPressEvent(event);
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  QTreeWidgetItem* item = currentItem();
  if (modifiers == Qt::AltModifier) {
    switch (event->key()) {
      case Qt::Key_Left: return go_back();
      case Qt::Key_Right: return go_forward();
      case Qt::Key_Return:
      case Qt::Key_Enter: invoke_verb("properties", item); return;
      default: break;
    }
  } else if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: return;  // no default action on a folder
      case Qt::Key_F2:
        if (item != nullptr && (item->flags() & Qt::ItemIsEditable)) editItem(item);
        return;
      case Qt::Key_F5: return refresh();
      case Qt::Key_Delete:
        if (invoke_verb("delete", item)) {
          watch(item, false);
          m_deleting = true;
          forget_subtree(item);
          m_deleting = false;
          delete item;
        }
        return;
      default: break;
    }
  }
  // A key that moves the selection selects its target after the move was refused; the
  // highlight goes back to the folder that stayed current.
  m_move_refused = false;
  QTreeWidget::keyPressEvent(event);
  if (std::exchange(m_move_refused, false) && currentItem() != nullptr)
    selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace corvasta::ui
