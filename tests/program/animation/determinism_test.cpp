// SPDX-License-Identifier: MIT
// A run is a pure function of its inputs: the same trace, audio and screen on every run,
// at every pace, from every build.
//
// Optimised against unoptimised: ProgramRun.UntouchedKeyboardRunsToTheErrorAtLanding395
// compares the whole run's trace with tests/expected/full_run.trace.jsonl line for line,
// and it runs in both configurations that scripts/test builds: the Release build
// (optimised) and the sanitized Debug build (unoptimised, AddressSanitizer and
// UndefinedBehaviorSanitizer). Both matching the one committed file is the comparison
// between an optimised and an unoptimised build. Nothing in this file or that one is
// skipped in either configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace drops::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files a run writes into a fresh folder, read back.
struct RunOutputs {
  RunResult result;
  std::vector<std::string> trace;
  std::string audio;
  std::string screenshot;
};

// The audio of a whole run is 68 MB; `audio` asks for it.
RunOutputs run_with_outputs(std::vector<std::string> arguments, bool audio,
                            bool screenshot = false) {
  const std::string folder = temporary_folder();
  arguments.insert(arguments.end(), {"--headless", "--trace", folder + "/trace.jsonl"});
  if (audio) arguments.insert(arguments.end(), {"--record-audio", folder + "/audio.wav"});
  if (screenshot) arguments.insert(arguments.end(), {"--screenshot", folder + "/shot.png@2.2"});
  RunOutputs outputs;
  outputs.result = run_drops(arguments);
  outputs.trace = lines_of(read_file(folder + "/trace.jsonl"));
  if (audio) outputs.audio = read_file(folder + "/audio.wav");
  if (screenshot) outputs.screenshot = read_file(folder + "/shot.png");
  std::filesystem::remove_all(folder);
  return outputs;
}

void expect_same_lines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << "first difference at line " << i + 1;
  }
}

TEST(Determinism, TwoWholeRunsGiveTheSameTraceAndReport) {
  const RunOutputs first = run_with_outputs({"--keys", ""}, /*audio=*/false);
  const RunOutputs second = run_with_outputs({"--keys", ""}, /*audio=*/false);
  EXPECT_EQ(first.result.exit_status, 0) << first.result.err;
  EXPECT_EQ(second.result.exit_status, 0) << second.result.err;
  expect_same_lines(first.trace, second.trace);
  EXPECT_NE(first.trace.back().find("\"reason\":\"error\""), std::string::npos);
  EXPECT_NE(first.result.out.find("(ERR=5)"), std::string::npos);
  EXPECT_EQ(first.result.out, second.result.out);
}

TEST(Determinism, TwoRunsWithKeysGiveTheSameTraceAudioAndScreen) {
  const std::vector<std::string> arguments{"--keys", "a@1.9,f1@2.0,grph+esc@2.1,esc@4.0"};
  const RunOutputs first = run_with_outputs(arguments, /*audio=*/true, /*screenshot=*/true);
  const RunOutputs second = run_with_outputs(arguments, /*audio=*/true, /*screenshot=*/true);
  expect_same_lines(first.trace, second.trace);
  EXPECT_GT(first.audio.size(), 44u);
  EXPECT_TRUE(first.audio == second.audio) << "the recordings differ";
  EXPECT_FALSE(first.screenshot.empty());
  EXPECT_TRUE(first.screenshot == second.screenshot) << "the screenshots differ";
}

// The pace is the host's business: a paced run and an unthrottled one of the same virtual
// time see the same events at the same virtual times, and record the same sound.
TEST(Determinism, PacedRunMatchesTheUnthrottledOneLineForLine) {
  const RunOutputs paced =
      run_with_outputs({"--keys", "", "--speed", "2", "--duration", "3"}, /*audio=*/true);
  const RunOutputs unthrottled =
      run_with_outputs({"--keys", "", "--speed", "max", "--duration", "3"}, /*audio=*/true);
  EXPECT_EQ(paced.result.exit_status, 0) << paced.result.err;
  expect_same_lines(paced.trace, unthrottled.trace);
  EXPECT_NE(paced.trace.back().find("\"ev\":\"end\""), std::string::npos);
  EXPECT_TRUE(paced.audio == unthrottled.audio) << "the recordings differ";
}

}  // namespace
}  // namespace drops::testing
