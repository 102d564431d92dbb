#pragma once
// The single-instance hand-over. A running program listens on a local socket named after the
// user (in $XDG_RUNTIME_DIR, a folder only the user can enter, or else the temporary folder);
// a program started with -s sends its argument text there as UTF-16 with a terminating zero
// and waits until the running one has applied it, then ends without loading or showing
// anything.
//
// User-interface thread only. The server answers a hand-over from its event loop, so a
// running command that pumps events may see a command line applied in the middle.

#include "app/command_line.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace corvasta::desktop {

// The server's name: "Corvasta-" + user name, as a path in $XDG_RUNTIME_DIR when that is set.
QString instance_server_name();

// The wire form: UTF-16 code units in host byte order, then a zero unit. A wide character
// beyond U+FFFF becomes a surrogate pair; the lone surrogates that stand for undecodable
// bytes of a file name pass unchanged both ways.
QByteArray encode_hand_over(std::wstring_view text);
std::wstring decode_hand_over(const QByteArray& bytes);

// Sends the argument text to a running instance and waits for its answer. Returns false when
// no instance listens (the caller then starts normally).
bool hand_over_to_running_instance(std::wstring_view text, const QString& server_name = instance_server_name());

// Restores a minimized window or shows it, raises it and gives it the focus.
void bring_to_front(QWidget* window);

class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // Called with each handed-over command line (its lone "-s" removed), before the sender is
  // answered.
  using ApplyFunction = std::function<void(const CommandLine&)>;

  // Listens at once. A socket left behind by an instance that died is replaced; one that
  // still answers belongs to another running instance and is left alone (listening() false).
  explicit InstanceServer(ApplyFunction apply, const QString& server_name = instance_server_name(),
                          QObject* parent = nullptr);
  ~InstanceServer() override;

  bool listening() const;

 private:
  void accept_connections();
  void read_from(QLocalSocket* socket);

  ApplyFunction apply_;
  QLocalServer* server_;
};

}  // namespace corvasta::desktop
