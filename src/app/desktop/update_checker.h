#pragma once
// "Check for updates": asks the maker's web site for the update file, compares its release
// with the running one and tells the user; on Yes the page named in the file opens in the
// desktop's browser. Runs synchronously on the user-interface thread with the wait cursor:
// user input is held back until the answer is in (network events still run).

#include "config/version_info.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace corvasta::desktop {

// web_site + "/download/corvastacheck.txt".
QUrl update_file_url(const QString& web_site);

// Why a check could not tell: the line shown under "Unable to check for updates".
QString no_version_reason();
QString no_connection_reason(const QString& detail);
QString server_error_reason(int status, const QString& detail);
QString unreadable_answer_reason();

// The first 511 bytes of the answer, or nothing when the request fails (no connection, an
// HTTP error status, a stalled transfer) or the answer is empty; then failure, when given,
// receives the reason. Sent with the agent "Corvasta" and "Accept: text/plain", always from
// the server and never stored in a cache, through the system's proxy settings.
std::optional<QByteArray> fetch_update_file(const QUrl& url, QString* failure = nullptr);

// The whole check, ending in one of three messages asked through ui::ask; "Unable to check
// for updates" has the reason on its second line. web_site defaults
// to the settings' site; running to the build's version.
void check_for_updates(QWidget* parent);
void check_for_updates(QWidget* parent, const QString& web_site, std::optional<FixedVersion> running);

}  // namespace corvasta::desktop
