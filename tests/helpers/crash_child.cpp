// A program that crashes on purpose with the crash handler installed, for the crash
// handler's tests. Its reporting process answers the question from CRASH_CHILD_ANSWER
// ("yes" or anything else) and appends every box it is shown to the file CRASH_CHILD_LOG.
//
//   crash_child segv | abort | kill | thread
#include "app/crash_handler.h"
#include "app/desktop/crash_reporter.h"
#include "ui/question.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

[[maybe_unused]] const bool crash_handler_installed = corvasta::install_crash_handler();

[[gnu::noinline]] void write_through_a_bad_pointer() {
  volatile int* volatile bad_pointer = reinterpret_cast<volatile int*>(0x10);
  *bad_pointer = 42;
}

}  // namespace

int main(int argc, char** argv) {
  corvasta::ui::set_answerer([](const corvasta::ui::Question& question) {
    if (const char* log = std::getenv("CRASH_CHILD_LOG")) {
      std::ofstream(log, std::ios::app) << question.caption.toStdString() << "|" << int(question.icon) << "|"
                                        << question.text.toStdString() << "\n";
    }
    const char* answer = std::getenv("CRASH_CHILD_ANSWER");
    if (question.buttons & QMessageBox::Yes)
      return answer != nullptr && std::strcmp(answer, "yes") == 0 ? QMessageBox::Yes : QMessageBox::No;
    return QMessageBox::Ok;
  });
  if (const auto exit_code = corvasta::desktop::run_crash_reporter_if_asked(argc, argv)) return *exit_code;

  const std::string kind = argc > 1 ? argv[1] : "segv";
  if (kind == "segv") write_through_a_bad_pointer();
  if (kind == "abort") std::abort();
  if (kind == "kill") ::kill(::getpid(), SIGSEGV);
  if (kind == "thread") std::thread(write_through_a_bad_pointer).join();
  return 3;  // not reached when the crash worked
}
