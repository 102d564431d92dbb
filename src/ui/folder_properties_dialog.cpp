/*
 * Builds a read-only dialog of one folder's details from stat, QFileInfo and a directory listing,
 * each shown as a selectable label in a form. Every label is named after its row, which is how
 * value finds it again. When stat fails, only the Path row and an Error row are shown.
 */
#include "ui/folder_properties_dialog.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <chrono>

#include "config/utf8_text.h"
#include "files/file_attributes.h"

namespace corvasta::ui {
namespace {

QString permission_text(mode_t mode) {
  QString text;
  const char letters[] = "rwxrwxrwx";
  // Example: mode 0755 gives "rwxr-xr-x (0755)"; bit 0 tests 0400, owner read, and each step
  // shifts the mask one bit right to match the letter at the same index.
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? QChar(letters[bit]) : QChar('-');
  return text + QStringLiteral(" (%1)").arg(mode & 07777, 4, 8, QChar('0'));
}

QString time_text(const QDateTime& time) {
  // An invalid time is shown as "unknown" rather than as an empty or made-up date.
  return time.isValid() ? QLocale().toString(time, QLocale::LongFormat) : QStringLiteral("unknown");
}

// The files directly inside: how many entries, and the bytes of its regular files.
QString contents_text(const std::wstring& path) {
  const folder_listing listing(path);
  if (!listing.is_open()) return QStringLiteral("cannot be read");
  qint64 bytes = 0;
  const std::string folder = to_utf8(path);
  for (std::size_t index = 0; index < listing.size(); ++index) {
    struct stat status {};
    // The root folder contributes an empty prefix, so its entries become "/name" rather than
    // "//name".
    const std::string entry = (folder == "/" ? "" : folder) + "/" + to_utf8(listing.name(index));
    // lstat does not follow links, so a symbolic link to a file adds no bytes; only regular files
    // count toward the total.
    if (::lstat(entry.c_str(), &status) == 0 && S_ISREG(status.st_mode)) bytes += status.st_size;
  }
  return QStringLiteral("%1 items, %2 in its files").arg(listing.size()).arg(QLocale().formattedDataSize(bytes));
}

}  // namespace

FolderPropertiesDialog::FolderPropertiesDialog(const std::wstring& path, QWidget* parent) : QDialog(parent) {
  const QString shown = QString::fromUtf8(to_utf8(path));
  setWindowTitle(QStringLiteral("Properties of %1").arg(shown));
  auto* form = new QFormLayout;
  auto add = [&](const QString& row, const QString& value) {
    auto* label = new QLabel(value);
    label->setObjectName(row);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    form->addRow(row + QLatin1Char(':'), label);
  };
  add(QStringLiteral("Path"), shown);
  struct stat status {};
  // stat follows symbolic links, so owner, permissions and times describe the folder a link points
  // to, while the Path row shows the path as given.
  if (::stat(to_utf8(path).c_str(), &status) != 0) {
    add(QStringLiteral("Error"), QStringLiteral("cannot be examined"));
  } else {
    const QFileInfo info(shown);
    add(QStringLiteral("Size"), contents_text(path));
    add(QStringLiteral("Owner"), QStringLiteral("%1 (%2)").arg(info.owner()).arg(status.st_uid));
    add(QStringLiteral("Group"), QStringLiteral("%1 (%2)").arg(info.group()).arg(status.st_gid));
    add(QStringLiteral("Permissions"), permission_text(status.st_mode));
    add(QStringLiteral("Modified"), time_text(QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec)));
    add(QStringLiteral("Accessed"), time_text(QDateTime::fromSecsSinceEpoch(status.st_atim.tv_sec)));
    // The Created row is added only when file_creation_time yields a value.
    if (const auto created = file_creation_time(path)) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(created->time_since_epoch()).count();
      add(QStringLiteral("Created"), time_text(QDateTime::fromSecsSinceEpoch(seconds)));
    }
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

QString FolderPropertiesDialog::value(const QString& row) const {
  // Finds the label by the object name the add lambda gave it; an unknown row gives the empty
  // text.
  const auto* label = findChild<QLabel*>(row);
  return label != nullptr ? label->text() : QString();
}

}  // namespace corvasta::ui
