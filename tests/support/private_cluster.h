/*
 * Sets up the folders and a munge key, starts munged, writes slurm.conf with two fresh loopback
 * ports, exports SLURM_CONF, then starts slurmctld and slurmd and polls sinfo until the node reads
 * idle. The daemons' pids are kept in start order, and the destructor stops them in reverse, so
 * munged outlives the Slurm daemons that use it. Tool runs any command with the environment as it
 * stands, so Slurm tools find this cluster. A cluster that never turns idle throws nothing; a test
 * can ask Idle and read Logs.
 */
#pragma once
// A private single-node Slurm cluster for tests and benches: munge, slurmctld and slurmd under
// a folder of the caller's, on loopback only, started by the constructor and stopped by the
// destructor. The node offers more processors than the machine has, so that many short jobs
// run at once. Needs root; SLURM_CONF points every Slurm tool at it while it lives.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cluster/tool_run.h"

// Each spawned daemon inherits the environment at spawn time, so munged starts without SLURM_CONF
// while slurmctld and slurmd get it.
extern char** environ;

namespace selvane::testing {

// A free loopback port, for the cluster's daemons.
inline int FreePort() {
  // Binding port 0 makes the kernel choose a port, which getsockname reads back; the socket is
  // closed again so a daemon can bind that port.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Copies the environment as "NAME=value" strings on each call, so it includes SLURM_CONF once the
// constructor has set it.
inline std::vector<std::string> Environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

class PrivateCluster {
  using Clock = std::chrono::steady_clock;

 public:
  explicit PrivateCluster(const std::string& root) : root_(root) {
    using namespace std::chrono_literals;
    for (const char* sub : {"munge", "munge-run", "state", "spool", "log"}) {
      std::filesystem::create_directories(root_ + "/" + sub);
    }
    // munged wants its socket's folders open to all; its key folder is its own.
    namespace fs = std::filesystem;
    // root_ becomes 0755 and munge-run copies it, while the key folder is 0700.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root_ + "/munge-run", fs::status(root_).permissions());
    fs::permissions(root_ + "/munge", fs::perms::owner_all);
    // The key must exist before munged starts; Tool returns only after mungekey ends or its
    // 20-second limit passes.
    Tool({"/usr/sbin/mungekey", "-c", "-k", root_ + "/munge/munge.key"});
    Spawn({"/usr/sbin/munged", "-F", "--socket=" + root_ + "/munge-run/munge.socket.2",
           "--key-file=" + root_ + "/munge/munge.key", "--log-file=" + root_ + "/log/munged.log",
           "--pid-file=" + root_ + "/munge-run/munged.pid",
           "--seed-file=" + root_ + "/munge/munged.seed"});
    WriteConfiguration();
    ::setenv("SLURM_CONF", (root_ + "/slurm.conf").c_str(), 1);
    std::this_thread::sleep_for(200ms);  // munged's socket
    Spawn({"/usr/sbin/slurmctld", "-D", "-f", root_ + "/slurm.conf"});
    Spawn({"/usr/sbin/slurmd", "-D", "-N", "localhost", "-f", root_ + "/slurm.conf"});
    // Waiting ends at idle or after 30 seconds, polled every 200 ms, with no error either way.
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && !Idle()) std::this_thread::sleep_for(200ms);
  }
  ~PrivateCluster() {
    using namespace std::chrono_literals;
    // Reverse start order stops slurmd, then slurmctld, then munged. Each gets SIGTERM and up to
    // 10 seconds, checked every 20 ms, before SIGKILL and a blocking waitpid, so every child is
    // reaped.
    for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) {
      ::kill(*pid, SIGTERM);
      int status = 0;
      const auto deadline = Clock::now() + 10s;
      while (::waitpid(*pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
          ::kill(*pid, SIGKILL);
          ::waitpid(*pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
    }
    ::unsetenv("SLURM_CONF");
  }
  PrivateCluster(const PrivateCluster&) = delete;
  PrivateCluster& operator=(const PrivateCluster&) = delete;

  // A log that cannot be opened adds only its heading.
  std::string Logs() const {
    std::string text;
    for (const char* name : {"munged.log", "slurmctld.log", "slurmd.log"}) {
      std::ifstream in(root_ + "/log/" + name);
      text += std::string(name) + ":\n" +
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }

  // sinfo prints only the node state, without a header; any state not starting with "idle", or
  // empty output from a failed run, gives false.
  bool Idle() { return Tool({"/usr/bin/sinfo", "-h", "-o", "%T"}).output.starts_with("idle"); }

  static ToolResult Tool(const std::vector<std::string>& arguments) {
    return RunTool(arguments, Environment(), std::chrono::seconds(20));
  }

 private:
  // Arguments are taken by value because argv needs writable char pointers into them. argv[0] must
  // be a full path, since posix_spawn does not search PATH. Output goes to /dev/null, and
  // POSIX_SPAWN_SETSID puts each daemon in its own session. When a spawn fails, no pid is
  // recorded.
  void Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
      pids_.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }

  void WriteConfiguration() {
    const std::string& s = root_;
    // The two FreePort calls give slurmctld and slurmd separate loopback ports.
    std::ofstream(s + "/slurm.conf")
        << "ClusterName=selvanetest\nSlurmctldHost=localhost\nSlurmUser=root\nSlurmdUser=root\n"
        << "AuthType=auth/munge\nCredType=cred/munge\n"
        << "AuthInfo=socket=" << s << "/munge-run/munge.socket.2\n"
        << "CommunicationParameters=NoCtldInAddrAny,NoInAddrAny\n"
        << "SlurmctldPort=" << FreePort() << "\nSlurmdPort=" << FreePort() << "\n"
        << "StateSaveLocation=" << s << "/state\nSlurmdSpoolDir=" << s << "/spool\n"
        << "SlurmctldPidFile=" << s << "/slurmctld.pid\nSlurmdPidFile=" << s << "/slurmd.pid\n"
        << "SlurmctldLogFile=" << s << "/log/slurmctld.log\n"
        << "SlurmdLogFile=" << s << "/log/slurmd.log\n"
        << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
        << "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
        << "SchedulerParameters=batch_sched_delay=0\nJobAcctGatherType=jobacct_gather/none\n"
        << "AccountingStorageType=accounting_storage/none\nReturnToService=2\n"
        // The node offers more processors than this machine has, so that many short jobs
        // run at once.
        << "SlurmdParameters=config_overrides\n"
        << "NodeName=localhost NodeAddr=127.0.0.1 CPUs=32 State=UNKNOWN\n"
        << "PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP\n";
  }

  std::string root_;
  // Pids in the order Spawn started them, which the destructor walks backwards.
  std::vector<pid_t> pids_;
};

}  // namespace selvane::testing
