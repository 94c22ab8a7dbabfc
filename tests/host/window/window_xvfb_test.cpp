// SPDX-License-Identifier: MIT
// The window on a real X server (Xvfb): the picture as the desktop shows it, keys sent to
// the window, and resizing. Skipped when Xvfb, xdotool or ffmpeg is missing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "host/outputs/png.h"
#include "host/scratch_folder.h"
#include "host/window/osd.h"
#include "host/window/window_layout.h"

extern char** environ;

namespace drops::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using OwnFolder = testing::ScratchFolder;

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = text.starts_with("WAYLAND_DISPLAY=");
    for (const std::string& e : extra) replaced |= text.starts_with(e.substr(0, e.find('=') + 1));
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// For a sanitized build: the D-Bus library that SDL's video start-up loads keeps a buffer
// to the end of the process, which is not ours to free; a leak in anything else counts.
std::string leak_suppressions(const OwnFolder& scratch) {
  const std::string path = scratch.file("leaks.supp");
  std::ofstream(path) << "leak:libdbus-1.so\n";
  const char* options = std::getenv("LSAN_OPTIONS");
  return std::string("LSAN_OPTIONS=") + (options && *options ? std::string(options) + ":" : "") +
         "suppressions=" + path;
}

// Starts `argv` with standard input from /dev/null and standard output and error into
// the files given ("" is /dev/null); `out_fd`, when given, is the write end of a pipe
// passed on as descriptor 3.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& out_path = "", const std::string& err_path = "", int out_fd = -1) {
  std::vector<std::string> arguments = argv, variables = environment;
  std::vector<char*> args, envs;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : variables) envs.push_back(e.data());
  envs.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.empty() ? "/dev/null" : out_path.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.empty() ? "/dev/null" : err_path.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd >= 0) ::dup2(out_fd, 3);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(args[0], args.data(), envs.data());
    ::_exit(127);
  }
  return child;
}

// The exit status, or nothing when the child had to be killed at the deadline.
std::optional<int> wait_for(pid_t child, Clock::duration timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using testing::contents;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Capture {
  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  machine::Rgb at(int x, int y) const { return pixels[y * width + x]; }
};

constexpr machine::Rgb kWhite{255, 255, 255};
constexpr machine::Rgb kMagenta{255, 0, 255};

// The bounds of the pixels of `colour` in rows top..bottom-1; empty when there are none.
Rect bounds_of(const Capture& capture, machine::Rgb colour, int top = 0, int bottom = -1) {
  if (bottom < 0) bottom = capture.height;
  int left = capture.width, right = -1, first = capture.height, last = -1;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      if (capture.at(x, y) != colour) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      first = std::min(first, y);
      last = std::max(last, y);
    }
  }
  if (right < 0) return {};
  return {left, first, right - left + 1, last - first + 1};
}

class WindowUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "ffmpeg"}) {
      if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // Starting the server is what another X server starting at the same time can upset:
    // that alone is tried again, and only a server that answers a client is used.
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
      if (!start_xvfb()) continue;
      if (tool({"xdotool", "getdisplaygeometry"}, true).empty()) stop_xvfb();
    }
    if (display_.empty()) GTEST_SKIP() << "Xvfb did not start";
  }

  // Xvfb picks a free display itself and says which on descriptor 3.
  bool start_xvfb() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    // -noreset: an X server otherwise starts afresh when its last client leaves (the
    // check in SetUp, a tool), and a program that connects during that reset is turned away.
    xvfb_ = spawn({"/usr/bin/env", "Xvfb", "-displayfd", "3", "-screen", "0", screen_, "-nolisten",
                   "tcp", "-noreset"},
                  environment_with({}), "", "", pipe_fds[1]);
    ::close(pipe_fds[1]);
    std::string number;
    pollfd wait{pipe_fds[0], POLLIN, 0};
    const Clock::time_point deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (::poll(&wait, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (count <= 0) break;
      number.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_fds[0]);
    if (number.find('\n') == std::string::npos) {
      stop_xvfb();
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void stop_xvfb() {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      wait_for(xvfb_, 5s);
    }
    xvfb_ = 0;
    display_.clear();
  }

  void TearDown() override {
    if (drops_ > 0) wait_for(drops_, 0s);
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      if (!wait_for(xvfb_, 5s)) ADD_FAILURE() << "Xvfb had to be killed";
    }
  }

  void start_drops(const std::vector<std::string>& arguments, const std::string& out_path) {
    std::vector<std::string> argv{DROPS_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    drops_ = spawn(argv,
                   environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
                                     "SDL_AUDIODRIVER=dummy", leak_suppressions(scratch)}),
                   out_path, scratch.file("stderr.txt"));
  }
  bool xvfb_running() const {
    int status = 0;
    return ::waitpid(xvfb_, &status, WNOHANG) == 0;
  }
  std::optional<int> wait_for_drops(Clock::duration timeout) {
    const std::optional<int> status = wait_for(drops_, timeout);
    drops_ = 0;
    return status;
  }

  // Runs a tool to its end (killed after 20 s); its standard output. A failure counts
  // unless `may_fail`.
  std::string tool(std::vector<std::string> argv, bool may_fail = false) {
    argv.insert(argv.begin(), "/usr/bin/env");
    const std::string out = scratch.file("tool.txt");
    const std::string err = scratch.file("tool-error.txt");
    const pid_t child = spawn(argv, environment_with({"DISPLAY=" + display_}), out, err);
    const std::optional<int> status = wait_for(child, 20s);
    if (!may_fail) {
      EXPECT_EQ(status, std::optional<int>(0)) << argv[1] << ": " << contents(err);
    }
    return contents(out);
  }

  // The drops window, waited for.
  std::string find_window() {
    const Clock::time_point deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
      // The title is "drops", then where the run stands.
      const std::string out = tool({"xdotool", "search", "--name", "^drops( |$)"}, true);
      if (!out.empty()) return out.substr(0, out.find('\n'));
      std::this_thread::sleep_for(50ms);
    }
    return {};
  }

  // The window's title once `wanted` holds for it, waited for up to 20 s; the last title
  // seen when it never does.
  template <typename Wanted>
  std::string wait_for_title(const std::string& window, Wanted wanted) {
    std::string title;
    for (const Clock::time_point until = Clock::now() + 20s; Clock::now() < until;) {
      title = tool({"xdotool", "getwindowname", window}, true);
      if (wanted(title)) break;
      std::this_thread::sleep_for(50ms);
    }
    return title;
  }
  // Waits until the run has begun (the title says which cycle it is in, and no seek is on
  // its way), so that keys go to the run rather than to the start-up.
  void wait_for_the_run(const std::string& window) {
    const std::string title = wait_for_title(window, [](const std::string& t) {
      return t.find("cycle") != std::string::npos && t.find("seeking") == std::string::npos;
    });
    EXPECT_NE(title.find("cycle"), std::string::npos) << "the run did not begin: " << title;
  }
  // The cycle the title names; -1 when it names none.
  int title_cycle(const std::string& window) {
    const std::string title = tool({"xdotool", "getwindowname", window}, true);
    const std::size_t at = title.find("cycle ");
    return at == std::string::npos ? -1 : std::atoi(title.c_str() + at + 6);
  }

  // Waits until the title names cycle `cycle` or a later one.
  void wait_for_a_later_cycle(const std::string& window, int cycle) {
    const std::string title = wait_for_title(window, [&](const std::string& t) {
      const std::size_t at = t.find("cycle ");
      return at != std::string::npos && std::atoi(t.c_str() + at + 6) >= cycle;
    });
    EXPECT_NE(title.find("cycle"), std::string::npos) << "no cycle " << cycle << ": " << title;
  }

  Rect geometry(const std::string& window) {
    Rect rect;
    std::istringstream lines(tool({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);) {
      const auto value = [&](const char* name) {
        return std::stoi(line.substr(std::strlen(name)));
      };
      if (line.starts_with("X=")) rect.x = value("X=");
      if (line.starts_with("Y=")) rect.y = value("Y=");
      if (line.starts_with("WIDTH=")) rect.width = value("WIDTH=");
      if (line.starts_with("HEIGHT=")) rect.height = value("HEIGHT=");
    }
    return rect;
  }

  // The window as the X server shows it, without the pointer.
  Capture capture(const std::string& window) {
    const Rect where = geometry(window);
    const std::string png = scratch.file("capture.png");
    tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
          std::to_string(where.width) + "x" + std::to_string(where.height), "-i",
          display_ + "+" + std::to_string(where.x) + "," + std::to_string(where.y), "-frames:v",
          "1", png});
    Capture capture;
    std::string error;
    EXPECT_TRUE(read_png_rgb(png, capture.width, capture.height, capture.pixels, error)) << error;
    return capture;
  }

  OwnFolder scratch;
  std::string screen_ = "1600x1200x24";  // the X server's screen
  std::string display_;
  pid_t xvfb_ = 0;
  pid_t drops_ = 0;
};

TEST_F(WindowUnderXvfb, ThePromptTheFallingDropAndEscAfterTheCycle) {
  const std::string trace = scratch.file("trace.jsonl");
  start_drops({"--speed", "0.5", "--trace", trace}, scratch.file("stdout.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));

  // The prompt, white on the bottom text row, from the first frame on until the first
  // splash ring clears it.
  Capture shown;
  PictureRect picture;
  int scale = 0;
  Rect prompt;
  for (const Clock::time_point until = Clock::now() + 10s;
       prompt.width == 0 && Clock::now() < until;) {
    shown = capture(window);
    picture = picture_rect(shown.width, shown.height);
    scale = picture.width / 640;
    ASSERT_GE(scale, 1);
    const int bottom_row = picture.y + 384 * scale;
    prompt = bounds_of(shown, kWhite, bottom_row, bottom_row + 16 * scale);
    EXPECT_EQ(bounds_of(shown, kWhite, 0, bottom_row), Rect{}) << "white above the bottom row";
  }
  EXPECT_GT(prompt.width, 18 * 8 * scale) << "no \"PRESS [ESC] TO EXIT\" on the bottom row";
  EXPECT_LT(prompt.x, picture.x + 8 * scale);

  // The magenta drop, seen falling: lower in a later picture of the same fall or another.
  std::vector<int> drop_tops;
  const Clock::time_point deadline = Clock::now() + 60s;
  while (Clock::now() < deadline && drop_tops.size() < 2) {
    shown = capture(window);
    // Rows above the splashes, in the middle of the screen where the drop falls.
    const Rect drop = bounds_of(shown, kMagenta, picture.y, picture.y + 300 * scale);
    if (drop.width == 0) continue;
    EXPECT_GT(drop.x, picture.x + 280 * scale);
    EXPECT_LT(drop.x + drop.width, picture.x + 360 * scale);
    if (drop_tops.empty() || drop.y != drop_tops.back()) drop_tops.push_back(drop.y);
  }
  EXPECT_EQ(drop_tops.size(), 2u) << "no falling drop seen";

  tool({"xdotool", "key", "--window", window, "Escape"});
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0))
      << "standard error: " << contents(scratch.file("stderr.txt"))
      << "\nstandard output: " << contents(scratch.file("stdout.txt")) << "\nthe X server is "
      << (xvfb_running() ? "running" : "gone");

  // Esc was read at the poll after a whole cycle: all four splashes of the last cycle came
  // before the key, and the run ended on it.
  std::istringstream lines(contents(trace));
  std::vector<std::string> events;
  for (std::string line; std::getline(lines, line);) events.push_back(line);
  ASSERT_GE(events.size(), 3u);
  EXPECT_NE(events.back().find("\"ev\":\"end\""), std::string::npos) << events.back();
  EXPECT_NE(events.back().find("\"reason\":\"esc\""), std::string::npos) << events.back();
  std::size_t last_cycle = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].find("\"ev\":\"cycle\"") != std::string::npos) last_cycle = i;
  }
  int splashes = 0;
  std::size_t key = 0;
  for (std::size_t i = last_cycle; i < events.size(); ++i) {
    if (events[i].find("\"ev\":\"splash\"") != std::string::npos) splashes += key == 0;
    if (events[i].find("\"ev\":\"key\",\"key\":\"1b\"") != std::string::npos) key = i;
  }
  EXPECT_EQ(splashes, 4);
  EXPECT_GT(key, last_cycle);
}

TEST_F(WindowUnderXvfb, AResizedWindowKeepsThePictureWholeAndCentredAndAKeyAnswersThePrompt) {
  // 20 console lines stop the program at once with an error report, which waits for a key
  // when the console is not redirected (standard output to a device, not a file).
  start_drops({"--text-lines", "20", "--speed", "4"}, "");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));

  Capture first;
  const Clock::time_point deadline = Clock::now() + 30s;
  while (Clock::now() < deadline && bounds_of(first, kWhite).width == 0) first = capture(window);
  ASSERT_EQ(first.width, 1280);  // twice 640 x 400 fits 1600 x 1200, three times does not
  ASSERT_EQ(first.height, 800);
  tool({"xdotool", "windowmove", window, "0", "0"});  // room to grow on the screen

  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1000, 700}, Size{1500, 1000}, Size{1280, 800}}) {
    tool(
        {"xdotool", "windowsize", window, std::to_string(size.width), std::to_string(size.height)});
    const PictureRect picture = picture_rect(size.width, size.height);
    const int scale = picture.width / 640;
    // Every pixel of the window: the first picture scaled whole and centred, black around.
    auto matches = [&](const Capture& shown) {
      if (shown.width != size.width || shown.height != size.height) return false;
      for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
          const int px = x - picture.x, py = y - picture.y;
          const bool inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
          const machine::Rgb expected =
              inside ? first.at(px / scale * 2, py / scale * 2) : machine::Rgb{0, 0, 0};
          if (shown.at(x, y) != expected) return false;
        }
      }
      return true;
    };
    bool matched = false;
    const Clock::time_point resized = Clock::now() + 10s;
    while (!matched && Clock::now() < resized) matched = matches(capture(window));
    EXPECT_TRUE(matched) << "at " << size.width << " x " << size.height;
  }

  tool({"xdotool", "key", "--window", window, "a"});
  EXPECT_EQ(wait_for_drops(30s), std::optional<int>(0));
}

// The lines of a trace file.
std::vector<std::string> trace_lines(const std::string& path) {
  std::istringstream in(contents(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

long long trace_time(const std::string& line) {
  return std::stoll(line.substr(line.find("\"t\":") + 4));
}

TEST_F(WindowUnderXvfb, PauseStopsVirtualTimeAndTheDisplayIsNotInTheScreenshot) {
  const std::string trace = scratch.file("trace.jsonl");
  // In the scratch folder, where the screenshot hotkey saves its file.
  std::vector<std::string> argv{"/usr/bin/env", "-C",     scratch.folder().string(),
                                DROPS_BINARY,   "--keys", "",
                                "--trace",      trace};
  Clock::time_point started;
  std::string window;
  // A server that a busy machine keeps from answering a new client at once is tried
  // again, as the fixture does for starting it.
  for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
    if (drops_ > 0) wait_for_drops(0s);
    started = Clock::now();
    drops_ = spawn(argv,
                   environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
                                     "SDL_AUDIODRIVER=dummy", leak_suppressions(scratch)}),
                   "", scratch.file("stderr.txt"));
    window = find_window();
  }
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  wait_for_the_run(window);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+p"});
  std::string title;
  for (const Clock::time_point until = Clock::now() + 10s;
       title.find("paused") == std::string::npos && Clock::now() < until;) {
    title = tool({"xdotool", "getwindowname", window});
  }
  // Paused by now, and virtual time cannot run ahead of the wall clock at speed 1 (by more
  // than the refresh it runs to): however busy the machine, the run's time stood at most
  // at this when it paused.
  const double paused_by = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_NE(title.find("paused"), std::string::npos) << title;

  // The display says so over the picture; a screenshot has the picture alone.
  constexpr machine::Rgb kDisplayBox{24, 24, 48};
  bool display_seen = false;
  for (const Clock::time_point until = Clock::now() + 10s; !display_seen && Clock::now() < until;) {
    const Capture shown = capture(window);
    display_seen = bounds_of(shown, kDisplayBox).width > 0;
  }
  EXPECT_TRUE(display_seen);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+s"});
  std::string screenshot;
  for (const Clock::time_point until = Clock::now() + 10s;
       screenshot.empty() && Clock::now() < until;) {
    for (const std::string& name : scratch.entries()) {
      if (name.starts_with("drops-") && name.ends_with(".png")) screenshot = scratch.file(name);
    }
    std::this_thread::sleep_for(50ms);
  }
  // Its name is given only once it is written whole.
  ASSERT_FALSE(screenshot.empty()) << "no screenshot";
  Capture saved;
  std::string error;
  ASSERT_TRUE(read_png_rgb(screenshot, saved.width, saved.height, saved.pixels, error)) << error;
  EXPECT_EQ(saved.width, 640);
  EXPECT_EQ(bounds_of(saved, kDisplayBox), Rect{});

  std::this_thread::sleep_for(3s);  // paused: the run's time stands still meanwhile
  ::kill(drops_, SIGTERM);
  ASSERT_EQ(wait_for_drops(30s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  const std::vector<std::string> lines = trace_lines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("\"ev\":\"end\""), std::string::npos);
  // Seconds after the pause the run ended within a few refreshes of where it paused (its
  // end sequence takes its own short virtual time).
  EXPECT_LT(trace_time(lines.back()), static_cast<long long>((paused_by + 0.4) * 1e6))
      << lines.back();
}

TEST_F(WindowUnderXvfb, SeeksShowTheSameRunAsARunThatNeverSought) {
  const std::string trace = scratch.file("trace.jsonl");
  // Standard output to a file in both runs, so that both have the same console.
  start_drops({"--keys", "", "--speed", "4", "--duration", "40", "--trace", trace},
              scratch.file("stdout.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  // Forward to a landing, back to the start, 10 s on, 10 s back, to the next cycle, back
  // to this cycle's start: whenever each comes, the run after it is the same. (The pause
  // between them is the run going on between seeks, not a wait for anything.)
  wait_for_the_run(window);
  for (const char* key : {"ctrl+alt+l", "ctrl+alt+r", "ctrl+alt+bracketright", "ctrl+alt+l",
                          "ctrl+alt+bracketleft", "ctrl+alt+period", "ctrl+alt+comma"}) {
    std::this_thread::sleep_for(700ms);
    tool({"xdotool", "key", "--window", window, key});
  }
  ASSERT_EQ(wait_for_drops(120s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));

  const std::string reference = scratch.file("reference.jsonl");
  const pid_t headless =
      spawn({DROPS_BINARY, "--headless", "--keys", "", "--duration", "40", "--trace", reference},
            environment_with({leak_suppressions(scratch)}), scratch.file("stdout2.txt"));
  ASSERT_EQ(wait_for(headless, 60s), std::optional<int>(0));
  const std::vector<std::string> whole = trace_lines(reference);

  // Between two seeks, and after the last one to the end, the lines are a run of the
  // whole run's lines.
  const std::vector<std::string> lines = trace_lines(trace);
  std::vector<std::vector<std::string>> parts(1);
  for (const std::string& line : lines) {
    if (line.find("\"ev\":\"seek\"") != std::string::npos) {
      parts.emplace_back();
    } else {
      parts.back().push_back(line);
    }
  }
  EXPECT_GE(parts.size(), 5u) << "seeks in the trace";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::vector<std::string>& part = parts[i];
    if (part.empty()) continue;
    const auto first = std::find(whole.begin(), whole.end(), part.front());
    ASSERT_NE(first, whole.end()) << "part " << i << ": " << part.front();
    const auto from = static_cast<std::size_t>(first - whole.begin());
    ASSERT_LE(from + part.size(), whole.size()) << "part " << i;
    EXPECT_TRUE(std::equal(part.begin(), part.end(), first)) << "part " << i;
    if (i + 1 == parts.size()) {
      EXPECT_EQ(part.back(), whole.back());
    }
  }
}

// A seek with nothing left to reach lands at the end: at the key prompt after the report,
// on to the next landing and to the next cycle each land at once, and a key ends the run.
TEST_F(WindowUnderXvfb, ASeekAtThePromptLandsThereAndTheKeyStillEndsTheRun) {
  start_drops({"--start-at", "712.95"}, "");  // a console: the prompt waits for a key
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  // Landed at the start time, then on to the last cycle's report and its prompt.
  wait_for_title(window, [](const std::string& t) {
    return t.find("cycle 395") != std::string::npos && t.find("seeking") == std::string::npos;
  });
  std::string title;
  for (const char* key : {"ctrl+alt+l", "ctrl+alt+period", "ctrl+alt+bracketright"}) {
    tool({"xdotool", "key", "--window", window, key});
    title = wait_for_title(
        window, [](const std::string& t) { return t.find("seeking") == std::string::npos; });
  }
  EXPECT_EQ(title.find("seeking"), std::string::npos) << title;
  tool({"xdotool", "key", "--window", window, "a"});
  ASSERT_EQ(wait_for_drops(10s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
}

// Ctrl+Alt+H lists every hotkey over the picture (a box as tall as the list), and again
// hides it.
TEST_F(WindowUnderXvfb, CtrlAltHListsTheKeysOverThePicture) {
  start_drops({"--keys", "", "--duration", "20"}, "");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  constexpr machine::Rgb kDisplayBox{24, 24, 48};
  auto box_height = [&] { return bounds_of(capture(window), kDisplayBox).height; };
  wait_for_the_run(window);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+h"});
  int shown = 0;
  for (const Clock::time_point until = Clock::now() + 10s; shown < 300 && Clock::now() < until;) {
    shown = box_height();
  }
  // Eighteen keys and a heading, 16 rows of pixels each.
  EXPECT_GE(shown, 300);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+h"});
  int hidden = shown;
  for (const Clock::time_point until = Clock::now() + 10s; hidden >= 300 && Clock::now() < until;) {
    hidden = box_height();
  }
  EXPECT_LT(hidden, 300);
  ::kill(drops_, SIGTERM);
  ASSERT_EQ(wait_for_drops(30s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
}

// Whether row `row` of the display's box in `shown` has `text` at its start, pixel for
// pixel as the display's own drawing puts it there (scale 1).
bool box_row_shows(const Capture& shown, const Rect& box, int row, const std::string& text) {
  SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_RGB888);
  if (!drawn) return false;
  std::vector<std::string> lines(static_cast<std::size_t>(row) + 1);
  lines.back() = text;
  const SDL_Rect expected_box = draw_osd(drawn, PictureRect{0, 0, 640, 400}, lines);
  int width = 0;
  for (const OsdGlyph& glyph : osd_glyphs(text)) width += glyph.width();
  width = std::min(width, expected_box.w - 8);
  bool same = width > 0 && box.width >= width + 8;
  for (int y = 0; same && y < 16; ++y) {
    for (int x = 0; same && x < width; ++x) {
      const int ex = expected_box.x + 4 + x, ey = expected_box.y + 4 + row * 16 + y;
      const auto* pixel =
          static_cast<const std::uint8_t*>(drawn->pixels) + ey * drawn->pitch + ex * 4;
      const bool ink = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
      const bool shown_ink = shown.at(box.x + 4 + x, box.y + 4 + row * 16 + y) == kWhite;
      same = ink == shown_ink;
    }
  }
  SDL_FreeSurface(drawn);
  return same;
}

// Under a Japanese locale the display speaks Japanese, in the text plane's own glyphs: the
// pause's message and status, then the list of the keys.
TEST_F(WindowUnderXvfb, UnderAJapaneseLocaleThePauseAndTheKeyListAreJapanese) {
  drops_ =
      spawn({DROPS_BINARY, "--keys", "", "--scale", "1", "--duration", "60"},
            environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                              "LC_ALL=ja_JP.UTF-8", "LANGUAGE=", leak_suppressions(scratch)}),
            "", scratch.file("stderr.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  constexpr machine::Rgb kDisplayBox{24, 24, 48};
  std::this_thread::sleep_for(500ms);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+p"});
  // The status line starts with the word, and the message below it is the word alone.
  bool paused_shown = false;
  for (const Clock::time_point until = Clock::now() + 10s; !paused_shown && Clock::now() < until;) {
    const Capture shown = capture(window);
    const Rect box = bounds_of(shown, kDisplayBox);
    paused_shown = box.height >= 2 * 16 + 8 && box_row_shows(shown, box, 0, "一時停止  ") &&
                   box_row_shows(shown, box, 1, "一時停止");
  }
  EXPECT_TRUE(paused_shown);
  EXPECT_FALSE(
      box_row_shows(capture(window), bounds_of(capture(window), kDisplayBox), 1, "paused"));
  std::this_thread::sleep_for(3s);  // the message gone, the status stays
  tool({"xdotool", "key", "--window", window, "ctrl+alt+h"});
  bool list_shown = false;
  for (const Clock::time_point until = Clock::now() + 10s; !list_shown && Clock::now() < until;) {
    const Capture shown = capture(window);
    const Rect box = bounds_of(shown, kDisplayBox);
    list_shown =
        box.height >= 4 * 16 &&
        box_row_shows(shown, box, 1, "ウィンドウのキー (もう一度 Ctrl+Alt+H で閉じます):") &&
        box_row_shows(shown, box, 2, " Ctrl+Alt+P  一時停止 / 再開");
  }
  EXPECT_TRUE(list_shown);
  ::kill(drops_, SIGTERM);
  ASSERT_EQ(wait_for_drops(30s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
}

TEST_F(WindowUnderXvfb, KeysTypedInTheWindowAreRecordedAndReplayExactly) {
  const std::string trace = scratch.file("trace.jsonl");
  const std::string keys = scratch.file("keys.txt");
  start_drops({"--speed", "2", "--trace", trace, "--record-keys", keys},
              scratch.file("stdout.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  // The X server keeps the keys in order: they need no pause between them.
  wait_for_the_run(window);
  for (const char* key : {"a", "Return", "ctrl+x", "F3", "Up", "space", "Escape"}) {
    tool({"xdotool", "key", "--window", window, key});
  }
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  const std::string recorded = contents(keys);
  EXPECT_NE(recorded.find("enter@"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("esc@"), std::string::npos) << recorded;

  const std::string replayed = scratch.file("replayed.jsonl");
  const pid_t headless =
      spawn({DROPS_BINARY, "--headless", "--keys", "@" + keys, "--trace", replayed},
            environment_with({leak_suppressions(scratch)}), scratch.file("stdout2.txt"));
  ASSERT_EQ(wait_for(headless, 60s), std::optional<int>(0));
  EXPECT_EQ(contents(replayed), contents(trace));
  EXPECT_NE(contents(trace).find("\"reason\":\"esc\""), std::string::npos);
}

// Ctrl+Alt+K saves the keys so far as a dated key file in the current folder, ending at
// that moment; replayed headless it gives the window run's trace up to then. While
// paused, Ctrl+Alt+J goes a refresh back and a held Ctrl+Alt+B rewinds: keys typed before
// them stay in the file.
TEST_F(WindowUnderXvfb, KeysSavedAtAnyMomentReplayTheRunToThatMoment) {
  const std::string trace = scratch.file("trace.jsonl");
  drops_ = spawn({"/usr/bin/env", "-C", scratch.folder().string(), DROPS_BINARY, "--speed", "8",
                  "--trace", trace},
                 environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
                                   "SDL_AUDIODRIVER=dummy", leak_suppressions(scratch)}),
                 scratch.file("stdout.txt"), scratch.file("stderr.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  for (const char* key : {"a", "F3", "space"}) {
    std::this_thread::sleep_for(700ms);
    tool({"xdotool", "key", "--window", window, key});
  }
  // About 30 s of virtual time in at 8x: a refresh back, a rewind held for a while.
  std::this_thread::sleep_for(1500ms);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+p"});
  tool({"xdotool", "key", "--window", window, "ctrl+alt+j"});
  tool({"xdotool", "keydown", "--window", window, "ctrl+alt+b"});
  std::this_thread::sleep_for(500ms);
  tool({"xdotool", "keyup", "--window", window, "b"});
  tool({"xdotool", "keyup", "--window", window, "ctrl+alt"});
  tool({"xdotool", "key", "--window", window, "ctrl+alt+p"});
  std::this_thread::sleep_for(500ms);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+k"});
  std::string saved;
  for (const Clock::time_point until = Clock::now() + 10s; saved.empty() && Clock::now() < until;) {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.folder())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("drops-") && name.ends_with(".keys")) saved = entry.path().string();
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(saved.empty()) << "no key file";
  std::this_thread::sleep_for(300ms);
  tool({"xdotool", "key", "--window", window, "Escape"});
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));

  const std::string keys = contents(saved);
  EXPECT_NE(keys.find("f3@"), std::string::npos) << keys;
  const std::size_t end_at = keys.find("end@");
  ASSERT_NE(end_at, std::string::npos) << keys;
  const auto end_us = static_cast<long long>(std::stod(keys.substr(end_at + 4)) * 1e6);
  EXPECT_GT(end_us, 10'000'000);
  const std::string replayed = scratch.file("replayed.jsonl");
  const pid_t headless =
      spawn({DROPS_BINARY, "--headless", "--keys", "@" + saved, "--trace", replayed},
            environment_with({leak_suppressions(scratch)}), scratch.file("stdout2.txt"));
  ASSERT_EQ(wait_for(headless, 60s), std::optional<int>(0));
  // The window's run from its last seek (the rewind's landing) on, up to the save.
  std::vector<std::string> shown = trace_lines(trace), replay = trace_lines(replayed);
  const auto last_seek = std::find_if(shown.rbegin(), shown.rend(), [](const std::string& line) {
    return line.find("\"ev\":\"seek\"") != std::string::npos;
  });
  ASSERT_NE(last_seek, shown.rend()) << "the rewind's landing is in the trace";
  std::vector<std::string> after_seek(last_seek.base(), shown.end());
  std::erase_if(after_seek, [&](const std::string& line) { return trace_time(line) >= end_us; });
  std::erase_if(replay, [&](const std::string& line) { return trace_time(line) >= end_us; });
  ASSERT_FALSE(after_seek.empty());
  ASSERT_GE(replay.size(), after_seek.size());
  EXPECT_TRUE(std::equal(after_seek.begin(), after_seek.end(), replay.end() - after_seek.size()));
  // And before the rewind, the two runs are one.
  std::vector<std::string> before(shown.begin(), last_seek.base() - 1);
  const auto first_seek = std::find_if(before.begin(), before.end(), [](const std::string& line) {
    return line.find("\"ev\":\"seek\"") != std::string::npos;
  });
  before.erase(first_seek, before.end());
  ASSERT_LE(before.size(), replay.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), replay.begin()));
}

// Ctrl+Alt+V records what the window shows, in the size the settings file asks for: here
// the screen's own 640 x 400, where an MP4 is otherwise doubled.
TEST_F(WindowUnderXvfb, TheWindowsRecordingTakesTheVideoSizeOfTheSettingsFile) {
  const std::string config = scratch.file("config");
  std::filesystem::create_directories(config + "/drops");
  std::ofstream(config + "/drops/drops.conf") << "video-size = 640x400\n";
  drops_ =
      spawn({"/usr/bin/env", "-C", scratch.folder().string(), DROPS_BINARY, "--speed", "4"},
            environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                              "XDG_CONFIG_HOME=" + config, leak_suppressions(scratch)}),
            scratch.file("stdout.txt"), scratch.file("stderr.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  wait_for_the_run(window);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+v"});
  std::this_thread::sleep_for(1s);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+v"});
  std::this_thread::sleep_for(300ms);
  tool({"xdotool", "key", "--window", window, "Escape"});
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  std::string video;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.folder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("drops-") && (name.ends_with(".mp4") || name.ends_with(".gif")))
      video = entry.path().string();
  }
  ASSERT_FALSE(video.empty()) << "no recording";
  const std::string size = tool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                 "stream=width,height", "-of", "csv=p=0", video});
  EXPECT_EQ(size, "640,400\n") << video;
}

// Ctrl+Alt+T pins the timeline over the picture's bottom edge; a click on it seeks to the
// time under the pointer: the whole run's length (712.9 s with no key) times where along
// the bar it is, to the refresh.
TEST_F(WindowUnderXvfb, AClickOnTheTimelineLandsAtTheClickedTime) {
  const std::string trace = scratch.file("trace.jsonl");
  // Keys from the window (none typed but the Esc that ends it), standard output a file.
  start_drops({"--trace", trace}, scratch.file("stdout.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  tool({"xdotool", "key", "--window", window, "ctrl+alt+p"});
  tool({"xdotool", "key", "--window", window, "ctrl+alt+t"});
  const Rect where = geometry(window);
  const PictureRect picture = picture_rect(where.width, where.height);
  const int bar_y = picture.y + picture.height - 2;
  const double end_us = 712'904'240;  // the golden's end, where the run without keys ends
  std::vector<double> asked_us;
  for (const double fraction : {0.5, 0.25, 0.9}) {
    const int x = picture.x + static_cast<int>(fraction * (picture.width - 1));
    asked_us.push_back(static_cast<double>(x - picture.x) / (picture.width - 1) * end_us);
    tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(bar_y),
          "click", "1"});
    std::this_thread::sleep_for(500ms);
  }
  tool({"xdotool", "key", "--window", window, "ctrl+alt+p"});
  tool({"xdotool", "key", "--window", window, "Escape"});
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  std::vector<double> landed_us;
  for (const std::string& line : trace_lines(trace)) {
    if (line.find("\"ev\":\"seek\"") != std::string::npos) landed_us.push_back(trace_time(line));
  }
  ASSERT_EQ(landed_us.size(), asked_us.size()) << contents(trace).substr(0, 2000);
  const double refresh_us = 1e6 / 56.42;
  for (std::size_t i = 0; i < asked_us.size(); ++i) {
    // The bar's columns are the whole run's length over its width: within a column and a
    // refresh of the time asked for.
    EXPECT_NEAR(landed_us[i], asked_us[i], end_us / (picture.width - 1) + refresh_us) << i;
    EXPECT_GE(landed_us[i] + 1, asked_us[i] - end_us / (picture.width - 1)) << i;
  }
}

// The window remembers its volume and mute for the next run, in the state folder; what
// the command line says wins over it.
TEST_F(WindowUnderXvfb, VolumeAndMuteAreRememberedAndTheCommandLineWins) {
  const std::string state_home = scratch.file("state");
  const std::string state = state_home + "/drops/window.state";
  auto run = [&](const std::vector<std::string>& arguments, const std::vector<const char*>& keys) {
    std::vector<std::string> argv{DROPS_BINARY, "--keys", ""};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    drops_ = spawn(
        argv,
        environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                          "XDG_STATE_HOME=" + state_home, leak_suppressions(scratch)}),
        "", scratch.file("stderr.txt"));
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
    wait_for_the_run(window);
    for (const char* key : keys) tool({"xdotool", "key", "--window", window, key});
    // Ended a cycle on, when the keys have been taken.
    if (!keys.empty()) wait_for_a_later_cycle(window, title_cycle(window) + 1);
    ::kill(drops_, SIGTERM);
    ASSERT_EQ(wait_for_drops(30s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  };
  run({}, {"ctrl+alt+9", "ctrl+alt+9", "ctrl+alt+m"});
  std::string kept = contents(state);
  EXPECT_NE(kept.find("volume = 80\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("mute = yes\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("scale = "), std::string::npos) << kept;
  run({}, {});  // nothing changed: as it was left
  kept = contents(state);
  EXPECT_NE(kept.find("volume = 80\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("mute = yes\n"), std::string::npos) << kept;
  run({"--volume", "50"}, {});
  kept = contents(state);
  EXPECT_NE(kept.find("volume = 50\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("mute = yes\n"), std::string::npos) << kept;
}

// The keys of a --record-keys file, without their times.
std::vector<std::string> recorded_keys(const std::string& path) {
  std::vector<std::string> keys;
  for (const std::string& line : testing::lines_of(contents(path))) {
    if (!line.empty() && line[0] != '#') keys.push_back(line.substr(0, line.rfind('@')));
  }
  return keys;
}

TEST_F(WindowUnderXvfb, OnePressIsOneKeyByPositionWhateverTheLayout) {
  if (!on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
  const struct {
    const char* layout;
    std::vector<std::string> presses;   // xdotool's names
    std::vector<std::string> recorded;  // one key each, by its position on a US keyboard
  } cases[] = {
      // Shift+3 types "£": the key at Shift+3 is '#'.
      {"gb", {"shift+3", "a"}, {"x23", "a"}},
      // Shift+3 types "§", AltGr+Shift+, types "×" (AltGr is GRPH).
      // Z is where Y is on a US keyboard.
      {"de", {"shift+3", "multiply", "z"}, {"x23", "grph+<", "y"}},
      // Shift+! types "§", and A is where Q is on a US keyboard.
      {"fr", {"shift+exclam", "a"}, {"?", "q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    tool({"setxkbmap", c.layout});
    const std::string keys = scratch.file(std::string("keys-") + c.layout + ".txt");
    start_drops({"--speed", "2", "--record-keys", keys}, scratch.file("stdout.txt"));
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
    wait_for_the_run(window);
    for (const std::string& press : c.presses) {
      tool({"xdotool", "key", "--window", window, press});
    }
    tool({"xdotool", "key", "--window", window, "Escape"});
    ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
    std::vector<std::string> expected = c.recorded;
    expected.push_back("esc");
    EXPECT_EQ(recorded_keys(keys), expected);
  }
  tool({"setxkbmap", "us"});
}

TEST_F(WindowUnderXvfb, OnAzertyCtrlAltMMutesAndCtrlAltWithAnotherKeyIsTheProgramsKey) {
  if (!on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
  tool({"setxkbmap", "fr"});
  const std::string keys = scratch.file("keys.txt");
  const std::string trace = scratch.file("trace.jsonl");
  const std::string sound = scratch.file("sound.raw");
  // SDL's disk audio driver writes what the device plays into a file.
  drops_ =
      spawn({DROPS_BINARY, "--speed", "2", "--record-keys", keys, "--trace", trace},
            environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=disk",
                              "SDL_DISKAUDIOFILE=" + sound, leak_suppressions(scratch)}),
            scratch.file("stdout.txt"), scratch.file("stderr.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  // The key labelled M, where ';' is on a US keyboard; then the key labelled A (Q's place),
  // which is no hotkey's.
  wait_for_the_run(window);
  tool({"xdotool", "key", "--window", window, "ctrl+alt+m"});
  tool({"xdotool", "key", "--window", window, "ctrl+alt+a"});
  // On past the first landings and their tones, then Esc.
  const Clock::time_point deadline = Clock::now() + 30s;
  while (Clock::now() < deadline &&
         std::ranges::count(contents(trace), '\n') == 0) {  // the trace is written at the end
    if (std::filesystem::exists(sound) && std::filesystem::file_size(sound) > 4 * 48000 * 2) break;
    std::this_thread::sleep_for(100ms);
  }
  tool({"xdotool", "key", "--window", window, "Escape"});
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  EXPECT_EQ(recorded_keys(keys), (std::vector<std::string>{"grph+ctrl+q", "esc"}));
  EXPECT_NE(contents(trace).find("\"ev\":\"tone\""), std::string::npos);
  // Muted from before the first tone: the device played silence throughout.
  const std::string played = contents(sound);
  ASSERT_GT(played.size(), 48000u);
  int peak = 0;
  for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, played.data() + i, 2);
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  EXPECT_LT(peak, 100);
  tool({"setxkbmap", "us"});
}

// Hotkeys go by the label on the key: on AZERTY "-" is the 6 key, which SDL reports as 6.
// A Japanese keyboard's ¥, ろ, 変換 and 無変換 are the PC-98's ¥, _, XFER and NFER keys.
TEST_F(WindowUnderXvfb, OnAzertyMinusHalvesTheSpeedAndTheJapaneseKeysAreThePc98s) {
  if (!on_path("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
  tool({"setxkbmap", "fr"});
  std::string keys = scratch.file("keys-fr.txt");
  start_drops({"--speed", "1", "--record-keys", keys}, scratch.file("stdout.txt"));
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  tool({"xdotool", "key", "--window", window, "ctrl+alt+minus"});
  std::string title;
  for (const Clock::time_point until = Clock::now() + 10s;
       title.find("1/2x") == std::string::npos && Clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    title = tool({"xdotool", "getwindowname", window}, true);
  }
  EXPECT_NE(title.find("1/2x"), std::string::npos) << title;
  tool({"xdotool", "key", "--window", window, "Escape"});
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  EXPECT_EQ(recorded_keys(keys), (std::vector<std::string>{"esc"}));

  tool({"setxkbmap", "jp"});
  keys = scratch.file("keys-jp.txt");
  start_drops({"--speed", "2", "--record-keys", keys}, scratch.file("stdout.txt"));
  window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  // ¥ (the key left of Backspace) and ろ (the key left of the right Shift); then with the
  // カナ lock (カタカナ/ひらがな) on, A is チ; off again, A. 変換 and 無変換 (beside the
  // space bar) are XFER and NFER, Alt with them GRPH.
  for (const char* press : {"yen", "backslash", "Hiragana_Katakana", "a", "Hiragana_Katakana", "a",
                            "Henkan_Mode", "alt+Muhenkan", "Escape"}) {
    std::this_thread::sleep_for(200ms);
    tool({"xdotool", "key", "--window", window, press});
  }
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  EXPECT_EQ(recorded_keys(keys),
            (std::vector<std::string>{"\\", "_", "xC1", "a", "xfer", "grph+nfer", "esc"}));
  tool({"setxkbmap", "us"});
}

// Started from a desktop launcher (standard error the null device), a refused settings
// file is also said in a message box, which Return closes; the run exits with status 2.
TEST_F(WindowUnderXvfb, ARefusedSettingsFileFromTheDesktopIsShownInAMessageBox) {
  const std::string config = scratch.file("config");
  std::filesystem::create_directories(config + "/drops");
  std::ofstream(config + "/drops/drops.conf") << "speed = 0\n";
  drops_ = spawn({DROPS_BINARY},
                 environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
                                   "XDG_CONFIG_HOME=" + config, leak_suppressions(scratch)}));
  // The box is titled "drops" (xdotool's search by name does not list it).
  std::string box;
  for (const Clock::time_point until = Clock::now() + 20s; box.empty() && Clock::now() < until;) {
    std::istringstream windows(tool({"xdotool", "search", "--classname", ".*"}, true));
    for (std::string window; std::getline(windows, window);) {
      if (tool({"xdotool", "getwindowname", window}, true) == "drops\n") box = window;
    }
    if (box.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(box.empty()) << "no message box";
  std::this_thread::sleep_for(500ms);
  int status = 0;
  EXPECT_EQ(::waitpid(drops_, &status, WNOHANG), 0) << "it waits for the box to be closed";
  tool({"xdotool", "windowfocus", box}, true);
  tool({"xdotool", "key", "Return"});
  EXPECT_EQ(wait_for_drops(20s), std::optional<int>(2));
}

// Fullscreen, the pointer goes once it has not moved for a second, and comes back when it
// moves.
TEST_F(WindowUnderXvfb, FullscreenThePointerHidesAfterASecondWithoutMovement) {
  start_drops({"--fullscreen", "--speed", "1", "--keys", "", "--duration", "60"}, "");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  std::this_thread::sleep_for(1s);  // fullscreen (without a window manager, as large as
                                    // it may be) and running
  // A place near the window's left edge, where the picture stays black.
  const Rect where = geometry(window);
  const int x = where.x + 30, y = where.y + where.height / 2;
  // Whether the pointer is drawn there.
  auto pointer_shown = [&] {
    std::vector<std::vector<machine::Rgb>> shots;
    for (const char* draw : {"1", "0"}) {
      const std::string png = scratch.file(std::string("pointer-") + draw + ".png");
      tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", draw,
            "-video_size", "48x48", "-i",
            display_ + "+" + std::to_string(x - 16) + "," + std::to_string(y - 16), "-frames:v",
            "1", png});
      Capture capture;
      std::string error;
      EXPECT_TRUE(read_png_rgb(png, capture.width, capture.height, capture.pixels, error)) << error;
      shots.push_back(capture.pixels);
    }
    return shots[0] != shots[1];
  };
  tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  EXPECT_TRUE(pointer_shown()) << "the pointer right after it moved";
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(pointer_shown()) << "the pointer after a second and a half without movement";
  tool({"xdotool", "mousemove", std::to_string(x + 4), std::to_string(y + 4)});
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(pointer_shown()) << "the pointer once it moved again";
  ::kill(drops_, SIGTERM);
  EXPECT_EQ(wait_for_drops(30s), std::optional<int>(0));
}

// A desktop as people have it: a window manager that frames the window with a title bar.
class WindowUnderOpenbox : public WindowUnderXvfb {
 protected:
  WindowUnderOpenbox() { screen_ = "1920x1200x24"; }
  void SetUp() override {
    if (!on_path("openbox")) GTEST_SKIP() << "openbox is not installed";
    WindowUnderXvfb::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    openbox_ = spawn({"/usr/bin/env", "openbox"}, environment_with({"DISPLAY=" + display_}));
    // Running once it has put up its own check window on the root.
    const Clock::time_point until = Clock::now() + 20s;
    while (Clock::now() < until &&
           tool({"xdotool", "search", "--class", "openbox"}, true).empty()) {
      std::this_thread::sleep_for(50ms);
    }
  }
  void TearDown() override {
    if (openbox_ > 0) {
      ::kill(openbox_, SIGTERM);
      wait_for(openbox_, 5s);
    }
    WindowUnderXvfb::TearDown();
  }
  // Waits until the window manager has made the window the active one: before that, a key
  // for the window is sent to it alone and the window manager never sees it (Alt+F4).
  void wait_until_active(const std::string& window) {
    std::string active;
    for (const Clock::time_point until = Clock::now() + 20s; Clock::now() < until;) {
      active = tool({"xdotool", "getactivewindow"}, true);
      if (active.substr(0, active.find('\n')) == window) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the window manager did not make the window active: " << active;
  }
  pid_t openbox_ = 0;
};

TEST_F(WindowUnderOpenbox, TheDefaultScaleFitsWithTheTitleBarAndALargerOneIsSaid) {
  // 3x is 1920 x 1200, the whole screen: with its title bar it does not fit, so 2x.
  start_drops({"--keys", "", "--duration", "30"}, "");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  Rect where;
  for (const Clock::time_point until = Clock::now() + 10s;
       where.width != 1280 && Clock::now() < until;) {
    where = geometry(window);
  }
  EXPECT_EQ(where.width, 1280);
  EXPECT_EQ(where.height, 800);
  EXPECT_GT(where.y, 0) << "the title bar above the window is on the screen";
  EXPECT_LE(where.y + where.height, 1200);
  wait_for_the_run(window);
  ::kill(drops_, SIGTERM);
  EXPECT_EQ(wait_for_drops(30s), std::optional<int>(0));
  EXPECT_EQ(contents(scratch.file("stderr.txt")).find("--scale"), std::string::npos);

  start_drops({"--keys", "", "--duration", "30", "--scale", "3"}, "");
  window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  wait_for_the_run(window);
  ::kill(drops_, SIGTERM);
  EXPECT_EQ(wait_for_drops(30s), std::optional<int>(0));
  EXPECT_NE(contents(scratch.file("stderr.txt")).find("--scale 3: the window"), std::string::npos)
      << contents(scratch.file("stderr.txt"));
}

// A session ended by closing the window replays to the same end: the key file keeps the
// host's end; and a replay whose console differs says that it will differ.
TEST_F(WindowUnderOpenbox, AClosedWindowIsPartOfTheKeyRecording) {
  const std::string trace = scratch.file("trace.jsonl");
  const std::string keys = scratch.file("keys.txt");
  start_drops({"--speed", "2", "--trace", trace, "--record-keys", keys},
              scratch.file("stdout.txt"));
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
  wait_for_the_run(window);
  wait_until_active(window);
  for (const char* key : {"a", "b", "c"}) tool({"xdotool", "key", "--window", window, key});
  // Closed two cycles on, well after the keys were taken.
  wait_for_a_later_cycle(window, title_cycle(window) + 2);
  tool({"xdotool", "key", "--window", window, "alt+F4"});  // the window manager closes it
  ASSERT_EQ(wait_for_drops(60s), std::optional<int>(0)) << contents(scratch.file("stderr.txt"));
  const std::string recorded = contents(keys);
  EXPECT_NE(recorded.find("\nend@"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("# console: standard output redirected"), std::string::npos) << recorded;

  const std::string replayed = scratch.file("replayed.jsonl");
  const pid_t headless =
      spawn({DROPS_BINARY, "--headless", "--keys", "@" + keys, "--trace", replayed},
            environment_with({leak_suppressions(scratch)}), scratch.file("stdout2.txt"),
            scratch.file("stderr2.txt"));
  ASSERT_EQ(wait_for(headless, 60s), std::optional<int>(0));
  EXPECT_EQ(contents(replayed), contents(trace));
  EXPECT_EQ(contents(scratch.file("stderr2.txt")), "");
  EXPECT_LT(contents(trace).size(), 200'000u);  // it ended where the window closed

  // Recorded where the report would wait for a key, replayed with it redirected: said.
  const std::string console_keys = scratch.file("console-keys.txt");
  {
    std::ofstream file(console_keys);
    file << "# console: standard output a console\na@1\nend@2\n";
  }
  const pid_t redirected = spawn({DROPS_BINARY, "--headless", "--keys", "@" + console_keys},
                                 environment_with({leak_suppressions(scratch)}),
                                 scratch.file("stdout3.txt"), scratch.file("stderr3.txt"));
  ASSERT_EQ(wait_for(redirected, 60s), std::optional<int>(0));
  EXPECT_NE(contents(scratch.file("stderr3.txt")).find("the run will differ"), std::string::npos)
      << contents(scratch.file("stderr3.txt"));
}

TEST(WindowWithoutADisplay, ADisplaySdlCannotOpenRunsHeadlessSayingSoOnce) {
  OwnFolder scratch;
  const std::string err = scratch.file("stderr.txt");
  const pid_t child =
      spawn({DROPS_BINARY, "--keys", "", "--duration", "0.5"},
            environment_with({"DISPLAY=:9999", "SDL_VIDEODRIVER=x11", leak_suppressions(scratch)}),
            "", err);
  EXPECT_EQ(wait_for(child, 30s), std::optional<int>(0));
  const std::string said = contents(err);
  EXPECT_EQ(said.find("no window ("), said.rfind("drops: ") + 7) << said;
  EXPECT_NE(said.find("running headless"), std::string::npos) << said;
}

// --pause-on-focus-loss: paused while another window has the focus, on again when the
// focus comes back; without it the run goes on.
TEST_F(WindowUnderOpenbox, PauseOnFocusLossPausesWhileAnotherWindowHasTheFocus) {
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "--pause-on-focus-loss" : "without it");
    std::vector<std::string> arguments{"--speed", "1", "--keys", "", "--duration", "60"};
    if (chosen) arguments.emplace_back("--pause-on-focus-loss");
    start_drops(arguments, "");
    const pid_t first = drops_;
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << contents(scratch.file("stderr.txt"));
    wait_for_the_run(window);
    tool({"xdotool", "windowactivate", "--sync", window}, true);
    // A second window takes the focus.
    const pid_t second =
        spawn({DROPS_BINARY, "--speed", "1", "--keys", "", "--duration", "60", "--no-config"},
              environment_with({"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
                                "SDL_AUDIODRIVER=dummy", leak_suppressions(scratch)}));
    auto title_has = [&](const std::string& text, bool wanted) {
      std::string title;
      for (const Clock::time_point until = Clock::now() + 10s; Clock::now() < until;) {
        title = tool({"xdotool", "getwindowname", window}, true);
        if ((title.find(text) != std::string::npos) == wanted) return true;
        std::this_thread::sleep_for(50ms);
      }
      ADD_FAILURE() << "title: " << title;
      return false;
    };
    if (chosen) {
      EXPECT_TRUE(title_has("paused", true));
    } else {
      std::this_thread::sleep_for(1500ms);
      EXPECT_TRUE(title_has("paused", false));
    }
    ::kill(second, SIGTERM);
    wait_for(second, 30s);
    tool({"xdotool", "windowactivate", "--sync", window}, true);
    EXPECT_TRUE(title_has("paused", false));
    ::kill(first, SIGTERM);
    EXPECT_EQ(wait_for_drops(30s), std::optional<int>(0));
  }
}

}  // namespace
}  // namespace drops::host
