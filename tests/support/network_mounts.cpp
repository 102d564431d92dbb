#include "support/network_mounts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/temp_dir.h"

extern char** environ;

namespace corvasta::test {
namespace fs = std::filesystem;

namespace {

// sshd runs itself again for each connection, which needs its absolute path.
constexpr char sshd_program[] = "/usr/sbin/sshd";

// Sleeps a moment between two looks at a condition.
void pause_briefly() { ::usleep(2000); }

// The pointers point into the strings of arguments, so those strings must stay alive and unchanged
// while argv is used; the final null ends the list as exec requires.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::string user_name() {
  const struct passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr) throw std::runtime_error("the current user has no passwd entry");
  return entry->pw_name;
}

// A port of 127.0.0.1 that nothing listens on now (another program may take it before the
// server binds it: the server is then started again on another).
int free_port() {
  // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; closing the
  // socket frees it again for sshd.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("no free port on 127.0.0.1: ") + std::strerror(errno));
  ::close(fd);
  return ntohs(address.sin_port);
}

// The -q output is kept only to explain a failure in the exception.
void make_key(const fs::path& key) {
  std::string output;
  if (run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "corvasta-test", "-f", key.string()},
                  &output) != 0)
    throw std::runtime_error("ssh-keygen failed: " + output);
  // ssh and sshd ignore a private key that others may read.
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
}

// The mount points listed in /proc/self/mountinfo (a mount whose process died is listed too).
bool listed_as_mount(const fs::path& path) {
  // The fifth field of each line is the mount point (id, parent id, device, root, mount point).
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    fields >> id >> parent >> device >> root >> mount_point;
    if (mount_point == path.string()) return true;
  }
  return false;
}

}  // namespace

// Only the exact value "true" counts; CI=1 or CI=yes does not.
bool on_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// stdin comes from /dev/null, so a child never waits on the test's terminal, and stderr is a copy
// of stdout, so both land in one file in the order they are written. posix_spawnp searches PATH
// and returns its error number instead of setting errno.
Child::Child(const std::vector<std::string>& arguments, const fs::path& output) : output_(output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv = argv_of(arguments);
  const int error = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error(arguments[0] + " cannot be started: " + std::strerror(error) +
                             " (scripts/install-deps installs what the tests need)");
  }
}

Child::~Child() { end(); }

void Child::end() {
  // A default-made or moved-from Child has pid -1 and is left alone; a child that has already
  // exited is only reaped, not killed.
  if (pid_ <= 0 || ended()) return;
  ::kill(pid_, SIGKILL);
  wait();
}

// The source is left with pid -1, so only one object ever kills or reaps the process.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_), output_(std::move(other.output_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child this object held is ended and reaped first, so it is not left running once its pid
    // is overwritten.
    end();
    pid_ = std::exchange(other.pid_, -1);
    status_ = other.status_;
    output_ = std::move(other.output_);
  }
  return *this;
}

bool Child::ended() {
  if (pid_ <= 0) return true;
  int status = 0;
  // waitpid returns 0 while the child runs; any result other than its pid counts as not ended.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // Only a normal exit keeps its code; a child ended by a signal (SIGTERM, SIGKILL) gets -1.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return true;
}

int Child::wait() {
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  // Later calls return the kept status; a Child that never ran gives -1.
  return status_;
}

void Child::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::string Child::output() const {
  std::error_code error;
  // Read afresh on each call, so it shows what the child has written so far; empty when the file
  // does not exist.
  return fs::exists(output_, error) ? read_file(output_) : std::string();
}

int run_program(const std::vector<std::string>& arguments, std::string* output) {
  // The output file lives in a folder removed on return, so the output is read before that.
  const TempDir dir;
  Child child(arguments, dir / "output");
  const int status = child.wait();
  if (output != nullptr) *output = child.output();
  return status;
}

// Builds a parent-to-children map from every /proc/<pid>/stat, then walks it depth first from pid;
// pid itself is not in the result, and a process with no children gives an empty list.
std::vector<pid_t> descendants_of(pid_t pid) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Skips entries such as "self" whose names are not all digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // pid (name) state ppid ...: the name may hold spaces and parentheses.
    const auto end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) continue;
    // After ")" come " state ppid ...": for "123 (sshd: u) S 45 ..." state is 'S' and parent is
    // 45; a process gone before its stat is read gives no ")" and is skipped.
    std::istringstream rest(text.substr(end_of_name + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> waiting{pid};
  while (!waiting.empty()) {
    const pid_t next = waiting.back();
    waiting.pop_back();
    const auto [begin, end] = children.equal_range(next);
    for (auto it = begin; it != end; ++it) {
      found.push_back(it->second);
      waiting.push_back(it->second);
    }
  }
  return found;
}

std::optional<std::string> fuse_unavailable() {
  // A function-local static: the probe runs only on the first call, and every later call returns
  // the same answer.
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return std::string("/dev/fuse: ") + std::strerror(errno);
    const TempDir dir;
    fs::create_directories(dir / "source");
    fs::create_directories(dir / "mount");
    Child bindfs({"bindfs", "-f", (dir / "source").string(), (dir / "mount").string()}, dir / "bindfs.log");
    // Polls until the mount shows the FUSE file system type; if bindfs exits first, its log tells
    // why.
    while (!is_fuse_mount(dir / "mount")) {
      if (bindfs.ended()) return "a bindfs mount was refused: " + bindfs.output();
      pause_briefly();
    }
    run_program({"fusermount3", "-u", (dir / "mount").string()});
    bindfs.wait();
    return std::nullopt;
  }();
  return why;
}

// A failing statfs counts as not mounted, so a mount whose process has died reads as false;
// unmount uses /proc/self/mountinfo for that case.
bool is_fuse_mount(const fs::path& path) {
  struct statfs info {};
  return ::statfs(path.c_str(), &info) == 0 && static_cast<unsigned long>(info.f_type) == FUSE_SUPER_MAGIC;
}

void wait_until_blocked_on_fuse(pid_t pid) {
  const fs::path process = "/proc/" + std::to_string(pid);
  for (;;) {
    std::error_code error;
    // request_wait_answer in a thread's wchan means it waits for the FUSE server's reply.
    for (const auto& task : fs::directory_iterator(process / "task", error)) {
      std::ifstream channel(task.path() / "wchan");
      std::string waiting;
      std::getline(channel, waiting);
      if (waiting == "request_wait_answer") return;
    }
    std::ifstream stat(process / "stat");
    std::string text;
    std::getline(stat, text);
    const auto end_of_name = text.rfind(')');
    // The state letter sits two characters after ")"; "Z" (zombie), an unreadable stat or a task
    // folder that cannot be listed means the process has ended. With neither outcome the loop goes
    // on without a time limit.
    if (error || end_of_name == std::string::npos || text.substr(end_of_name + 2, 1) == "Z")
      throw std::runtime_error("process " + std::to_string(pid) + " ended before it waited for FUSE");
    pause_briefly();
  }
}

SshServer::SshServer(const fs::path& folder) : folder_(fs::absolute(folder)) {
  fs::remove_all(folder_);  // a server started again makes new keys
  fs::create_directories(folder_);
  make_key(folder_ / "host_key");
  make_key(folder_ / "user_key");
  // The only authorized key is the test's user key.
  fs::copy_file(folder_ / "user_key.pub", folder_ / "authorized_keys");
  // Run as root, sshd wants its privilege separation folder, which Debian's service makes
  // when the system starts.
  if (::geteuid() == 0 && !fs::exists("/run/sshd")) fs::create_directories("/run/sshd");
  // The host key is read once, since each attempt writes known_hosts again for its new port in the
  // "[host]:port key" form.
  const std::string host_key = read_file(folder_ / "host_key.pub");
  // Attempts 0 to 20: at most 21 ports are tried before giving up.
  for (int attempt = 0;; ++attempt) {
    port_ = free_port();
    std::ofstream config(folder_ / "sshd_config", std::ios::trunc);
    // StrictModes no: the test's folder may belong to another user than the one who runs sshd.
    config << "ListenAddress 127.0.0.1\n"
           << "Port " << port_ << "\n"
           << "HostKey " << (folder_ / "host_key").string() << "\n"
           << "PidFile " << (folder_ / "sshd.pid").string() << "\n"
           << "AuthorizedKeysFile " << (folder_ / "authorized_keys").string() << "\n"
           << "StrictModes no\nUsePAM no\nPubkeyAuthentication yes\nPasswordAuthentication no\n"
           << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nAllowUsers " << user_name()
           << "\nSubsystem sftp internal-sftp\n";
    config.close();
    write_file(folder_ / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + host_key);
    // A stale pid file could look like readiness, so it goes before sshd starts; the pid read must
    // also equal the child's own.
    fs::remove(folder_ / "sshd.pid");
    // -D keeps sshd in the foreground, so listener_ is sshd itself, and -e sends its log to
    // stderr, hence to sshd.log.
    listener_ = Child({sshd_program, "-D", "-e", "-f", (folder_ / "sshd_config").string()}, folder_ / "sshd.log");
    // Listening once it has written its pid file.
    for (;;) {
      std::ifstream pid_file(folder_ / "sshd.pid");
      pid_t written = 0;
      if (pid_file >> written && written == listener_.pid()) return;
      if (listener_.ended()) break;
      pause_briefly();
    }
    const std::string log = listener_.output();
    // Only a port taken by another program leads to a new attempt; any other failure, or the last
    // attempt, throws with sshd's log.
    if (log.find("Address already in use") == std::string::npos || attempt == 20)
      throw std::runtime_error("sshd did not start: " + log);
  }
}

SshServer::~SshServer() {
  // Sessions are signalled too, but only the listener is a child of the test and is reaped here.
  signal_all(SIGTERM);
  listener_.wait();
}

std::vector<std::string> SshServer::client_options() const {
  // -F /dev/null keeps the user's ssh configuration out; StrictHostKeyChecking=yes refuses any
  // host key not in the test's known_hosts, and BatchMode=yes fails instead of prompting.
  return {"-F", "/dev/null", "-o", "Port=" + std::to_string(port_), "-o",
          "IdentityFile=" + (folder_ / "user_key").string(), "-o", "IdentitiesOnly=yes", "-o",
          "UserKnownHostsFile=" + (folder_ / "known_hosts").string(), "-o", "GlobalKnownHostsFile=/dev/null", "-o",
          "StrictHostKeyChecking=yes", "-o", "BatchMode=yes"};
}

std::vector<pid_t> SshServer::processes() const {
  // Empty once the listener is reaped; otherwise the listener comes last, after its descendants.
  if (listener_.pid() <= 0) return {};
  std::vector<pid_t> all = descendants_of(listener_.pid());
  all.push_back(listener_.pid());
  return all;
}

void SshServer::signal_all(int number) const {
  // Processes are gathered at the time of the call, so a session started afterwards is not
  // signalled.
  for (const pid_t pid : processes()) ::kill(pid, number);
}

void SshServer::kill() {
  signal_all(SIGKILL);
  // After this the listener's pid is -1, so the destructor signals nothing and wait returns the
  // kept status.
  listener_.wait();
}

FuseMount::FuseMount(std::vector<std::string> arguments, const fs::path& mount_point, const fs::path& log)
    : mount_point_(fs::absolute(mount_point)), process_(arguments, log) {
  // If the process ends before the mount appears, the exception carries its log.
  while (!is_fuse_mount(mount_point_)) {
    if (process_.ended()) throw std::runtime_error(arguments[0] + " did not mount: " + process_.output());
    pause_briefly();
  }
}

FuseMount FuseMount::sshfs(const SshServer& server, const fs::path& remote, const fs::path& mount_point,
                           const fs::path& log) {
  // -f keeps sshfs in the foreground, so process_ is the process that serves the mount; the client
  // options are passed to ssh through it.
  std::vector<std::string> arguments = {"sshfs", "-f"};
  for (std::string& option : server.client_options()) arguments.push_back(std::move(option));
  // The server runs as the same user on the same machine, so a local absolute path names the
  // remote folder.
  arguments.push_back(user_name() + "@127.0.0.1:" + fs::absolute(remote).string());
  arguments.push_back(fs::absolute(mount_point).string());
  return FuseMount(std::move(arguments), mount_point, log);
}

FuseMount FuseMount::bindfs(const fs::path& source, const fs::path& mount_point, const fs::path& log) {
  return FuseMount({"bindfs", "-f", fs::absolute(source).string(), fs::absolute(mount_point).string()}, mount_point,
                   log);
}

FuseMount::FuseMount(FuseMount&& other) noexcept
    : mount_point_(std::exchange(other.mount_point_, fs::path())), process_(std::move(other.process_)) {}

FuseMount::~FuseMount() {
  if (!mount_point_.empty()) unmount();
}

void FuseMount::unmount() {
  // listed_as_mount is used instead of is_fuse_mount so a mount whose process died is still
  // unmounted. When the plain unmount fails, the lazy one detaches it and SIGTERM ends the process
  // so that the wait below can return.
  if (listed_as_mount(mount_point_) && run_program({"fusermount3", "-u", mount_point_.string()}) != 0) {
    // Still in use (a process killed in the middle of a call): detached now, gone once free.
    run_program({"fusermount3", "-u", "-z", mount_point_.string()});
    process_.signal(SIGTERM);
  }
  process_.wait();
}

}  // namespace corvasta::test
