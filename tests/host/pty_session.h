// SPDX-License-Identifier: MIT
// A pseudo-terminal for a test, with a program started in a session of its own whose
// controlling terminal it is; what the program writes is read from the other side.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace drops::host::testing {

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  PtySession() = default;
  ~PtySession() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Opens the pseudo-terminal; false when none can be had.
  bool open() { return ::openpty(&master_, &terminal_, nullptr, nullptr, nullptr) == 0; }

  int master() const { return master_; }
  int terminal() const { return terminal_; }
  // Sends `signal_number` to the child, when there is one.
  void signal(int signal_number) const {
    if (pid_ > 0) ::kill(pid_, signal_number);
  }

  // Forks a child that starts a new session with the terminal as its controlling terminal
  // and then runs `in_child`, which ends in an exec or `_exit` and never returns.
  template <typename InChild>
  void fork_session(InChild&& in_child) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(terminal_, TIOCSCTTY, 0);
      in_child();
      ::_exit(127);
    }
  }

  // The built drops with `arguments`, the terminal as its standard input, output and error.
  void start_drops(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{DROPS_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    fork_session([&] {
      for (int fd = 0; fd < 3; ++fd) ::dup2(terminal_, fd);
      ::close(master_);
      ::execv(argv[0], argv.data());
    });
  }

  // Reads what the program writes (kept in `seen()`) for up to `milliseconds`.
  void read_once(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Reads what the program writes until `until`.
  void read_until(Clock::time_point until) {
    while (Clock::now() < until) read_once(10);
  }
  void read_for(Clock::duration time) { read_until(Clock::now() + time); }

  // Reads until `text` has been written, or `timeout` passes; whether it was.
  bool wait_for_text(const std::string& text, Clock::duration timeout) {
    for (const Clock::time_point until = Clock::now() + timeout;
         seen_.find(text) == std::string::npos && Clock::now() < until;) {
      read_once(50);
    }
    return seen_.find(text) != std::string::npos;
  }

  // Reads until the program has put the terminal in raw mode, or `timeout` passes.
  bool wait_until_raw(Clock::duration timeout) {
    for (const Clock::time_point until = Clock::now() + timeout; Clock::now() < until;) {
      termios now{};
      ::tcgetattr(terminal_, &now);
      if (!(now.c_lflag & ICANON)) return true;
      read_once(10);
    }
    return false;
  }

  // Reads until the child ends, or `timeout` passes and it is killed: its wait status
  // (that of a SIGKILL when there is no child to wait for).
  int wait_status(Clock::duration timeout) {
    int status = SIGKILL;
    if (pid_ <= 0) return status;
    for (const Clock::time_point until = Clock::now() + timeout; Clock::now() < until;) {
      read_once(10);
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Reads until the child ends: its exit status, or 128 + the signal that ended it (SIGKILL
  // when it was still running after `timeout`).
  int wait_exit(Clock::duration timeout) {
    const int status = wait_status(timeout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Everything the program has written so far.
  const std::string& seen() const { return seen_; }

 private:
  int master_ = -1, terminal_ = -1;
  pid_t pid_ = -1;
  std::string seen_;
};

}  // namespace drops::host::testing
