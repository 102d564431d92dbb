/*
 * Lets a second start of the program pass its argument text to an instance already running for the
 * same user. The sender encodes the text as zero-terminated UTF-16, writes it to the local socket
 * and waits for the answer. InstanceServer gathers the bytes of each connection in a socket
 * property until a complete message has arrived, decodes it, removes the single-instance switch,
 * parses and applies it, then answers with one byte and disconnects. The constructor probes the
 * name first, so only a socket nobody answers on is removed and listened on.
 */
#include "app/desktop/instance_server.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstring>

namespace corvasta::desktop {
namespace {

constexpr int connect_timeout_ms = 2000;
// A running instance answers as soon as it has applied the command line; this only keeps a
// hung instance from holding the second one forever.
constexpr int answer_timeout_ms = 60000;
// Far more than any argument text of the four 260-character values.
constexpr qsizetype max_hand_over_bytes = 64 * 1024;
constexpr char applied_answer = '\1';

// Falls back to the numeric effective user id when the password database has no entry, so the name
// still differs per user.
QString user_name() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
    return QString::fromLocal8Bit(entry->pw_name);
  return QString::number(::geteuid());
}

// Whether bytes end with a zero code unit at an even offset.
bool is_complete(const QByteArray& bytes) {
  // Example: the bytes 41 00 00 00 are two units, 'A' then zero, and complete; three bytes are
  // never complete, whatever they hold.
  return bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.at(bytes.size() - 1) == 0 &&
         bytes.at(bytes.size() - 2) == 0;
}

}  // namespace

QString instance_server_name() {
  const QString name = QStringLiteral("Corvasta-") + user_name();
  const QString runtime_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime_dir.isEmpty() && QFileInfo(runtime_dir).isDir()) return QDir(runtime_dir).filePath(name);
  return name;  // QLocalServer puts a bare name in the temporary folder
}

QByteArray encode_hand_over(std::wstring_view text) {
  std::u16string units;
  units.reserve(text.size() + 1);
  for (const wchar_t c : text) {
    const auto code = static_cast<char32_t>(c);
    // Example: U+1F600 gives 0x1F600 − 0x10000 = 0xF600; high unit 0xD800 + 0x3D = 0xD83D, low
    // unit 0xDC00 + 0x200 = 0xDE00.
    if (code > 0xFFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  units.push_back(u'\0');
  return QByteArray(reinterpret_cast<const char*>(units.data()), static_cast<qsizetype>(units.size() * 2));
}

std::wstring decode_hand_over(const QByteArray& bytes) {
  // An odd trailing byte is dropped by the division; the text ends at the first zero unit, and
  // anything after it is ignored.
  std::u16string units(static_cast<std::size_t>(bytes.size() / 2), u'\0');
  std::memcpy(units.data(), bytes.constData(), units.size() * 2);
  if (const auto zero = units.find(u'\0'); zero != std::u16string::npos) units.resize(zero);
  std::wstring text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // Only a high unit directly followed by a low unit is combined; a lone surrogate is copied
    // through as its own value.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(unit));
    }
  }
  return text;
}

bool hand_over_to_running_instance(std::wstring_view text, const QString& server_name) {
  QLocalSocket socket;
  socket.connectToServer(server_name);
  // No connection within two seconds means no instance listens.
  if (!socket.waitForConnected(connect_timeout_ms)) return false;
  socket.write(encode_hand_over(text));
  // Keeps waiting until everything is sent or a wait times out or fails.
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(answer_timeout_ms)) {
  }
  // The outcome of this wait is not checked; once connected, the call reports a completed
  // hand-over.
  socket.waitForReadyRead(answer_timeout_ms);
  return true;
}

void bring_to_front(QWidget* window) {
  if (window == nullptr) return;
  // Restoring keeps a maximized window maximized.
  if (window->isMinimized())
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  else
    window->show();
  window->raise();
  window->activateWindow();
  window->update();
}

InstanceServer::InstanceServer(ApplyFunction apply, const QString& server_name, QObject* parent)
    : QObject(parent), apply_(std::move(apply)), server_(new QLocalServer(this)) {
  // Listening with access options replaces whatever socket has the name, so a live instance
  // is asked first.
  QLocalSocket probe;
  // A connection within the timeout means a live instance: the probe is aborted and this server
  // never listens.
  probe.connectToServer(server_name);
  if (probe.waitForConnected(connect_timeout_ms)) {
    probe.abort();
  } else {
    // Reached only when nobody answers: the leftover socket is removed and the new one is
    // restricted to the user.
    QLocalServer::removeServer(server_name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(server_name);
  }
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept_connections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const { return server_->isListening(); }

void InstanceServer::accept_connections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Each socket deletes itself after disconnecting; its readyRead signal is routed to read_from.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_from(socket); });
    // Data that arrived before the signal was connected is read now, since readyRead may not be
    // emitted again for it.
    if (socket->bytesAvailable() > 0) read_from(socket);
  }
}

void InstanceServer::read_from(QLocalSocket* socket) {
  // Partial data is kept in the socket's dynamic property "received" between readyRead calls.
  QByteArray received = socket->property("received").toByteArray() + socket->readAll();
  // More than 64 KiB without a complete message drops the connection without applying anything.
  if (received.size() > max_hand_over_bytes) {
    socket->abort();
    return;
  }
  if (!is_complete(received)) {
    socket->setProperty("received", received);
    return;
  }
  socket->setProperty("received", QVariant());
  // The answer is written only after apply_ returns, so the sender waits until the command line
  // has taken effect.
  if (apply_) apply_(parse_command_line(remove_single_instance_switch(decode_hand_over(received))));
  socket->write(&applied_answer, 1);
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace corvasta::desktop
