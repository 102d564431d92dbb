/*
 * Builds the folder selector pane around a FilesysExplorer and keeps the tree's listing options in
 * step with the settings. The constructor reads the hidden and system flags once and caches them.
 * settings_changed compares against that cache and rebuilds the tree only when one of them
 * changed. start selects the stored folder or a fallback, and the destructor writes the current
 * path back to the settings.
 */
#include "ui/folder_pane.h"

#include <QDir>
#include <QStandardPaths>

#include "app/resource_strings.h"
#include "config/utf8_text.h"
#include "ui/command_ids.h"
#include "ui/filesys_explorer.h"
#include "ui/main_frame.h"
#include "ui/places.h"
#include "ui/question.h"

namespace corvasta::ui {

FolderPane::FolderPane(QWidget* parent)
    : TitledPane(parent, string_text(string_id::folder_selector_title)), m_tree(new FilesysExplorer) {
  setObjectName(QStringLiteral("FolderPane"));
  set_body(m_tree);
  set_help_topic(this, QStringLiteral("UIFolder.htm"));
  add_command(command_id::refresh_folders, {.run = [this] { refresh_folders(); }});
  // The status bar shows the current folder; the frame reads it once the selection settled.
  connect(m_tree, &FilesysExplorer::current_folder_changed, this, [] {
    // With no main frame the signal is ignored; otherwise the refresh is queued, so it runs after
    // the tree's own selection handling returns.
    if (MainFrame* frame = main_frame())
      QMetaObject::invokeMethod(frame, [frame] { frame->execute(command_id::refresh_idle_text); }, Qt::QueuedConnection);
  });
  const AppSettings& record = settings();
  // These cached flags are what settings_changed compares against, so they must match what the
  // tree was last given.
  m_match_hidden = record.flags & option_bit::match_hidden;
  m_match_system = record.flags & option_bit::match_system;
  m_tree->set_enumeration(m_match_hidden, m_match_system);
}

FolderPane::~FolderPane() { settings().folder = m_tree->current_path(); }

std::wstring FolderPane::documents_folder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return from_utf8(folder.toStdString());
}

void FolderPane::start() {
  m_tree->refresh_tree();
  const std::wstring& stored = settings().folder;
  // A stored folder that has gone since is replaced by Documents rather than nothing.
  if (stored.empty() || !m_tree->select_folder(stored)) m_tree->select_folder(documents_folder());
}

void FolderPane::refresh_folders() {
  const std::wstring current = m_tree->current_path();
  m_tree->refresh_tree();
  // The path is taken before refresh_tree rebuilds the items; an empty path, meaning nothing was
  // selected, selects nothing afterwards.
  if (!current.empty()) m_tree->select_path(current, true);
}

void FolderPane::focus_tree() { m_tree->setFocus(Qt::ShortcutFocusReason); }

void FolderPane::settings_changed() {
  const AppSettings& record = settings();
  const bool hidden = record.flags & option_bit::match_hidden;
  const bool system = record.flags & option_bit::match_system;
  // Unchanged flags leave the tree alone, so an unrelated settings change does not rebuild it and
  // clear its checks.
  if (hidden == m_match_hidden && system == m_match_system) return;
  m_match_hidden = hidden;
  m_match_system = system;
  m_tree->set_enumeration(hidden, system);
  m_tree->refresh_tree();
}

}  // namespace corvasta::ui
