/*
 * Finds the folder of the manual's HTML pages and shows them in one help window per process.
 * find_help_folder tries three folders in turn. open_help_window builds the window from the first
 * folder that holds the contents page, warns when none does, and reuses the window on later calls.
 * The browser keeps the manual's pages to itself and hands web addresses out.
 */
#include "ui/help_window.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>

#include "app/resource_strings.h"
#include "ui/question.h"
#include "ui/screen_fit.h"
#include "ui/web_page.h"

namespace corvasta::ui {
namespace {

// Taken relative to the program's own folder, so a program installed in bin/ finds the help in its
// sibling share/ folder.
constexpr auto installed_relative_folder = "../share/corvasta/help";

// A folder counts only when html/ inside it holds the contents page; an empty folder string never
// counts.
bool holds_pages(const QString& folder) {
  return !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/html/") + QLatin1String(HelpWindow::contents_topic));
}

}  // namespace

QString find_help_folder(const QString& application_folder) {
  const QString candidates[] = {
      QDir(application_folder).filePath(QLatin1String(installed_relative_folder)),
      QStringLiteral(CORVASTA_HELP_INSTALL_DIR),
      QStringLiteral(CORVASTA_HELP_SOURCE_DIR),
  };
  // The first match wins, in the order listed above. Its canonical path has the ".." of the first
  // candidate resolved.
  for (const QString& folder : candidates)
    if (holds_pages(folder)) return QDir(folder).canonicalPath();
  return {};
}

HelpWindow::HelpWindow(const QString& help_folder, QWidget* parent)
    : QMainWindow(parent), help_folder_(help_folder), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(string_text(string_id::application_name) + QStringLiteral(" Help"));
  // Pages of the manual open here; a web address goes to the desktop's browser, or to a
  // message box naming it when there is none.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    if (link.isRelative() || link.isLocalFile() || link.scheme() == QLatin1String("qrc"))
      browser_->setSource(link);
    else
      open_web_page(this, link);
  });
  browser_->setSearchPaths({help_folder_ + QStringLiteral("/html")});
  setCentralWidget(browser_);

  QToolBar* navigation = addToolBar(QStringLiteral("Navigation"));
  navigation->setMovable(false);
  QAction* back = navigation->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QStringLiteral("&Back"),
                                        browser_, &QTextBrowser::backward);
  back->setShortcut(QKeySequence::Back);
  // Both actions start disabled and are then switched by the browser's availability signals, so
  // neither is live when there is no page to go to.
  back->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  QAction* forward = navigation->addAction(QIcon::fromTheme(QStringLiteral("go-next")), QStringLiteral("&Forward"),
                                           browser_, &QTextBrowser::forward);
  forward->setShortcut(QKeySequence::Forward);
  forward->setEnabled(false);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  navigation->addAction(QIcon::fromTheme(QStringLiteral("go-home")), QStringLiteral("&Contents"), this,
                        [this] { show_topic({}); });
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    setWindowTitle(browser_->documentTitle() + QStringLiteral(" - ") + string_text(string_id::application_name) +
                   QStringLiteral(" Help"));
  });

  // Its own size where the screen has room for it; on a small screen, centred on it.
  const QRect screen = available_area_at(QCursor::pos());
  const QRect placed = fitted_on_screen(QRect(screen.topLeft(), QSize(760, 640)), screen);
  // When the fitted rectangle keeps the full 760 by 640, only the size is set and the position is
  // left as it is. Otherwise the shrunken rectangle sets both.
  if (placed.size() == QSize(760, 640))
    resize(placed.size());
  else
    setGeometry(placed);
}

void HelpWindow::show_topic(const QString& topic) {
  QString page = help_folder_ + QStringLiteral("/html/") + topic;
  // For example, a topic naming no file under html/ falls back to index.htm, just as an empty
  // topic does.
  if (topic.isEmpty() || !QFileInfo(page).isFile())
    page = help_folder_ + QStringLiteral("/html/") + QLatin1String(contents_topic);
  browser_->setSource(QUrl::fromLocalFile(page));
}

void open_help_window(const QString& topic) {
  // The guarded pointer turns null once the window is deleted at quit, so a later call builds a
  // new window rather than using a freed one.
  static QPointer<HelpWindow> window;
  if (window.isNull()) {
    const QString folder = find_help_folder(QCoreApplication::applicationDirPath());
    // With no pages found, no window is made, so the next call searches again.
    if (folder.isEmpty()) {
      warn(QApplication::activeWindow(), string_text(string_id::help_launch_failed));
      return;
    }
    window = new HelpWindow(folder);
    window->setAttribute(Qt::WA_QuitOnClose, false);  // closing the help never ends the program
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
  }
  // The wait cursor covers the page load, which happens in show_topic before the window is shown.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  window->show_topic(topic);
  QApplication::restoreOverrideCursor();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace corvasta::ui
