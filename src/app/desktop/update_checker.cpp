/*
 * Checks the web site from the settings for a newer release. It builds the update file's URL,
 * fetches at most update_file_read_limit bytes through a local event loop under a wait cursor,
 * parses the answer into a version and a page address, and compares that version with the running
 * one. Each failure becomes a box with a reason: unknown version, no connection, an HTTP error
 * from the server or an unreadable answer. A later release leads to a question that can open the
 * page.
 */
#include "app/desktop/update_checker.h"

#include "app/resource_strings.h"
#include "app/update_check.h"
#include "config/app_settings.h"
#include "ui/question.h"
#include "ui/wait_cursor.h"
#include "ui/web_page.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvasta::desktop {
namespace {

// The system's own Internet defaults give up on a silent server after about this long.
constexpr int transfer_timeout_ms = 30000;

// The reason, when there is one, goes on its own line after the resource string.
void tell(QWidget* parent, unsigned string_id, const QString& reason = {}) {
  QString text = ui::string_text(string_id);
  if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
  ui::ask(parent, ui::Question{text, {}, QMessageBox::Ok, QMessageBox::Information});
}

}  // namespace

QString no_version_reason() { return QStringLiteral("The version of this program is not known."); }

QString no_connection_reason(const QString& detail) {
  return QStringLiteral("There is no connection to the update server (%1).").arg(detail);
}

QString server_error_reason(int status, const QString& detail) {
  // trimmed drops the trailing space of an empty reason phrase, so status 404 with no phrase gives
  // "HTTP 404".
  const QString code = QStringLiteral("HTTP %1 %2").arg(status).arg(detail).trimmed();
  return QStringLiteral("The update server answered with an error (%1).").arg(code);
}

QString unreadable_answer_reason() { return QStringLiteral("The answer of the update server could not be read."); }

QUrl update_file_url(const QString& web_site) {
  QString site = web_site;
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  return QUrl(site + QLatin1String(update_file_path));
}

std::optional<QByteArray> fetch_update_file(const QUrl& url, QString* failure) {
  // Use the system's proxy configuration; this setting applies to the whole process.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvasta"));
  request.setRawHeader("Accept", "text/plain");
  // The cache is bypassed both for loading and for saving, so each check sees the server's current
  // file.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(transfer_timeout_ms);

  QNetworkReply* reply = manager.get(request);
  QByteArray answer;
  bool enough = false;
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    // Reads only what is left up to the limit, so answer never grows past update_file_read_limit.
    answer += reply->read(static_cast<qint64>(update_file_read_limit) - answer.size());
    if (answer.size() >= static_cast<qsizetype>(update_file_read_limit)) {
      enough = true;
      loop.quit();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // User input is held back while waiting, so no other command can start meanwhile; a reply that
  // has already finished skips the loop.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!enough) answer += reply->read(static_cast<qint64>(update_file_read_limit) - answer.size());
  // Reaching the limit counts as success even if the reply reports an error, since the loop was
  // quit before the transfer ended.
  const bool failed = !enough && reply->error() != QNetworkReply::NoError;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  QString reason;
  // A valid HTTP status means the server answered with an error; no status means it was never
  // reached.
  if (failed && status.isValid())
    reason = server_error_reason(status.toInt(),
                                 reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
  else if (failed)
    reason = no_connection_reason(reply->errorString());
  else if (answer.isEmpty())
    reason = unreadable_answer_reason();
  // Aborting stops a transfer still running after the limit was reached; the reply is deleted
  // here, before the manager on the stack goes away.
  reply->abort();
  delete reply;
  if (reason.isEmpty()) return answer;
  if (failure != nullptr) *failure = reason;
  return std::nullopt;
}

void check_for_updates(QWidget* parent) {
  check_for_updates(parent, QString::fromStdWString(settings().web_site), fixed_version());
}

void check_for_updates(QWidget* parent, const QString& web_site, std::optional<FixedVersion> running) {
  if (!running) {
    tell(parent, string_id::update_check_failed, no_version_reason());
    return;
  }
  std::optional<UpdateAnswer> answer;
  QString failure;
  {
    ui::WaitCursor wait;
    // Fetched and parsed inside this block so the wait cursor is gone before any box appears.
    if (const std::optional<QByteArray> file = fetch_update_file(update_file_url(web_site), &failure))
      answer = parse_update_answer(std::string_view(file->constData(), static_cast<std::size_t>(file->size())));
  }
  const QUrl page = answer ? QUrl(QString::fromUtf8(answer->address), QUrl::StrictMode) : QUrl();
  // A parse failure leaves failure empty and so gives the unreadable reason; a parsed address that
  // is not a valid URL with a host counts as unreadable too.
  if (!answer || !page.isValid() || page.host().isEmpty()) {
    tell(parent, string_id::update_check_failed, failure.isEmpty() ? unreadable_answer_reason() : failure);
    return;
  }
  if (!is_later_release(answer->latest, *running)) {
    tell(parent, string_id::latest_release_running);
    return;
  }
  const ui::Question question{ui::string_text(string_id::update_available), {},
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Information};
  if (ui::ask(parent, question) == QMessageBox::Yes) ui::open_web_page(parent, page);
}

}  // namespace corvasta::desktop
