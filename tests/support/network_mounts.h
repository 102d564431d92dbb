#pragma once
// Real network and FUSE file systems for a test: an SSH server of the test's own (sshd of
// openssh-server, run as the current user, bound to 127.0.0.1 on a free port, with a host
// key and a user key made for it by ssh-keygen) and sshfs through it, and bindfs. The test
// starts and mounts them, and they are unmounted and stopped when it ends.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvasta::test {

// Why FUSE file systems cannot be mounted here, or nothing when they can: no usable
// /dev/fuse, or a bindfs mount refused. Tried once per process.
std::optional<std::string> fuse_unavailable();
// Whether the tests run on the project's CI (CI=true), which has FUSE.
bool on_ci();

// Skips the test where FUSE is unavailable, saying why; on CI that fails it instead.
#define CORVASTA_SKIP_WITHOUT_FUSE()                                                               \
  do {                                                                                             \
    if (const std::optional<std::string> fuse_missing = ::corvasta::test::fuse_unavailable()) {    \
      if (::corvasta::test::on_ci()) FAIL() << "CI=true, and FUSE is unavailable: " << *fuse_missing; \
      GTEST_SKIP() << "FUSE file systems cannot be mounted here: " << *fuse_missing;              \
    }                                                                                              \
  } while (false)

// A process the test started: its standard output and error go to a file.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& arguments, const std::filesystem::path& output);
  ~Child();  // ends it (SIGKILL) if it still runs, and waits for it
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  pid_t pid() const { return pid_; }
  // Whether it has ended (reaped here); its exit status then in status.
  bool ended();
  int wait();  // its exit status (-1: ended by a signal)
  void signal(int number) const;
  std::string output() const;

 private:
  void end();
  pid_t pid_ = -1;
  int status_ = -1;
  std::filesystem::path output_;
};

// Runs a program to its end; its exit status, its output in output.
int run_program(const std::vector<std::string>& arguments, std::string* output = nullptr);

// The processes descended from pid, found through /proc.
std::vector<pid_t> descendants_of(pid_t pid);

class SshServer {
 public:
  // Its keys, configuration, pid file and log go into folder.
  explicit SshServer(const std::filesystem::path& folder);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  int port() const { return port_; }
  // The ssh options that log in as the current user with the test's key, trusting the
  // test's host key only, and read no configuration of the user's.
  std::vector<std::string> client_options() const;
  // The listening server and the sessions it serves.
  std::vector<pid_t> processes() const;
  // Every process of the server stops, or goes on, or ends at once (SIGSTOP, SIGCONT,
  // SIGKILL): a server that hangs, or goes away.
  void signal_all(int number) const;
  void kill();
  std::string log() const { return listener_.output(); }

 private:
  std::filesystem::path folder_;
  int port_ = 0;
  Child listener_;
};

class FuseMount {
 public:
  // sshfs user@127.0.0.1:remote at mount_point, with sshfs's defaults otherwise.
  static FuseMount sshfs(const SshServer& server, const std::filesystem::path& remote,
                         const std::filesystem::path& mount_point, const std::filesystem::path& log);
  // bindfs source at mount_point.
  static FuseMount bindfs(const std::filesystem::path& source, const std::filesystem::path& mount_point,
                          const std::filesystem::path& log);
  FuseMount(FuseMount&& other) noexcept;
  FuseMount& operator=(FuseMount&&) = delete;
  ~FuseMount();  // unmounts (fusermount3 -u)

  const std::filesystem::path& mount_point() const { return mount_point_; }
  // The FUSE process that serves the mount (sshfs, bindfs).
  Child& process() { return process_; }
  // Unmounts where it is still mounted (also a mount whose process has died) and waits for
  // its process.
  void unmount();

 private:
  FuseMount(std::vector<std::string> arguments, const std::filesystem::path& mount_point,
            const std::filesystem::path& log);
  std::filesystem::path mount_point_;
  Child process_;
};

// Whether path is a FUSE mount whose process answers.
bool is_fuse_mount(const std::filesystem::path& path);

// Waits until the process pid (a thread of it) waits for the answer of a FUSE file system.
void wait_until_blocked_on_fuse(pid_t pid);

}  // namespace corvasta::test
