#pragma once
// Starts the real SelvaneSchedSrv for end-to-end tests, on 127.0.0.1 with a free port and a
// given data folder, and talks HTTP to it over plain sockets. Use from one thread.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace selvane::testing {

class DaemonProcess {
 public:
  // Starts the daemon and waits until it prints the port it listens on (or ends, or prints
  // nothing for `quiet`: a large store takes longer to load). A `wrapper` (a program and its
  // arguments, such as setpriv's) starts the daemon.
  DaemonProcess(const std::string& program, const std::string& dataFolder,
                std::vector<std::string> extra = {},
                std::chrono::milliseconds quiet = std::chrono::seconds(10),
                std::vector<std::string> wrapper = {}) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> arguments = std::move(wrapper);
    arguments.insert(arguments.end(),
                     {program, "--data-dir", dataFolder, "--listen", "127.0.0.1", "--port", "0"});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    output_fd_ = pipeFds[0];
    if (error != 0) throw std::runtime_error("cannot start " + program);
    // "listening on ADDRESS:PORT (...": the port follows the last colon.
    const std::string marker = "listening on ";
    while (ReadOutput(quiet)) {
      const auto at = output_.find(marker);
      const auto end = at == std::string::npos ? at : output_.find(' ', at + marker.size());
      if (end != std::string::npos) {
        const auto colon = output_.rfind(':', end);
        port_ = std::stoi(output_.substr(colon + 1, end - colon - 1));
        return;
      }
    }
  }
  ~DaemonProcess() {
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(output_fd_);
  }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  bool Listening() const { return port_ != 0; }
  const std::string& Output() {
    while (ReadOutput(std::chrono::milliseconds(0))) {
    }
    return output_;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Waits for the daemon to end; its exit code (or 128 + signal).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    Output();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // Reads what is there within `wait`; false at the end of the output or when nothing came.
  bool ReadOutput(std::chrono::milliseconds wait) {
    pollfd poller{output_fd_, POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = 0;
  int output_fd_ = -1;
  int port_ = 0;
  bool exited_ = false;
  std::string output_;
};

struct HttpResult {
  int status = 0;  // 0: the connection closed without an answer
  std::string statusLine;
  std::string body;
};

// A socket connected to 127.0.0.1:`port`, or -1.
inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What arrives on `fd` within `wait` (less when the peer closes).
inline std::string ReceiveFor(int fd, std::chrono::milliseconds wait) {
  std::string received;
  const auto until = std::chrono::steady_clock::now() + wait;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd poller{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

// Sends `pieces` one after another (a pause between them) to 127.0.0.1:`port` and reads the
// whole answer until the server closes the connection (10 s at most).
inline HttpResult SendRaw(int port, const std::vector<std::string>& pieces,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  HttpResult result;
  const int fd = ConnectLoopback(port);
  if (fd < 0) return result;
  for (const std::string& piece : pieces) {
    ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(pause);
  }
  const std::string answer = ReceiveFor(fd, std::chrono::seconds(10));
  ::close(fd);
  const auto lineEnd = answer.find("\r\n");
  const auto headEnd = answer.find("\r\n\r\n");
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return result;
  result.statusLine = answer.substr(0, lineEnd);
  result.status = std::stoi(result.statusLine.substr(9, 3));
  result.body = answer.substr(headEnd + 4);
  return result;
}

// The head of an HTTP/1.0 POST of `length` body bytes.
inline std::string PostHead(std::size_t length) {
  return "POST / HTTP/1.0\r\nHost: localhost\r\nContent-Type: Application/octet-stream\r\n"
         "Content-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

inline HttpResult Post(int port, const std::string& body) {
  return SendRaw(port, {PostHead(body.size()) + body});
}

}  // namespace selvane::testing
