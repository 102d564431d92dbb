/*
 * Runs in the fresh process that a crashed instance starts. It reads the whole report from the
 * inherited descriptor, asks whether to save it, writes it to the dump file path in the temporary
 * folder through a temporary file that is renamed into place, and shows the outcome.
 * run_crash_reporter_if_asked recognises the arguments, switches the crash handler off before
 * anything else and creates the QApplication the boxes need. The exit code is 0 when the file was
 * saved or the user declined, 1 when saving failed and 2 when the descriptor argument is not a
 * number.
 */
#include "app/desktop/crash_reporter.h"

#include "app/crash_handler.h"
#include "ui/question.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <cerrno>
#include <cstring>

namespace corvasta::desktop {
namespace {

constexpr char question_text[] = "Unexpected and unrecoverable error. Would you like to save a diagnostic file?";
constexpr char support_request[] =
    "Please send it to Orlend support at support@orlend.com, with a few words on what you were doing.";

// Formats into a fixed buffer sized for a full path plus the message; snprintf truncates longer
// text, and a format without %d ignores the error argument.
std::string message(const char* format, const std::string& path, int error = 0) {
  char text[PATH_MAX + 256];
  std::snprintf(text, sizeof text, format, path.c_str(), error);
  return text;
}

std::string create_failure(const std::string& path, int error) {
  return message("Failed to create dump file '%s' (error %d)", path, error);
}

std::string save_failure(const std::string& path, int error) {
  return message("Failed to save dump file to '%s' (error %d)", path, error);
}

// Loops because write may take only part of the buffer; EINTR retries, and a zero-byte write is
// reported as EIO so the caller always finds an errno.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until end of file or any error other than EINTR; an error ends the report where reading
// stopped.
std::string read_all(int fd) {
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

void tell(const std::string& text) {
  ui::ask(nullptr, ui::Question{QString::fromStdString(text), QStringLiteral("Corvasta"), QMessageBox::Ok,
                                QMessageBox::NoIcon});
}

}  // namespace

std::string save_dump_file(const std::string& path, const std::string& report) {
  if (path.empty()) return create_failure(path, ENAMETOOLONG);
  // The temporary file sits in the same folder as path, so the rename stays on one file system;
  // for a path without '/', rfind gives npos, npos + 1 wraps to 0, and the temporary name is
  // relative to the working folder.
  std::string temporary = path.substr(0, path.rfind('/') + 1) + ".Corvasta-dump-XXXXXX";
  // mkstemp fills in the XXXXXX in place and creates the file exclusively, readable and writable
  // by the owner only.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return create_failure(path, errno);
  const bool written = write_all(fd, report) && ::fsync(fd) == 0;
  // errno is taken here, before close can change it.
  const int write_error = errno;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // A failed rename reports rename's errno; a failed write or fsync reports the one saved
    // earlier.
    const int error = written ? errno : write_error;
    ::unlink(temporary.c_str());
    return save_failure(path, error);
  }
  return message("Saved dump file to '%s'.\n", path) + support_request;
}

int run_crash_reporter(int report_fd) {
  const std::string report = read_all(report_fd);
  const ui::Question question{QString::fromLatin1(question_text), QStringLiteral("Corvasta"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoIcon};
  if (ui::ask(nullptr, question) != QMessageBox::Yes) return 0;
  const std::string outcome = save_dump_file(dump_file_path(temporary_folder()), report);
  tell(outcome);
  // Success is recognised by the returned text, which starts with "Saved" only on the success path
  // of save_dump_file.
  return outcome.starts_with("Saved") ? 0 : 1;
}

std::optional<int> run_crash_reporter_if_asked(int& argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], crash_report_argument) != 0) return std::nullopt;
  disable_crash_handler();
  char* end = nullptr;
  const long fd = std::strtol(argv[2], &end, 10);
  // The descriptor must be all decimal digits and not negative; anything else exits with 2 before
  // any window exists.
  if (end == argv[2] || *end != '\0' || fd < 0) return 2;
  QApplication application(argc, argv);
  // The question's box is the only window: closing it must not end the program before the
  // outcome is shown.
  QApplication::setQuitOnLastWindowClosed(false);
  return run_crash_reporter(static_cast<int>(fd));
}

}  // namespace corvasta::desktop
