#include "app/crash_handler.h"

#include "config/utf8_text.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace corvasta {
namespace {

// Everything the handler needs is prepared at installation, in static storage: no
// allocation, no locale, no stdio once a signal has arrived.
constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t max_frames = 64;
constexpr std::size_t stack_dump_bytes = 512;

alignas(16) char alternate_stack[64 * 1024];
char program_path[PATH_MAX];
char product_version[VersionInfo::max_product_version * 4 + 1];
char system_text[sizeof(utsname::sysname) + sizeof(utsname::release) + sizeof(utsname::machine) + 8];
char system_version_text[VersionInfo::max_system_version_text + 1];
char maps_buffer[512 * 1024];  // /proc/self/maps, read again at each crash
std::size_t maps_size = 0;
std::atomic<bool> disabled{false};
std::atomic<pid_t> reporting_thread{0};

void copy_text(char* target, std::size_t size, std::string_view text) {
  const std::size_t n = std::min(size - 1, text.size());
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

// A report written to a file descriptor through one static buffer.
class ReportWriter {
 public:
  explicit ReportWriter(int fd) : fd_(fd) {}
  ~ReportWriter() { flush(); }

  ReportWriter& text(const char* s) {
    while (*s != '\0') put(*s++);
    return *this;
  }
  ReportWriter& bytes(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(s[i]);
    return *this;
  }
  ReportWriter& decimal(long long value) {
    char digits[24];
    int n = 0;
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) put('-');
    while (n > 0) put(digits[--n]);
    return *this;
  }
  // "0x" and the value in lower-case hexadecimal, padded with zeros to width digits.
  ReportWriter& hex(unsigned long long value, int width = 16) {
    put('0');
    put('x');
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    for (int i = n; i < width; ++i) put('0');
    while (n > 0) put(digits[--n]);
    return *this;
  }
  void flush() {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

 private:
  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }

  int fd_;
  std::size_t used_ = 0;
  static inline char buffer_[4096];
};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

void read_memory_map() {
  maps_size = 0;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (maps_size < sizeof maps_buffer) {
    const ssize_t n = ::read(fd, maps_buffer + maps_size, sizeof maps_buffer - maps_size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    maps_size += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

unsigned long long parse_hex(const char*& p, const char* end) {
  unsigned long long value = 0;
  for (; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9')
      value = value * 16 + static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
    else
      break;
  }
  return value;
}

// One line of the memory map: "start-end perms offset dev inode path".
struct Mapping {
  unsigned long long start = 0;
  unsigned long long stop = 0;
  bool readable = false;
  unsigned long long offset = 0;
  const char* path = nullptr;  // not zero-terminated; empty for anonymous memory
  std::size_t path_length = 0;
};

const char* skip(const char* p, const char* end, bool spaces) {
  while (p < end && (*p == ' ') == spaces) ++p;
  return p;
}

// The line of the memory map whose range holds address.
bool find_mapping(unsigned long long address, Mapping& found) {
  const char* line = maps_buffer;
  const char* const end = maps_buffer + maps_size;
  while (line < end) {
    const char* line_end = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    if (line_end == nullptr) line_end = end;
    const char* p = line;
    found.start = parse_hex(p, line_end);
    ++p;
    found.stop = parse_hex(p, line_end);
    if (address >= found.start && address < found.stop) {
      p = skip(p, line_end, true);
      found.readable = p < line_end && *p == 'r';
      p = skip(skip(p, line_end, false), line_end, true);
      found.offset = parse_hex(p, line_end);
      for (int field = 0; field < 2; ++field) p = skip(skip(p, line_end, true), line_end, false);  // dev, inode
      p = skip(p, line_end, true);
      found.path = p;
      found.path_length = static_cast<std::size_t>(line_end - p);
      return true;
    }
    line = line_end + 1;
  }
  return false;
}

// Writes the mapped file that holds address and the address's offset in it, as
// "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1234" (what addr2line -e takes), or "?".
void write_location(ReportWriter& out, unsigned long long address) {
  Mapping mapping;
  if (!find_mapping(address, mapping)) {
    out.text("?");
    return;
  }
  if (mapping.path_length > 0)
    out.bytes(mapping.path, mapping.path_length);
  else
    out.text("[anonymous]");
  out.text("+").hex(address - mapping.start + mapping.offset, 1);
}

void write_registers(ReportWriter& out, const ucontext_t* context) {
  out.text("\nRegisters:\n");
#if defined(__x86_64__)
  static constexpr const char* names[] = {"r8",  "r9",  "r10", "r11", "r12",    "r13", "r14",    "r15",
                                          "rdi", "rsi", "rbp", "rbx", "rdx",    "rax", "rcx",    "rsp",
                                          "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
  for (int i = 0; i < NGREG; ++i) {
    out.text("  ").text(names[i]).text(std::strlen(names[i]) < 3 ? "  " : " ");
    out.hex(static_cast<unsigned long long>(context->uc_mcontext.gregs[i])).text(i % 4 == 3 ? "\n" : "");
  }
  out.text("\n");
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) out.text("  x").decimal(i).text(" ").hex(context->uc_mcontext.regs[i]).text("\n");
  out.text("  sp ").hex(context->uc_mcontext.sp).text("\n  pc ").hex(context->uc_mcontext.pc);
  out.text("\n  pstate ").hex(context->uc_mcontext.pstate).text("\n");
#else
  (void)context;
  out.text("  (not recorded on this processor)\n");
#endif
}

struct Pointers {
  unsigned long long instruction = 0;
  unsigned long long stack = 0;
};

Pointers pointers(const ucontext_t* context) {
#if defined(__x86_64__)
  return {static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RIP]),
          static_cast<unsigned long long>(context->uc_mcontext.gregs[REG_RSP])};
#elif defined(__aarch64__)
  return {context->uc_mcontext.pc, context->uc_mcontext.sp};
#else
  (void)context;
  return {};
#endif
}

// Whether [address, address + size) lies in one readable mapping.
bool is_readable(unsigned long long address, std::size_t size) {
  Mapping mapping;
  return find_mapping(address, mapping) && mapping.readable && address + size <= mapping.stop;
}

// A word of raw stack memory; the stack holds the sanitizer's guard zones, which are read on
// purpose here.
__attribute__((no_sanitize_address, noinline)) unsigned long long stack_word(unsigned long long address) {
  return *reinterpret_cast<const volatile unsigned long long*>(address);
}

void write_report(int fd, int signal, const siginfo_t* info, const ucontext_t* context) {
  read_memory_map();
  ReportWriter out(fd);
  out.text("Corvasta crash report\n");
  out.text("Program: ").text(program_path).text("\n");
  out.text("Version: ").text(product_version).text("\n");
  out.text("System: ").text(system_text).text(" (").text(system_version_text).text(")\n");
  out.text("Process: ").decimal(::getpid()).text(", thread ").decimal(static_cast<long long>(::syscall(SYS_gettid)));
  out.text("\n\nSignal: ").decimal(signal).text(" (").text(signal_name(signal)).text("), code ").decimal(info->si_code);
  // A signal sent by a process (kill, raise, abort) carries the sender instead of an address.
  if (info->si_code <= 0)
    out.text(", sent by process ").decimal(info->si_pid).text("\nFaulting address: none\n");
  else
    out.text("\nFaulting address: ").hex(reinterpret_cast<unsigned long long>(info->si_addr)).text("\n");
  const unsigned long long ip = pointers(context).instruction;
  out.text("Instruction: ").hex(ip).text(" ");
  write_location(out, ip);
  out.text("\n");
  write_registers(out, context);

  // backtrace() starts in this handler and crosses the signal frame into the failing code;
  // the frames before the interrupted instruction are the handler's own and are left out.
  void* frames[max_frames];
  const int count = ::backtrace(frames, static_cast<int>(max_frames));
  int first = 0;
  for (int i = 0; i < count; ++i) {
    if (reinterpret_cast<unsigned long long>(frames[i]) == ip) {
      first = i;
      break;
    }
  }
  out.text("\nStack trace of the failing thread (module+offset: addr2line -f -C -i -e module offset):\n");
  for (int i = first; i < count; ++i) {
    const auto address = reinterpret_cast<unsigned long long>(frames[i]);
    out.text("  #").decimal(i - first).text(i - first < 10 ? "  " : " ").hex(address).text(" ");
    write_location(out, address);
    out.text("\n");
  }

  const unsigned long long sp = pointers(context).stack;
  if (sp != 0 && is_readable(sp, stack_dump_bytes)) {
    out.text("\nStack memory from the stack pointer:\n");
    for (std::size_t i = 0; i < stack_dump_bytes / 8; ++i) {
      if (i % 4 == 0) out.text("  ").hex(sp + i * 8).text(":");
      out.text(" ").hex(stack_word(sp + i * 8));
      if (i % 4 == 3) out.text("\n");
    }
  }

  out.text("\nMemory map:\n").bytes(maps_buffer, maps_size);
  if (maps_size == sizeof maps_buffer) out.text("\n(cut short)\n");
}

// Starts `program --crash-report FD` with the report on FD and waits for it to end.
void run_reporting_process(int report_fd) {
  char fd_text[16];
  int n = 0;
  char reversed[16];
  int value = report_fd;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) fd_text[i] = reversed[n - 1 - i];
  fd_text[n] = '\0';

  char report_argument[sizeof crash_report_argument];
  std::memcpy(report_argument, crash_report_argument, sizeof crash_report_argument);
  char* const arguments[] = {program_path, report_argument, fd_text, nullptr};
  // A bare clone system call, which copies the process like fork() but runs none of the C
  // library's fork handlers (they take locks the failing thread may hold); the child only
  // replaces itself with the program.
  const auto child = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
  if (child == 0) {
    ::execve("/proc/self/exe", arguments, environ);
    ::_exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void default_handling(int signal) {
  // Straight to the kernel: a sanitizer runtime wraps sigaction() and may keep its own
  // handler in place of the default action.
  struct {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  } action{SIG_DFL, 0, nullptr, 0};
  ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
  // Pending until the handler returns (the signal is blocked while it runs); a fault that
  // is not re-raised would also recur at the failing instruction.
  ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), signal);
}

void handle_crash(int signal, siginfo_t* info, void* context) {
  const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
  pid_t expected = 0;
  if (!reporting_thread.compare_exchange_strong(expected, self)) {
    // A crash while reporting: give up at once. Another thread that fails meanwhile waits
    // for the first report; the process ends when that one is done.
    if (expected == self) return default_handling(signal);
    for (;;) ::pause();
  }
  if (!disabled.load()) {
    const int fd = static_cast<int>(::syscall(SYS_memfd_create, "corvasta-crash-report", 0u));
    if (fd >= 0) {
      write_report(fd, signal, info, static_cast<const ucontext_t*>(context));
      if (::lseek(fd, 0, SEEK_SET) == 0) run_reporting_process(fd);
      ::close(fd);
    }
  }
  default_handling(signal);
}

}  // namespace

bool install_crash_handler() {
  const ssize_t length = ::readlink("/proc/self/exe", program_path, sizeof program_path - 1);
  program_path[length > 0 ? length : 0] = '\0';
  const VersionInfo& version = version_info();
  copy_text(product_version, sizeof product_version, to_utf8(version.product_version));
  copy_text(system_version_text, sizeof system_version_text, to_utf8(version.system_version_text));
  struct utsname names {};
  if (::uname(&names) == 0) {
    std::string text = std::string(names.sysname) + " " + names.release + " " + names.machine;
    copy_text(system_text, sizeof system_text, text);
  }
  // The first backtrace() loads the unwinder library; that must not happen in the handler.
  void* frame[1];
  ::backtrace(frame, 1);

  stack_t stack {};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = handle_crash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : handled_signals) ::sigaction(signal, &action, nullptr);
  return true;
}

void disable_crash_handler() { disabled.store(true); }

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::string dump_file_path(std::string_view temp_folder, const VersionInfo& version) {
  std::string path(temp_folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += "Corvasta-" + to_utf8(version.product_version) + "-" + to_utf8(version.system_version_text) + ".dmp";
  return path.size() < PATH_MAX ? path : std::string();
}

}  // namespace corvasta
