// The crash handler in a child process that crashes on purpose: the question through the
// child's answerer, the dump file and its content, and the death by the original signal.
#include "app/crash_handler.h"
#include "app/desktop/crash_reporter.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The process environment, copied into each spawned child by crash with a few variables replaced.
extern char** environ;

using namespace corvasta;

namespace {

// The child's log holds one line per box, its fields separated by '|'. This crash question is
// always the first line, whatever the answer.
const QString question_line =
    "Corvasta|0|Unexpected and unrecoverable error. Would you like to save a diagnostic file?";

// The result of one crash run. A failed posix_spawn leaves every field at its default: pid 0,
// signal 0 and an empty log.
struct ChildRun {
  pid_t pid = 0;
  int signal = 0;     // what ended the child; 0 when it exited
  QString log;        // the boxes its reporting process showed
};

// Gives an empty string when the file cannot be opened, so a missing log or dump compares as empty
// text instead of stopping the test.
QString read_text(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class CrashHandlerTest : public QObject {
  Q_OBJECT

 private slots:
  // Core file limits are inherited across posix_spawn, so setting the limit once here covers every
  // child started by crash.
  void initTestCase() {
    const rlimit no_core{0, 0};  // the children die by their signal without leaving a core
    QCOMPARE(::setrlimit(RLIMIT_CORE, &no_core), 0);
  }

  void init() {
    // Each test gets a fresh directory, and reset deletes the previous one. Dumps, links and logs
    // of one test therefore never reach the next.
    dir_.reset(new QTemporaryDir);
    QVERIFY(dir_->isValid());
  }

  void yes_writes_the_dump_and_the_process_dies_by_its_signal() {
    const ChildRun run = crash("segv", "yes");
    QCOMPARE(run.signal, SIGSEGV);
    const QString path = dump_path();
    QCOMPARE(QFileInfo(path).fileName(), "Corvasta-" + QString::fromStdWString(version_info().product_version) + "-" +
                                             QString::fromStdWString(version_info().system_version_text) + ".dmp");
    QCOMPARE(run.log, question_line + "\nCorvasta|0|Saved dump file to '" + path +
                          "'.\nPlease send it to Orlend support at support@orlend.com, with a few words on what you "
                          "were doing.\n");
    // Masking with the group and other read bits must leave no bits set, so only the owner can
    // read the dump.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    const QString dump = read_text(path);
    QVERIFY(dump.startsWith("Corvasta crash report\nProgram: " CORVASTA_TEST_BINARY_DIR "/tests/crash_child\n"));
    // On Linux, code 1 of SIGSEGV is SEGV_MAPERR, a fault raised by the kernel, so a faulting
    // address is reported and no sender is.
    QVERIFY(dump.contains("\nSignal: 11 (SIGSEGV), code 1\nFaulting address: 0x0000000000000010\n"));
    // The instruction is printed as 16 hex digits, then the module path and the offset inside it.
    QVERIFY(dump.contains(QRegularExpression("\nInstruction: 0x[0-9a-f]{16} \\S*/crash_child\\+0x[0-9a-f]+\n")));
    QVERIFY(dump.contains("\nRegisters:\n"));
    QVERIFY(dump.contains(QRegularExpression("  rip 0x[0-9a-f]{16}")));
    // The trace starts at the failing instruction, in the program, and goes on into main's
    // caller in the C library.
    QVERIFY(dump.contains(QRegularExpression("\\n  #0  0x[0-9a-f]{16} \\S*/crash_child\\+0x[0-9a-f]+\\n  #1 ")));
    QVERIFY(dump.contains(QRegularExpression("\\n  #\\d+ +0x[0-9a-f]{16} \\S*libc\\.so\\.6\\+0x")));
    QVERIFY(dump.contains("\nMemory map:\n"));
    // The memory map lines take the form of the Linux /proc maps: an executable mapping of
    // crash_child and the writable stack.
    QVERIFY(dump.contains(QRegularExpression("\\n[0-9a-f]+-[0-9a-f]+ r-xp [^\\n]*/crash_child\\n")));
    QVERIFY(dump.contains(QRegularExpression("\\n[0-9a-f]+-[0-9a-f]+ rw-p [^\\n]*\\[stack\\]\\n")));
  }

  void no_writes_nothing_and_the_process_still_dies_by_its_signal() {
    const ChildRun run = crash("segv", "no");
    QCOMPARE(run.signal, SIGSEGV);
    QCOMPARE(run.log, question_line + "\n");
    // crash removes boxes.log before returning. An empty listing, hidden files included, therefore
    // shows that no dump and no partial file was left.
    QVERIFY(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }

  // For abort and kill the child raises the signal itself, so the report names its own pid as
  // sender. On Linux, code -6 is SI_TKILL and code 0 is SI_USER. The thread row faults in a second
  // thread, which gives code 1 and no sender.
  void other_signals_and_threads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("report_line");
    QTest::newRow("abort") << "abort" << SIGABRT
                           << QString("\nSignal: 6 (SIGABRT), code -6, sent by process %1\nFaulting address: none\n");
    QTest::newRow("kill -SEGV") << "kill" << SIGSEGV
                                << QString("\nSignal: 11 (SIGSEGV), code 0, sent by process %1\nFaulting address: none\n");
    QTest::newRow("other thread") << "thread" << SIGSEGV << "\nSignal: 11 (SIGSEGV), code 1\n";
  }

  void other_signals_and_threads() {
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QFETCH(QString, report_line);
    const ChildRun run = crash(kind, "yes");
    QCOMPARE(run.signal, signal);
    if (report_line.contains("%1")) report_line = report_line.arg(run.pid);  // the child signals itself
    const QString dump = read_text(dump_path());
    // On failure, prints the first 400 characters of the dump to show what was written instead.
    QVERIFY2(dump.contains(report_line), qPrintable(dump.left(400)));
    QVERIFY(dump.contains("\nStack trace of the failing thread"));
  }

  // A 100000-byte file of 'x' already stands at the dump name. After the crash, the file at that
  // name must begin with the report header.
  void a_second_crash_replaces_the_earlier_dump() {
    QFile earlier(dump_path());
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(QByteArray(100000, 'x'));
    earlier.close();
    QCOMPARE(crash("segv", "yes").signal, SIGSEGV);
    QVERIFY(read_text(dump_path()).startsWith("Corvasta crash report\n"));
  }

  // TMPDIR points at a folder that does not exist. Answering yes then gives a failure box with the
  // full path and error 2, which is ENOENT on Linux, and the child still dies by SIGSEGV.
  void a_missing_temporary_folder_is_reported() {
    const QString missing = dir_->filePath("missing");
    const ChildRun run = crash("segv", "yes", missing);
    QCOMPARE(run.signal, SIGSEGV);
    QCOMPARE(run.log, question_line + "\nCorvasta|0|Failed to create dump file '" + missing + "/Corvasta-" +
                          QString::fromStdWString(version_info().product_version) + "-" +
                          QString::fromStdWString(version_info().system_version_text) + ".dmp' (error 2)\n");
  }

  // Calls save_dump_file directly in this process, with no crash. A symlink at the dump name must
  // be replaced by a regular file holding the report, and its target must keep its bytes.
  void a_link_at_the_dump_name_is_replaced_not_followed() {
    const QString victim = dir_->filePath("victim.txt");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    QVERIFY(QFile::link(victim, dump_path()));
    QCOMPARE(desktop::save_dump_file(dump_path().toStdString(), "report").substr(0, 5), "Saved");
    QCOMPARE(read_text(victim), "keep me");
    QVERIFY(!QFileInfo(dump_path()).isSymLink());
    QCOMPARE(read_text(dump_path()), "report");
  }

 private:
  // The dump path the handler builds for this test's directory, taken from dump_file_path.
  QString dump_path() const { return QString::fromStdString(dump_file_path(dir_->path().toStdString())); }

  // Spawns crash_child with kind as its only argument and waits for it to end. It returns the
  // ending signal, the pid and the text the child's answerer logged. temp_folder, when given,
  // takes the place of the test directory as TMPDIR.
  ChildRun crash(const QString& kind, const char* answer, const QString& temp_folder = {}) {
    const QString log = dir_->filePath("boxes.log");
    QStringList environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const QString text = QString::fromLocal8Bit(*entry);
      // Inherited TMPDIR and CRASH_CHILD_ values are dropped first, so the values added below are
      // the only copies the child sees.
      if (!text.startsWith("TMPDIR=") && !text.startsWith("CRASH_CHILD_")) environment << text;
    }
    // The offscreen platform lets the child's Qt code run without a display.
    environment << "TMPDIR=" + (temp_folder.isEmpty() ? dir_->path() : temp_folder) << "CRASH_CHILD_LOG=" + log
                << QString("CRASH_CHILD_ANSWER=") + answer << "QT_QPA_PLATFORM=offscreen";
    // storage owns the bytes, and envp only points into them. Both are filled in full before the
    // spawn and stay alive until posix_spawn returns.
    std::vector<QByteArray> storage;
    for (const QString& text : environment) storage.push_back(text.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& text : storage) envp.push_back(text.data());
    envp.push_back(nullptr);

    QByteArray program = CORVASTA_TEST_BINARY_DIR "/tests/crash_child";
    QByteArray kind_bytes = kind.toLatin1();
    char* argv[] = {program.data(), kind_bytes.data(), nullptr};
    pid_t child = 0;
    ChildRun run;
    // On failure it returns the default run, so the caller's comparison of the signal with the
    // expected one fails.
    if (::posix_spawn(&child, program.constData(), nullptr, nullptr, argv, envp.data()) != 0) return run;
    int status = 0;
    // Retries only when a signal interrupts the wait. Any other error leaves status at 0, which
    // reads as a normal exit.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.pid = child;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.log = read_text(log);
    // Removing the log keeps a later run and the empty-directory check from seeing this run's
    // lines.
    QFile::remove(log);
    return run;
  }

  // Replaced in init before every test function.
  std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(CrashHandlerTest)
#include "crash_handler_test.moc"
