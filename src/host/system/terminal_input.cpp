// SPDX-License-Identifier: MIT
#include "host/system/terminal_input.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace drops::host::system {

namespace {

int g_terminal_fd = -1;
termios g_saved_settings{};

}  // namespace

bool enter_raw_mode(int fd) {
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) return false;
  // A process in the background of its shell leaves the terminal to the foreground (a
  // change of its settings would stop the process).
  const pid_t foreground = tcgetpgrp(fd);  // fails for a terminal that is not our own
  if (foreground > 0 && foreground != getpgrp()) return false;
  const termios saved = settings;
  // Every byte as it is typed, unechoed: Return gives CR, Ctrl+S, Ctrl+Q and Ctrl+V are
  // keys. Ctrl+C still sends SIGINT as the way out; Ctrl+\ and Ctrl+Z would end or stop
  // the run with the terminal left raw, so they become keys too.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  settings.c_lflag |= ISIG;
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  settings.c_cc[VQUIT] = _POSIX_VDISABLE;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return false;
  g_saved_settings = saved;
  g_terminal_fd = fd;
  return true;
}

void leave_raw_mode() noexcept {
  if (g_terminal_fd < 0) return;
  // Put back even when the process has been moved to the background since (a shell's `bg`,
  // a supervisor's process group): with SIGTTOU blocked the change is made rather than the
  // process stopped, with the terminal left raw, until someone continues it.
  sigset_t stop_signal, previous;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &stop_signal, &previous);
  tcsetattr(g_terminal_fd, TCSANOW, &g_saved_settings);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TerminalRead read_terminal(int fd, std::string& bytes) {
  bytes.clear();
  // A read from the background would stop the process (SIGTTIN): the keys belong to the
  // foreground, and come again once the process is back there.
  const pid_t foreground = tcgetpgrp(fd);
  if (foreground > 0 && foreground != getpgrp()) return TerminalRead::kNothing;
  for (;;) {
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, 0);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return TerminalRead::kNothing;
    std::array<char, 256> buffer;
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      return count == 0 || errno != EAGAIN ? TerminalRead::kEnded : TerminalRead::kNothing;
    }
    bytes.assign(buffer.data(), static_cast<std::size_t>(count));
    return TerminalRead::kBytes;
  }
}

void wait_for_terminal(int fd, int milliseconds) {
  // In the background the terminal's keys are not ours, however many wait there.
  const pid_t foreground = tcgetpgrp(fd);
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  poll(&ready, foreground > 0 && foreground != getpgrp() ? 0 : 1, milliseconds);
}

}  // namespace drops::host::system
