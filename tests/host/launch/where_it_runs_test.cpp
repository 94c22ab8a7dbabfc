// SPDX-License-Identifier: MIT
// The program where people run it, outside a test harness: outputs that are links,
// devices, FIFOs or standard output; a run killed outright; standard input from a device,
// a folder or a file; a full standard output; a display that cannot be reached; a socket
// as standard output (a desktop launcher's journal).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"
#include "host/socket_file.h"

extern char** environ;

namespace drops::host {
namespace {

using namespace std::chrono_literals;
using testing::contents;
using testing::ScratchFolder;

// The program's standard descriptors; -1 for a pipe that is read into `out` / `err`, and
// standard input -1 for none open at all but an empty file.
struct Descriptors {
  int in = -1;
  int out = -1;
  int err = -1;
};

struct Ran {
  int status = -1;  // the exit status, 128 + N for signal N
  std::string out, err;
};

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=") ||
        text.starts_with("SDL_VIDEODRIVER="))
      continue;
    const std::string name = text.substr(0, text.find('=') + 1);
    if (std::any_of(extra.begin(), extra.end(),
                    [&](const std::string& item) { return item.starts_with(name); }))
      continue;  // given anew
    environment.push_back(text);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// For a sanitized build: the D-Bus library that SDL's video start-up may load keeps a
// buffer to the end of the process, which is not ours to free.
std::string leak_suppressions(const ScratchFolder& scratch) {
  const std::string path = scratch.file("leaks.supp");
  std::ofstream(path) << "leak:libdbus-1.so\n";
  return "LSAN_OPTIONS=suppressions=" + path;
}

pid_t spawn(const std::vector<std::string>& arguments, Descriptors fds,
            const std::vector<std::string>& environment) {
  std::vector<std::string> argv{DROPS_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = environment;
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> args, envs;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : variables) envs.push_back(e.data());
    envs.push_back(nullptr);
    ::dup2(fds.in, 0);
    ::dup2(fds.out, 1);
    ::dup2(fds.err, 2);
    ::execve(args[0], args.data(), envs.data());
    ::_exit(127);
  }
  return child;
}

int wait_status(pid_t child, std::chrono::seconds timeout = 120s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to its end with the descriptors given; standard output and error that
// are not given are files in `scratch`, read back.
Ran run(const ScratchFolder& scratch, const std::vector<std::string>& arguments,
        Descriptors fds = {}, const std::vector<std::string>& extra_environment = {}) {
  const std::string empty = scratch.file(".empty-input");
  const std::string out = scratch.file(".stdout"), err = scratch.file(".stderr");
  std::ofstream(empty).close();
  const int in = fds.in >= 0 ? fds.in : ::open(empty.c_str(), O_RDONLY);
  const int out_fd =
      fds.out >= 0 ? fds.out : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t child = spawn(arguments, {in, out_fd, err_fd}, environment_with(extra_environment));
  if (fds.in < 0) ::close(in);
  if (fds.out < 0) ::close(out_fd);
  ::close(err_fd);
  Ran ran;
  ran.status = wait_status(child);
  if (fds.out < 0) ran.out = contents(out);
  ran.err = contents(err);
  for (const std::string& name : {empty, out, err}) std::filesystem::remove(name);
  return ran;
}

std::string last_line(const std::string& text) {
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  return last;
}

bool ends_whole(const std::string& trace) {
  return last_line(trace).find("\"ev\":\"end\"") != std::string::npos;
}

TEST(WhereItRuns, EveryKindOfOutputPathIsWrittenOrRefusedBeforeTheRun) {
  ScratchFolder scratch;
  const std::vector<std::string> run_a_second{"--headless", "--keys", "", "--duration", "1"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = run_a_second;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };

  // A new file, and a link: the link's target is written, the link stays.
  Ran ran = run(scratch, with({"--trace", scratch.file("new.jsonl")}));
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(ends_whole(contents(scratch.file("new.jsonl"))));
  std::filesystem::create_symlink("new.jsonl", scratch.file("link.jsonl"));
  ran = run(scratch,
            {"--headless", "--keys", "", "--duration", "2", "--trace", scratch.file("link.jsonl")});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("link.jsonl")));
  EXPECT_NE(contents(scratch.file("new.jsonl")).find("\"t\":2"), std::string::npos);

  // A FIFO streams to its reader and stays a FIFO.
  const std::string fifo = scratch.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string through_fifo;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    through_fifo.assign(std::istreambuf_iterator<char>(in), {});
  });
  ran = run(scratch, with({"--trace", fifo}));
  // Should the run never have opened the FIFO, its reader is let go all the same.
  if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0) {
    ::close(unblock);
  }
  reader.join();
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(ends_whole(through_fifo));
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  // "-" is standard output, and the console's text (an error report here) keeps off it.
  ran = run(scratch, {"--headless", "--keys", "", "--text-lines", "20", "--trace", "-"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(ends_whole(ran.out));
  std::istringstream lines(ran.out);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("{")) << line;

  // A folder and a socket are refused before anything runs.
  const std::string socket_path = scratch.file("socket");
  const int listener = testing::bind_unix_socket(socket_path);
  ASSERT_GE(listener, 0);
  for (const std::string& refused : {scratch.folder().string(), socket_path}) {
    ran = run(scratch, with({"--trace", refused}));
    EXPECT_EQ(ran.status, 2) << refused;
    EXPECT_NE(ran.err.find("--trace"), std::string::npos) << ran.err;
  }
  ::close(listener);

  // A character device made here (the null device's numbers) takes the bytes and stays.
  const std::string device = scratch.file("null.wav");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "needs root";
  ran = run(scratch, with({"--trace", scratch.file("null"), "--record-audio", device}));
  EXPECT_EQ(ran.status, 0) << ran.err;
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, makedev(1, 3));
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"fifo", "link.jsonl", "new.jsonl", "null",
                                                         "null.wav", "socket"}));
}

// Waits until `child` has its end signals' handlers (SIGQUIT caught) and `count` files
// open in the scratch folder (unnamed temporaries show there as "#N (deleted)").
bool outputs_open(pid_t child, const ScratchFolder& scratch, int count) {
  const std::string folder = std::filesystem::canonical(scratch.folder()).string() + "/";
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    bool quit_caught = false;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigCgt:"))
        quit_caught = (std::stoull(line.substr(7), nullptr, 16) >> (SIGQUIT - 1)) & 1;
    }
    int open_here = 0;
    std::error_code failed;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", failed)) {
      std::error_code unreadable;
      const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
      open_here += target.starts_with(folder);
    }
    if (quit_caught && open_here >= count) return true;
  }
  return false;
}

TEST(WhereItRuns, AKilledRunLeavesNoTemporaryAndSigquitEndsItAsSigtermDoes) {
  ScratchFolder scratch;
  const std::string long_name = std::string(250, 't') + ".wav";
  const std::string err = scratch.file(".stderr");
  for (const int signal_number : {SIGKILL, SIGQUIT}) {
    std::filesystem::remove(scratch.file("trace.jsonl"));
    std::filesystem::remove(scratch.file(long_name));
    const int null_in = ::open("/dev/null", O_RDONLY);  // an input, which is fine
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t child = spawn({"--headless", "--speed", "1", "--trace", scratch.file("trace.jsonl"),
                               "--record-audio", scratch.file(long_name)},
                              {null_in, err_fd, err_fd}, environment_with({}));
    ::close(null_in);
    ::close(err_fd);
    ASSERT_TRUE(outputs_open(child, scratch, 2)) << "the run never opened its outputs";
    ::kill(child, signal_number);
    const int status = wait_status(child);
    std::filesystem::remove(err);
    if (signal_number == SIGKILL) {
      EXPECT_EQ(status, 128 + SIGKILL);
      EXPECT_TRUE(scratch.entries().empty()) << scratch.entries().front();
    } else {
      EXPECT_EQ(status, 0) << contents(err);
      EXPECT_TRUE(ends_whole(contents(scratch.file("trace.jsonl"))));
      EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"trace.jsonl", long_name}));
    }
  }
}

TEST(WhereItRuns, StandardInputFromADeviceIsNoKeySourceAndFromAFileEndsAtItsEnd) {
  ScratchFolder scratch;
  const std::string trace = scratch.file("trace.jsonl");
  // /dev/null as the input of cron or ssh -n: the run goes on to --duration, as with
  // --keys ''.
  const int null_in = ::open("/dev/null", O_RDONLY);
  Ran ran = run(scratch, {"--headless", "--duration", "4", "--trace", trace}, {.in = null_in});
  ::close(null_in);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(last_line(contents(trace)).find("\"by\":\"host\""), std::string::npos)
      << last_line(contents(trace));
  // An empty file is redirected input: the program reads its end at the first poll.
  ran = run(scratch, {"--headless", "--duration", "4", "--trace", trace});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(last_line(contents(trace)).find("\"reason\":\"eof\""), std::string::npos);
  // A screenshot the run never reaches is not written, and said.
  ran = run(scratch, {"--headless", "--duration", "1", "--screenshot", scratch.file("late.png@2.5"),
                      "--screenshot", scratch.file("early.png@.5")});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("late.png: not written: the run ended at"), std::string::npos) << ran.err;
  EXPECT_TRUE(std::filesystem::exists(scratch.file("early.png")));
  EXPECT_FALSE(std::filesystem::exists(scratch.file("late.png")));
  // A folder gives no input at all: refused.
  const int folder = ::open(scratch.folder().c_str(), O_RDONLY | O_DIRECTORY);
  ran = run(scratch, {"--headless", "--keys", ""}, {.in = folder});
  ::close(folder);
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.err.find("standard input is a folder"), std::string::npos) << ran.err;
}

TEST(WhereItRuns, AFullStandardOutputIsAnError) {
  ScratchFolder scratch;
  // /dev/full as a redirection of standard output, not an output path of the program.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"},
        std::vector<std::string>{"--headless", "--keys", "", "--text-lines", "20"}}) {
    const Ran ran = run(scratch, arguments, {.out = full});
    EXPECT_EQ(ran.status, 1) << arguments.front();
    EXPECT_NE(ran.err.find("standard output: No space left on device"), std::string::npos)
        << ran.err;
  }
  ::close(full);
}

// A display number no X server has.
std::string dead_display() {
  for (int number = 4242;; ++number) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
      return ":" + std::to_string(number);
  }
}

TEST(WhereItRuns, ADeadDisplayRunsHeadlessUnlessSdlsInvisibleDriverIsAskedFor) {
  ScratchFolder scratch;
  const std::vector<std::string> arguments{"--keys", "", "--duration", "0.5", "--speed", "max"};
  Ran ran = run(scratch, arguments, {},
                {"DISPLAY=" + dead_display(), "SDL_AUDIODRIVER=dummy", leak_suppressions(scratch)});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err.find("drops: no window ("), 0u) << ran.err;
  EXPECT_EQ(ran.err.rfind("drops: "), 0u) << "said more than once: " << ran.err;
  EXPECT_NE(ran.err.find("running headless"), std::string::npos) << ran.err;

  // Asked for on purpose (dummy rather than offscreen: the offscreen driver's EGL
  // libraries keep memory that a sanitized build would count).
  ran = run(scratch, arguments, {},
            {"DISPLAY=" + dead_display(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
             leak_suppressions(scratch)});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err.find("running headless"), std::string::npos) << ran.err;
}

TEST(WhereItRuns, InAWindowASocketAsStandardOutputIsTheConsoleAndAPipeIsRedirected) {
  ScratchFolder scratch;
  // 20 console lines stop the program at once with its error report; on the console it
  // then waits for a key (here a scripted one), redirected it does not.
  const std::vector<std::string> arguments{
      "--text-lines", "20",  "--speed", "max",
      "--keys",       "a@3", "--trace", scratch.file("trace.jsonl")};
  // A window that shows nothing, asked for on purpose.
  const std::vector<std::string> environment{"DISPLAY=" + dead_display(), "SDL_VIDEODRIVER=dummy",
                                             "SDL_AUDIODRIVER=dummy", leak_suppressions(scratch)};
  const std::string prompt = "何かキーを押してください";
  int sockets[2], pipe_fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(::pipe(pipe_fds), 0);
  for (const auto& [write_end, read_end] :
       {std::pair{sockets[1], sockets[0]}, std::pair{pipe_fds[1], pipe_fds[0]}}) {
    std::string said;
    std::thread reader([&, read_end = read_end] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(read_end, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    });
    const Ran ran = run(scratch, arguments, {.out = write_end}, environment);
    ::close(write_end);
    reader.join();
    ::close(read_end);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err.find("headless"), std::string::npos) << ran.err;
    EXPECT_NE(said.find("ERR=5"), std::string::npos) << said;
    const bool console = write_end == sockets[1];
    EXPECT_EQ(said.find(prompt) != std::string::npos, console) << said;
    // The key at 3 s answered the prompt; redirected, the run ended before it.
    const std::string end = last_line(contents(scratch.file("trace.jsonl")));
    const long long end_us = std::stoll(end.substr(end.find("\"t\":") + 4));
    EXPECT_EQ(end_us >= 3'000'000, console) << end;
  }
}

}  // namespace
}  // namespace drops::host
