// End-to-end tests of Shared queues: the real daemon hands their tasks to Slurm. The cluster
// test starts a private single-node cluster (munge, slurmctld, slurmd) under a temporary
// folder, on loopback only, and stops it at the end; it needs root and is skipped without.

#include <gtest/gtest.h>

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
#include <thread>

#include "cluster/tool_run.h"
#include "core/selvane_scheduler.h"
#include "support/await_lines.h"
#include "support/daemon_process.h"
#include "support/eventually.h"
#include "support/temp_folder.h"

extern char** environ;

namespace selvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DaemonProcess;

constexpr int32_t kLongInterval = 600;

int FreePort() {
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

std::vector<std::string> Environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

// A private cluster: started by the constructor, stopped by the destructor.
class PrivateCluster {
 public:
  explicit PrivateCluster(const std::string& root) : root_(root) {
    for (const char* sub : {"munge", "munge-run", "state", "spool", "log"}) {
      std::filesystem::create_directories(root_ + "/" + sub);
    }
    // munged wants its socket's folders open to all; its key folder is its own.
    namespace fs = std::filesystem;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root_ + "/munge-run", fs::status(root_).permissions());
    fs::permissions(root_ + "/munge", fs::perms::owner_all);
    Tool({"/usr/sbin/mungekey", "-c", "-k", root_ + "/munge/munge.key"});
    Spawn({"/usr/sbin/munged", "-F", "--socket=" + root_ + "/munge-run/munge.socket.2",
           "--key-file=" + root_ + "/munge/munge.key", "--log-file=" + root_ + "/log/munged.log",
           "--pid-file=" + root_ + "/munge-run/munged.pid",
           "--seed-file=" + root_ + "/munge/munged.seed"});
    WriteConfiguration();
    ::setenv("SLURM_CONF", (root_ + "/slurm.conf").c_str(), 1);
    testing::Eventually([&] { return fs::exists(root_ + "/munge-run/munge.socket.2"); }, 10s);
    Spawn({"/usr/sbin/slurmctld", "-D", "-f", root_ + "/slurm.conf"});
    Spawn({"/usr/sbin/slurmd", "-D", "-N", "localhost", "-f", root_ + "/slurm.conf"});
    testing::Eventually([&] { return Idle(); }, 30s, 200ms);
  }
  ~PrivateCluster() {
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

  std::string Logs() const {
    std::string text;
    for (const char* name : {"munged.log", "slurmctld.log", "slurmd.log"}) {
      std::ifstream in(root_ + "/log/" + name);
      text += std::string(name) + ":\n" +
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }

  bool Idle() { return Tool({"/usr/bin/sinfo", "-h", "-o", "%T"}).output.starts_with("idle"); }

  static ToolResult Tool(const std::vector<std::string>& arguments) {
    return RunTool(arguments, Environment(), 20s);
  }

 private:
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
        << "NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN\n"
        << "PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP\n";
  }

  std::string root_;
  std::vector<pid_t> pids_;
};

class SharedQueueTest : public ::testing::Test {
 protected:
  // A store with a user and one Ready queue holding `tasks` tasks, each appending its number
  // to "out.txt"; the daemon's settings file makes queue 1 Shared with `settings` added.
  void MakeStore(int tasks, const std::string& settings) {
    std::filesystem::create_directories(folder_.File("tasks"));
    std::ofstream(folder_.File("tasks/append.bat")) << "echo \"$1\" >> \"$2\"\n";
    TOVNSelvaneScheduler cfg(TOVNSelvaneScheduler::Program::kConfigUtility, folder_.Path());
    cfg.Activate(true);
    TOVNQueueManager& manager = cfg.QueueManager();
    ASSERT_TRUE(manager.SetDefaultTaskFolder(folder_.File("tasks")));
    ASSERT_TRUE(manager.SetStartDelay(1));
    ASSERT_TRUE(manager.SetBaseScan(kLongInterval));
    ASSERT_TRUE(manager.AddQueue());
    manager.SelectedQueue()->SetStatus(queue_status::kReady);
    ASSERT_TRUE(manager.SelectedQueue()->SetPollSeconds(kLongInterval));
    ASSERT_TRUE(cfg.AccessRights().AddUser("ann", "Ann Admin", 'A', false, false, "password1"));
    for (int i = 1; i <= tasks; ++i) {
      TaskSubmission s;
      s.queueId = 1;
      s.title = "Append " + std::to_string(i);
      s.command = "append.bat";
      s.params = "t" + std::to_string(i) + " \"" + folder_.File("out.txt") + "\"";
      s.subUser = "ann";
      s.subIPV4 = "127.0.0.1";
      ASSERT_TRUE(manager.AddTask(s)) << manager.ResultText();
    }
    cfg.Save(true);
    std::ofstream(folder_.File("SelvaneSchedSrv.conf")) << "SharedQueues = 1\n" << settings;
  }

  std::vector<std::string> AwaitLines(std::size_t count, std::chrono::milliseconds limit) {
    return testing::AwaitLines(folder_.File("out.txt"), count, limit, 50ms);
  }

  testing::ScopedTempFolder folder_;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(SharedQueueTest, WithoutSlurmTheTasksWaitAndOneEventSaysWhy) {
  MakeStore(2, "SlurmToolFolder = " + folder_.File("no-slurm-here") + "\n");
  DaemonProcess daemon(SELVANE_DAEMON_PATH, folder_.Path());
  ASSERT_TRUE(daemon.Listening()) << daemon.Output();
  const std::string wait = "Shared Queue Tasks Wait - Slurm Unavailable";
  // The start-up delay, then the first dispatch.
  EXPECT_TRUE(testing::Eventually([&] { return Occurrences(daemon.Output(), wait) > 0; }, 30s));
  daemon.Signal(SIGUSR2);  // a reload dispatches again
  // What may not happen is a second event: give it the time a reload and a dispatch take.
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out.txt")));
  EXPECT_EQ(Occurrences(daemon.Output(), wait), 1u) << daemon.Output();
}

TEST_F(SharedQueueTest, TasksRunAsSlurmJobsToCompletion) {
  if (::geteuid() != 0) GTEST_SKIP() << "a private Slurm cluster needs root";
  if (::access("/usr/sbin/slurmctld", X_OK) != 0) GTEST_SKIP() << "Slurm is not installed";
  testing::ScopedTempFolder clusterRoot;
  PrivateCluster cluster(clusterRoot.Path());
  ASSERT_TRUE(cluster.Idle()) << "the private cluster did not come up\n" << cluster.Logs();
  constexpr int kTasks = 4;
  MakeStore(kTasks, "");
  DaemonProcess daemon(SELVANE_DAEMON_PATH, folder_.Path());
  ASSERT_TRUE(daemon.Listening()) << daemon.Output();
  std::vector<std::string> lines = AwaitLines(kTasks, 90s);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"t1", "t2", "t3", "t4"})) << daemon.Output();
  // Slurm ran them, under names that tell queue and task.
  const std::string jobs = PrivateCluster::Tool({"/usr/bin/scontrol", "-o", "show", "job"}).output;
  for (int i = 1; i <= kTasks; ++i) {
    EXPECT_NE(jobs.find("JobName=SelvaneQ1T" + std::to_string(i) + " "), std::string::npos) << jobs;
  }
  EXPECT_EQ(Occurrences(jobs, "JobState=COMPLETED"), static_cast<std::size_t>(kTasks)) << jobs;
}

}  // namespace
}  // namespace selvane
