// The update check against an HTTP server of the test's own on 127.0.0.1.
#include "app/desktop/update_checker.h"

#include "app/resource_strings.h"
#include "ui/question.h"

#include <QDesktopServices>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace corvasta;
using namespace corvasta::desktop;

namespace {

// Answers every request with one fixed response and keeps the request heads it saw.
class OneFileServer : public QObject {
  Q_OBJECT
 public:
  // For each connection, bytes are gathered until the blank line that ends the request head. The
  // head is then recorded, the fixed response written and the socket closed. Any body is not
  // waited for. heads_ entries are keyed by socket pointer and never removed.
  explicit OneFileServer(QByteArray response) : response_(std::move(response)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
          QByteArray& head = heads_[socket];
          head += socket->readAll();
          if (!head.contains("\r\n\r\n")) return;
          requests.append(head);
          socket->write(response_);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    // Listens on the loopback address at a free port, which site then reports.
    server_.listen(QHostAddress::LocalHost);
  }
  QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  // Public so tests can count the requests and inspect their heads.
  QList<QByteArray> requests;

 private:
  QTcpServer server_;
  QByteArray response_;
  QHash<QTcpSocket*, QByteArray> heads_;
};

// Content-Length is taken from the body, and Connection: close ends the exchange after one
// response.
QByteArray ok_response(const QByteArray& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

constexpr FixedVersion running{0x10002, 0x30004};  // 1.2.3.4

}  // namespace

class UpdateCheckerTest : public QObject {
  Q_OBJECT

 public slots:
  // A public slot because setUrlHandler invokes the handler by name. It records the URL instead of
  // opening a browser.
  void open_url(const QUrl& url) { opened_.append(url); }

 private slots:
  void initTestCase() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      qunsetenv(name);
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open_url");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open_url");
  }
  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Removes the answerer, whose lambda captures this test object, so nothing calls it after the
    // tests end.
    ui::set_answerer(nullptr);
  }
  void init() {
    // Clears the records before every test function and every data row.
    opened_.clear();
    asked_.clear();
  }

  void tells_the_outcome_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<unsigned>("message");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("reason");  // the second line of "Unable to check for updates"
    const QString unreadable = unreadable_answer_reason();

    const QString page = QStringLiteral("http://127.0.0.1/news.html");
    QTest::newRow("equal") << ok_response("1 2 3 4 http://127.0.0.1/news.html\n") << QMessageBox::Yes
                           << string_id::latest_release_running << QString() << QString();
    QTest::newRow("older") << ok_response("1 1 9 9 http://127.0.0.1/news.html") << QMessageBox::Yes
                           << string_id::latest_release_running << QString() << QString();
    QTest::newRow("newer build, Yes") << ok_response("1 2 4 0 http://127.0.0.1/news.html") << QMessageBox::Yes
                                      << string_id::update_available << page << QString();
    QTest::newRow("newer build, No") << ok_response("1 2 4 0 http://127.0.0.1/news.html") << QMessageBox::No
                                     << string_id::update_available << QString() << QString();
    QTest::newRow("only four numbers") << ok_response("1 2 9 9\n") << QMessageBox::Yes
                                       << string_id::update_check_failed << QString() << unreadable;
    // 65537 is cut to 1: 1.2.3.4 again.
    QTest::newRow("part above 65535") << ok_response("65537 2 3 4 http://127.0.0.1/news.html") << QMessageBox::Yes
                                      << string_id::latest_release_running << QString() << QString();
    // Only the first 511 bytes count: here they end before the address.
    QTest::newRow("over 511 bytes") << ok_response(QByteArray(503, ' ') + "1 2 9 9 http://127.0.0.1/news.html")
                                    << QMessageBox::Yes << string_id::update_check_failed << QString() << unreadable;
    QTest::newRow("over 511 bytes, address within") << ok_response("9 0 0 0 https://127.0.0.1/n " + QByteArray(600, 'x'))
                                                    << QMessageBox::Yes << string_id::update_available
                                                    << QStringLiteral("https://127.0.0.1/n") << QString();
    // A file: address is refused even though the version is newer, so nothing is opened.
    QTest::newRow("not a web address") << ok_response("9 0 0 0 file:///etc/passwd") << QMessageBox::Yes
                                       << string_id::update_check_failed << QString() << unreadable;
    // The body would parse, but a 404 status gives the server-error reason. Its Content-Length of
    // 26 matches the 8 bytes of numbers plus the 18 of the address.
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
                                             "9 0 0 0 http://127.0.0.1/x")
                               << QMessageBox::Yes << string_id::update_check_failed << QString()
                               << server_error_reason(404, QStringLiteral("Not Found"));
    QTest::newRow("empty") << ok_response("") << QMessageBox::Yes << string_id::update_check_failed << QString()
                           << unreadable;
  }

  void tells_the_outcome() {
    QFETCH(QByteArray, response);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(unsigned, message);
    QFETCH(QString, opened);
    QFETCH(QString, reason);
    OneFileServer server(response);
    answer_with(answer);

    // The site is passed here with a trailing slash, and without one in the header test.
    check_for_updates(nullptr, server.site() + "/", running);

    QCOMPARE(asked_.size(), 1);
    // The box text is the message alone, or the message, a newline and the reason when a reason is
    // expected.
    QCOMPARE(asked_[0].text, reason.isEmpty() ? ui::string_text(message) : ui::string_text(message) + '\n' + reason);
    QCOMPARE(asked_[0].caption, QStringLiteral("Corvasta"));
    QCOMPARE(asked_[0].icon, QMessageBox::Information);
    // Only an update-available box offers Yes and No. Every other outcome offers OK alone.
    QCOMPARE(asked_[0].buttons, message == string_id::update_available ? QMessageBox::Yes | QMessageBox::No
                                                                     : QMessageBox::StandardButtons(QMessageBox::Ok));
    // Only a Yes to an update-available box opens the page, and it opens once.
    QCOMPARE(opened_, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    QCOMPARE(server.requests.size(), 1);
  }

  void sends_the_agent_and_accept_headers_and_bypasses_caches() {
    OneFileServer server(ok_response("1 2 3 4 http://127.0.0.1/"));
    answer_with(QMessageBox::Ok);
    check_for_updates(nullptr, server.site(), running);
    QCOMPARE(server.requests.size(), 1);
    const QByteArray head = server.requests[0];
    QVERIFY2(head.startsWith("GET /download/corvastacheck.txt HTTP/1.1\r\n"), head.constData());
    QVERIFY2(head.contains("\r\nUser-Agent: Corvasta\r\n"), head.constData());
    QVERIFY2(head.contains("\r\nAccept: text/plain\r\n"), head.constData());
    QVERIFY2(head.contains("no-cache"), head.constData());
  }

  // The server is created and destroyed inside this scope, which yields a port where nothing
  // listens. The connection is then refused.
  void a_server_that_is_down_gives_the_failure_message() {
    QString site;
    {
      OneFileServer closed("");
      site = closed.site();
    }
    answer_with(QMessageBox::Ok);
    check_for_updates(nullptr, site, running);
    QCOMPARE(asked_.size(), 1);
    QCOMPARE(asked_[0].text, ui::string_text(string_id::update_check_failed) + '\n' +
                                 no_connection_reason(QStringLiteral("Connection refused")));
  }

  // With no running version, no request is made, and the failure box gives the no-version reason.
  void without_a_running_version_nothing_is_asked_of_the_network() {
    OneFileServer server(ok_response("9 0 0 0 http://127.0.0.1/"));
    answer_with(QMessageBox::Ok);
    check_for_updates(nullptr, server.site(), std::nullopt);
    QCOMPARE(server.requests.size(), 0);
    QCOMPARE(asked_.size(), 1);
    QCOMPARE(asked_[0].text, ui::string_text(string_id::update_check_failed) + '\n' + no_version_reason());
  }

 private:
  // Stands in for a message box. Every question is recorded, and the fixed button is returned as
  // its answer.
  void answer_with(QMessageBox::StandardButton button) {
    ui::set_answerer([this, button](const ui::Question& question) {
      asked_.append(question);
      return button;
    });
  }

  QList<QUrl> opened_;
  QList<ui::Question> asked_;
};

QTEST_MAIN(UpdateCheckerTest)
#include "update_checker_test.moc"
