// SPDX-License-Identifier: MIT
// Faults from outside: SIGINT, SIGTERM and SIGHUP at any moment of a run, standard output
// closed or a pipe without a reader during the error report, no display. Every one ends
// cleanly: exit status 0, the terminal as it was, every output file whole and nothing
// else left beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/cli/options.h"
#include "host/pty_session.h"
#include "host/run/end_signals.h"
#include "host/run/headless.h"
#include "host/scratch_folder.h"
#include "machine/machine.h"
#include "program/animation/test_module.h"
#include "program/lifetime/program.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

using testing::contents;
using testing::lines_of;

bool has_event(const std::vector<std::string>& trace, const std::string& event,
               const std::string& fields = "") {
  for (const std::string& line : trace) {
    if (line.find("\"ev\":\"" + event + "\"" + fields) != std::string::npos) return true;
  }
  return false;
}

// The virtual time in microseconds of the first event of the committed full run that
// starts with `prefix` after its "t" field.
std::uint64_t expected_time_of(const std::string& prefix) {
  for (const std::string& line :
       lines_of(contents(std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl"))) {
    const std::size_t comma = line.find(',');
    if (line.compare(comma + 1, prefix.size(), prefix) == 0) {
      return std::stoull(line.substr(5, comma - 5));
    }
  }
  ADD_FAILURE() << "no " << prefix << " in the expected trace";
  return 0;
}

// Every line a JSON object with its time first, the last the end of the run.
void expect_whole_trace(const std::vector<std::string>& trace) {
  ASSERT_FALSE(trace.empty());
  for (const std::string& line : trace) {
    EXPECT_TRUE(line.starts_with("{\"t\":") && line.ends_with("}")) << line;
  }
  EXPECT_NE(trace.back().find("\"ev\":\"end\",\"exit\":0"), std::string::npos) << trace.back();
}

// The RIFF and data sizes of the header agree with the file's length.
void expect_whole_wav(const std::string& path) {
  const std::string wav = contents(path);
  ASSERT_GE(wav.size(), 44u);
  auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(wav[at + i]);
    return value;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  EXPECT_EQ(u32(4), wav.size() - 8);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32(40), wav.size() - 44);
}

// The outputs of a run into `scratch`: both whole, and nothing else left there.
void expect_whole_outputs(const ScratchFolder& scratch) {
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"audio.wav", "trace.jsonl"}));
  expect_whole_trace(lines_of(contents(scratch.file("trace.jsonl"))));
  expect_whole_wav(scratch.file("audio.wav"));
}

std::vector<std::string> output_arguments(const ScratchFolder& scratch) {
  return {"--trace", scratch.file("trace.jsonl"), "--record-audio", scratch.file("audio.wav")};
}

const char* signal_name(int signal_number) {
  return signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// In this process, a signal at a virtual time: the launcher's steps on the headless front
// end, with the signal raised at the first display refresh at or after `at`. The signal
// handler and everything after it are the real ones.
class SignalAt final : public session::Recorder {
 public:
  SignalAt(int signal_number, machine::Cycles at) : signal_number_(signal_number), at_(at) {}

  void on_refresh(const session::Moment& moment) override {
    if (!raised_ && moment.now >= at_) {
      raised_ = true;
      std::raise(signal_number_);
    }
  }

 private:
  int signal_number_;
  machine::Cycles at_;
  bool raised_ = false;
};

// As the launcher runs a command line; the exit code, or -1 when an output failed.
int run_in_process(const std::vector<std::string>& arguments, int signal_number,
                   machine::Cycles at) {
  const ParsedCommandLine command = parse_command_line(arguments, HostSetting{});
  EXPECT_TRUE(command.run) << command.err_text;
  EndSignals::clear_for_tests();
  HeadlessHost front_end(command.options);
  SignalAt signal(signal_number, at);
  std::string error;
  EXPECT_TRUE(front_end.open_outputs(error)) << error;
  int exit_code = -1;
  {
    session::Session session(front_end.session_config());
    session.add_recorder(&signal);
    front_end.run(session);
    exit_code = session.exit_code();
    if (!front_end.finish(session, error)) {
      ADD_FAILURE() << error;
      exit_code = -1;
    }
  }
  EndSignals::clear_for_tests();
  return exit_code;
}

enum class RunMoment { kStartDelay, kFall, kTone, kSplash };

struct MomentCase {
  const char* name;
  RunMoment moment;
};

void PrintTo(const MomentCase& moment, std::ostream* out) {
  *out << moment.name;
}

class SignalInProcess : public ::testing::TestWithParam<std::tuple<int, MomentCase>> {};

// The moments of cycle 1, taken from the committed full run: the start delay before it,
// its fall, its tone (33 ticks, about 55 ms, from the tone event), its third splash.
TEST_P(SignalInProcess, EndsCleanlyWithWholeOutputs) {
  const auto [signal_number, moment] = GetParam();
  const std::uint64_t cycle_us = expected_time_of("\"ev\":\"cycle\",\"n\":1,");
  const std::uint64_t tone_us = expected_time_of("\"ev\":\"tone\",\"n\":1,");
  const std::uint64_t splash_us = expected_time_of("\"ev\":\"splash\",\"n\":1,\"i\":3,");
  const std::uint64_t at_us = moment.moment == RunMoment::kStartDelay ? cycle_us / 2
                              : moment.moment == RunMoment::kFall     ? (cycle_us + tone_us) / 2
                              : moment.moment == RunMoment::kTone     ? tone_us + 10'000
                                                                      : splash_us + 1'000;
  ScratchFolder scratch;
  std::vector<std::string> arguments{"--headless", "--keys", ""};
  for (const std::string& argument : output_arguments(scratch)) arguments.push_back(argument);
  EXPECT_EQ(run_in_process(arguments, signal_number, at_us * machine::kCyclesPerMicrosecond), 0);
  expect_whole_outputs(scratch);

  // The run ended where the signal came: the refresh after it asks for the end.
  const std::vector<std::string> trace = lines_of(contents(scratch.file("trace.jsonl")));
  EXPECT_EQ(has_event(trace, "cycle"), moment.moment != RunMoment::kStartDelay);
  EXPECT_EQ(has_event(trace, "tone"), moment.moment >= RunMoment::kTone);
  EXPECT_EQ(has_event(trace, "splash", ",\"n\":1,\"i\":4"), false);
  EXPECT_FALSE(has_event(trace, "cycle", ",\"n\":2,"));
  ASSERT_FALSE(trace.empty());
  EXPECT_NE(trace.back().find("\"reason\":\"esc\""), std::string::npos) << trace.back();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SignalInProcess,
    ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                       ::testing::Values(MomentCase{"StartDelay", RunMoment::kStartDelay},
                                         MomentCase{"Fall", RunMoment::kFall},
                                         MomentCase{"Tone", RunMoment::kTone},
                                         MomentCase{"Splash", RunMoment::kSplash})),
    [](const auto& info) {
      return std::string(signal_name(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

// A child process of drops with standard input from /dev/null, the given standard output
// (or none) and standard error (/dev/null when none is given), and `environment` added to
// this one's without a display; exit status, or 128 + the signal that ended it.
struct Child {
  pid_t pid = -1;
  int wait() const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

Child start_drops(const std::vector<std::string>& arguments, std::optional<int> stdout_fd,
                  const std::vector<std::string>& environment = {},
                  std::optional<int> stderr_fd = {}) {
  std::vector<std::string> argv_strings{DROPS_BINARY};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argv_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(stderr_fd ? *stderr_fd : ::open("/dev/null", O_WRONLY), 2);
    if (stdout_fd) {
      ::dup2(*stdout_fd, 1);
    } else {
      ::close(1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

struct PacedCase {
  const char* name;
  const char* speed;
  double signal_after_s;  // wall time
  bool in_cycle_one;      // the signal lands in cycle 1's fall, not in the start delay
};

void PrintTo(const PacedCase& paced, std::ostream* out) {
  *out << paced.name;
}

class SignalToProcess : public ::testing::TestWithParam<std::tuple<int, PacedCase>> {};

// Paced runs get a real signal at a wall time: during the start delay (0 to 1.69 s of
// virtual time) and in the middle of cycle 1's fall (1.69 to 1.98 s; at a quarter speed
// that is 6.78 to 7.90 s of wall time, wide enough for a slow start on a busy machine).
TEST_P(SignalToProcess, EndsWithExitZeroAndWholeOutputs) {
  const auto [signal_number, paced] = GetParam();
  ScratchFolder scratch;
  std::vector<std::string> arguments{"--headless", "--keys", "", "--speed", paced.speed};
  for (const std::string& argument : output_arguments(scratch)) arguments.push_back(argument);
  const int out = ::open("/dev/null", O_WRONLY);
  const Child child = start_drops(arguments, out);
  ::close(out);
  std::this_thread::sleep_for(std::chrono::duration<double>(paced.signal_after_s));
  ::kill(child.pid, signal_number);
  EXPECT_EQ(child.wait(), 0);
  expect_whole_outputs(scratch);
  const std::vector<std::string> trace = lines_of(contents(scratch.file("trace.jsonl")));
  EXPECT_EQ(has_event(trace, "cycle"), paced.in_cycle_one);
  EXPECT_FALSE(has_event(trace, "cycle", ",\"n\":2,"));
}

INSTANTIATE_TEST_SUITE_P(
    Paced, SignalToProcess,
    ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                       ::testing::Values(PacedCase{"StartDelay", "1", 0.5, false},
                                         PacedCase{"Fall", "0.25", 7.34, true})),
    [](const auto& info) {
      return std::string(signal_name(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class SignalAtThePrompt : public ::testing::TestWithParam<int> {};

// On a terminal, a 20-line console stops the program at once with error 5, and the
// report asks for a key; the signal comes while it waits.
TEST_P(SignalAtThePrompt, EndsWithExitZeroTheTerminalAsItWasAndWholeOutputs) {
  const int signal_number = GetParam();
  ScratchFolder scratch;
  testing::PtySession pty;
  ASSERT_TRUE(pty.open());
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.terminal(), &before), 0);

  std::vector<std::string> arguments{"--headless", "--text-lines", "20", "--speed", "max"};
  for (const std::string& argument : output_arguments(scratch)) arguments.push_back(argument);
  pty.start_drops(arguments);

  // Reads the terminal until the prompt has been shown and raw mode is on.
  const std::string prompt = "何かキーを押してください";
  if (pty.wait_for_text(prompt, std::chrono::seconds(20))) {
    pty.wait_until_raw(std::chrono::seconds(20));
  }
  EXPECT_NE(pty.seen().find("(ERR=5)"), std::string::npos) << pty.seen();
  EXPECT_NE(pty.seen().find(prompt), std::string::npos) << pty.seen();
  pty.signal(signal_number);

  const int status = pty.wait_status(std::chrono::seconds(20));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.terminal(), &after), 0);
  EXPECT_TRUE(same_settings(before, after));

  expect_whole_outputs(scratch);
  const std::vector<std::string> trace = lines_of(contents(scratch.file("trace.jsonl")));
  EXPECT_TRUE(has_event(trace, "error", ",\"code\":5"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtThePrompt, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(signal_name(info.param)); });

// The error report goes to standard output; with it closed, or a pipe whose reader has
// gone, the report is lost and the run still ends as it should.
TEST(BrokenStandardOutput, ClosedOrWithoutReaderTheRunEndsWithExitZero) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "pipe without reader");
    ScratchFolder scratch;
    std::vector<std::string> arguments{"--headless", "--keys", "", "--text-lines", "20"};
    for (const std::string& argument : output_arguments(scratch)) arguments.push_back(argument);
    std::optional<int> out;
    int pipe_ends[2] = {-1, -1};
    if (!closed) {
      ASSERT_EQ(::pipe(pipe_ends), 0);
      ::close(pipe_ends[0]);  // the reader is gone before the report is written
      out = pipe_ends[1];
    }
    const Child child = start_drops(arguments, out);
    if (!closed) ::close(pipe_ends[1]);
    EXPECT_EQ(child.wait(), 0);
    expect_whole_outputs(scratch);
    EXPECT_TRUE(has_event(lines_of(contents(scratch.file("trace.jsonl"))), "error", ",\"code\":5"));
  }
}

// Without a display the run falls back to headless, with no audio device, and says so once.
TEST(NoDisplay, WithoutHeadlessTheRunStillEndsWithWholeOutputs) {
  for (const char* audio_driver : {"SDL_AUDIODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}) {
    SCOPED_TRACE(audio_driver);
    ScratchFolder scratch;
    std::vector<std::string> arguments{"--keys", "", "--speed", "max", "--duration", "3"};
    for (const std::string& argument : output_arguments(scratch)) arguments.push_back(argument);
    const int err_path = ::open(scratch.file("stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    const int out = ::open("/dev/null", O_WRONLY);
    const Child child = start_drops(arguments, out, {audio_driver}, err_path);
    ::close(out);
    ::close(err_path);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string said = contents(scratch.file("stderr.txt"));
    std::filesystem::remove(scratch.file("stderr.txt"));
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    expect_whole_outputs(scratch);
  }
}

}  // namespace
}  // namespace drops::host
