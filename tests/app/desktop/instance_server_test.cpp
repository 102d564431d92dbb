// The hand-over between two real processes: this test is the running instance, the built
// program started with -s is the second one.
#include "app/desktop/instance_server.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace corvasta;
using namespace corvasta::desktop;

class InstanceServerTest : public QObject {
  Q_OBJECT

 private slots:
  // Set before any server is made. Servers created here and the child programs, which inherit this
  // environment, then use a socket name under this private directory.
  void initTestCase() {
    QVERIFY(runtime_dir_.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime_dir_.path().toLocal8Bit());
  }

  void the_second_program_hands_over_and_waits_until_applied() {
    QProcess second;
    std::optional<CommandLine> applied;
    bool second_was_waiting = false;
    // The callback records the applied line, and also whether the second process is still running
    // at that moment.
    InstanceServer server([&](const CommandLine& line) {
      applied = line;
      // A second process still running while the line is applied shows that it waits until the
      // hand-over is applied, not only until it is sent.
      second_was_waiting = second.state() == QProcess::Running;
    });
    QVERIFY(server.listening());

    second.setProgram(QStringLiteral(CORVASTA_TEST_BINARY_DIR "/src/corvasta"));
    // A folder with a space and a non-ASCII file name check that the arguments reach the callback
    // unchanged.
    second.setArguments({"-s", "-f", "/srv/My Folder", "-e", "UTF-16LE", "-t", QString::fromUtf8("n\xc3\xb6tes \xf0\x9f\x93\x9d.txt")});
    second.start();
    // First wait for the line to be applied, then for the second process to exit. The exit code
    // must be 0.
    QTRY_VERIFY_WITH_TIMEOUT(applied.has_value(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);

    QVERIFY(second_was_waiting);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!applied->single_instance);  // the lone -s was taken out before parsing
    QCOMPARE(applied->folder, std::wstring(L"/srv/My Folder"));
    QCOMPARE(applied->encoding, std::wstring(L"UTF-16LE"));
    QCOMPARE(applied->test_file, std::wstring(L"n\u00f6tes \U0001F4DD.txt"));
  }

  // Both processes are the real program; the first is still in its start-up, showing the
  // tip of the day of a first run.
  void the_running_program_takes_the_hand_over_during_its_start_up() {
    // Empty config and state folders make the first program behave as on a first run. The
    // offscreen platform lets it run without a display.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("XDG_STATE_HOME", config.path() + "/state");  // the undo journal
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = QStringLiteral(CORVASTA_TEST_BINARY_DIR "/src/corvasta");
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(program, QStringList());
    // The second program starts only once the first one's server accepts connections, so the
    // hand-over meets a listening instance.
    QTRY_VERIFY_WITH_TIMEOUT(is_listening(), 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {"-s", "-f", config.path()});
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The first program keeps running after taking the hand-over. It is then killed, which can
    // leave its socket file behind.
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
  }

  void without_a_running_instance_the_hand_over_reports_failure() {
    // With nothing listening on the instance name, the hand-over returns false.
    QVERIFY(!hand_over_to_running_instance(L"-s -f /tmp"));
  }

  // A plain file at the socket name stands for the leftover of a dead instance. The new server
  // must still end up listening.
  void a_socket_left_by_a_dead_instance_is_replaced() {
    const QString name = instance_server_name();
    QFile::remove(name);  // the killed program of an earlier test may have left its socket
    QFile stale(name);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    std::optional<CommandLine> applied;
    InstanceServer server([&](const CommandLine& line) { applied = line; });
    QVERIFY(server.listening());
  }

  // In one process, the second server finds the name taken by a live server and does not listen.
  // The first one keeps its name.
  void a_second_server_leaves_the_running_one_alone() {
    InstanceServer first([](const CommandLine&) {});
    InstanceServer second([](const CommandLine&) {});
    QVERIFY(first.listening());
    QVERIFY(!second.listening());
  }

  // Wide characters here are 32 bits, so text.size() is 8. The emoji becomes two UTF-16 units and
  // a zero unit follows: 10 units, 20 bytes. The lone 0xDC80 unit must round-trip unchanged.
  void the_wire_form_ends_with_a_zero_unit_and_round_trips() {
    const std::wstring text = L"-f /a\U0001F600 \xDC80";
    const QByteArray bytes = encode_hand_over(text);
    QCOMPARE(bytes.size(), qsizetype(2 * (text.size() + 1 + 1)));  // one surrogate pair, one zero unit
    QCOMPARE(bytes.right(2), QByteArray(2, '\0'));
    QCOMPARE(decode_hand_over(bytes), text);
  }

 private:
  // Probes with a 100 ms connect wait. QTRY calls it repeatedly until the first program's server
  // answers.
  static bool is_listening() {
    QLocalSocket probe;
    probe.connectToServer(instance_server_name());
    return probe.waitForConnected(100);
  }

  // Lives as long as the test object, so the runtime directory stays for every test function.
  QTemporaryDir runtime_dir_;
};

QTEST_GUILESS_MAIN(InstanceServerTest)
#include "instance_server_test.moc"
