// SPDX-License-Identifier: MIT
// The player's controls through the real binary, headless: --start-at shows the same run
// from its target on, a recorded key session replays exactly, and the settings file.
#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/scratch_folder.h"
#include "run_binary.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::lines_of;
using testing::ScratchFolder;

std::vector<std::string> full_run() {
  return lines_of(contents(std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl"));
}

// The virtual microseconds of a trace line.
long long time_of(const std::string& line) {
  return std::stoll(line.substr(line.find("\"t\":") + 4));
}

TEST(StartAt, TheTraceFromTheTargetOnIsTheWholeRunsAndSaysWhereItStarts) {
  const std::vector<std::string> whole = full_run();
  for (const char* start : {"712", "2.5", "0.0001"}) {
    ScratchFolder scratch;
    const std::string trace = scratch.file("trace.jsonl");
    const drops::testing::RunResult run = drops::testing::run_drops(
        {"--headless", "--keys", "", "--start-at", start, "--trace", trace});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(contents(trace));
    ASSERT_GE(lines.size(), 2u) << start;
    // First the seek: the virtual time the shown part starts at, not before the target.
    EXPECT_NE(lines[0].find("\"ev\":\"seek\""), std::string::npos) << lines[0];
    EXPECT_GE(time_of(lines[0]), static_cast<long long>(std::stod(start) * 1e6) - 1) << start;
    // Then the whole run's lines from there on, to its end.
    const std::vector<std::string> after(lines.begin() + 1, lines.end());
    ASSERT_LE(after.size(), whole.size());
    EXPECT_EQ(after,
              std::vector<std::string>(whole.end() - static_cast<long>(after.size()), whole.end()))
        << "--start-at " << start;
    EXPECT_GE(time_of(after.front()), time_of(lines[0]));
  }
  // The error report is on standard output at once, as in a whole run.
  const drops::testing::RunResult run =
      drops::testing::run_drops({"--headless", "--keys", "", "--start-at", "712"});
  EXPECT_NE(run.out.find("0E2A:025B"), std::string::npos) << run.out;
}

TEST(StartAt, PastTheRunsEndShowsOnlyItsEndAndBadTimesAreRefused) {
  ScratchFolder scratch;
  const std::string trace = scratch.file("trace.jsonl");
  const drops::testing::RunResult run =
      drops::testing::run_drops({"--headless", "--keys", "esc@3", "--start-at", "100", "--trace",
                                 trace, "--record-audio", scratch.file("a.wav")});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Nothing was shown: the sound is empty, the trace says only how the run ended, and
  // both are whole files.
  const std::string traced = contents(trace);
  EXPECT_EQ(std::count(traced.begin(), traced.end(), '\n'), 1) << traced;
  EXPECT_NE(traced.find(R"("ev":"end","exit":0,"reason":"esc")"), std::string::npos) << traced;
  EXPECT_EQ(contents(scratch.file("a.wav")).size(), 44u);
  for (const char* bad : {"", "-1", "x", "1e3"}) {
    const drops::testing::RunResult refused =
        drops::testing::run_drops({"--headless", "--start-at", bad});
    EXPECT_EQ(refused.exit_status, 2) << bad;
    EXPECT_NE(refused.err.find("--start-at"), std::string::npos) << refused.err;
  }
}

TEST(RecordKeys, ASessionRecordedReplaysWithTheSameTrace) {
  ScratchFolder scratch;
  const std::string keys = scratch.file("keys.txt");
  const std::string first = scratch.file("first.jsonl");
  const std::string second = scratch.file("second.jsonl");
  // Keys of every kind: characters, named ones, modifiers, a Shift-JIS pair, a control
  // code, at times that are no round number of anything.
  const std::string script =
      "a@1.0000001,enter@1.3,ctrl+x@1.5,grph+up@1.7,shift+f3@1.9,\xE3\x81\x82@2.1,x01@2.2,"
      "comma@2.3,at@2.31,space@2.32,tab@2.4,bs@2.41,esc@2.5";
  drops::testing::RunResult run = drops::testing::run_drops(
      {"--headless", "--keys", script, "--trace", first, "--record-keys", keys});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string recorded = contents(keys);
  EXPECT_NE(recorded.find("a@1.000000125\n"), std::string::npos) << recorded;  // its cycle
  EXPECT_NE(recorded.find("esc@2.5\n"), std::string::npos) << recorded;
  run = drops::testing::run_drops(
      {"--headless", "--keys", std::string("@") + keys, "--trace", second});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(contents(second), contents(first));
  EXPECT_NE(contents(first).find("\"ev\":\"key\""), std::string::npos);

  const drops::testing::RunResult missing = drops::testing::run_drops(
      {"--headless", "--keys", std::string("@") + scratch.file("none.txt")});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("none.txt"), std::string::npos) << missing.err;
}

TEST(SettingsFile, ABadLineIsRefusedByNumberAndNoConfigSkipsIt) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.file("config/drops"));
  std::ofstream(scratch.file("config/drops/drops.conf")) << "# mine\nscale = 2\nspeed = fast\n";
  // A display named, so that the run would be a window's, which takes the file; the
  // settings are shown, and no window opens.
  const std::vector<std::string> environment{"XDG_CONFIG_HOME=" + scratch.file("config"),
                                             "DISPLAY=:0"};
  drops::testing::RunResult run =
      drops::testing::run_drops({"--show-settings"}, nullptr, environment);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("drops.conf:3: speed: \"fast\""), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // The command line's own --speed wins over the bad line's.
  run = drops::testing::run_drops({"--show-settings", "--speed", "max"}, nullptr, environment);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("scale               2 "), std::string::npos) << run.out;
  run = drops::testing::run_drops({"--show-settings", "--no-config"}, nullptr, environment);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // A headless run reads none of it.
  run = drops::testing::run_drops({"--headless", "--keys", "esc@2"}, nullptr, environment);
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

}  // namespace
}  // namespace drops::host
