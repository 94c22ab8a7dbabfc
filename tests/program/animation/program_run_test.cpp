// SPDX-License-Identifier: MIT
// The whole program run headless through the built binary: its trace, its report and its
// ways out.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace drops::testing {
namespace {

const std::string kExpectedTrace = std::string(DROPS_EXPECTED_DIR) + "/full_run.trace.jsonl";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The trace of a run with the given extra arguments, as lines.
std::vector<std::string> traced_run(std::vector<std::string> arguments, RunResult* result = nullptr,
                                    const std::string* input = nullptr) {
  const std::string trace = temporary_folder() + "/trace.jsonl";
  arguments.insert(arguments.begin(), {"--headless", "--trace", trace});
  RunResult run = run_drops(arguments, input);
  if (result) *result = run;
  return lines_of(read_file(trace));
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int count_events(const std::vector<std::string>& trace, const std::string& event) {
  int count = 0;
  for (const std::string& line : trace) {
    if (line.find("\"ev\":\"" + event + "\"") != std::string::npos) ++count;
  }
  return count;
}

std::string last_line(const std::vector<std::string>& trace) {
  return trace.empty() ? std::string() : trace.back();
}

TEST(ProgramRun, UntouchedKeyboardRunsToTheErrorAtLanding395) {
  RunResult result;
  const std::vector<std::string> trace = traced_run({"--keys", ""}, &result);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  if (update_expected()) {
    std::ofstream(kExpectedTrace, std::ios::binary) << joined(trace);
  }
  const std::vector<std::string> expected = lines_of(read_file(kExpectedTrace));
  ASSERT_FALSE(expected.empty()) << "missing " << kExpectedTrace;
  ASSERT_EQ(trace.size(), expected.size());
  for (std::size_t i = 0; i < trace.size(); ++i) {
    ASSERT_EQ(trace[i], expected[i]) << "first difference at line " << i + 1;
  }
  EXPECT_EQ(count_events(trace, "cycle"), 395);
  EXPECT_NE(last_line(trace).find("\"reason\":\"error\""), std::string::npos);
}

// XFER and NFER reach the keyboard but give the console nothing: a run with them is the
// untouched keyboard's, and so is the replay of its recording, in which they are named.
TEST(ProgramRun, XferAndNferLeaveTheRunAsTheUntouchedKeyboards) {
  const std::string keys = temporary_folder() + "/keys.txt";
  RunResult result;
  const std::vector<std::string> trace = traced_run(
      {"--keys", "xfer@0.5,nfer@1.9,grph+xfer@2,ctrl+nfer@2,xfer@300", "--record-keys", keys},
      &result);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string expected = read_file(kExpectedTrace);
  EXPECT_TRUE(joined(trace) == expected) << "the trace is not the untouched keyboard's";
  const std::string recorded = read_file(keys);
  EXPECT_NE(recorded.find("\nxfer@0.5\nnfer@1.9\ngrph+xfer@2\nctrl+nfer@2\nxfer@300\n"),
            std::string::npos)
      << recorded;
  const std::vector<std::string> replayed = traced_run({"--keys", "@" + keys}, &result);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(joined(replayed) == expected) << "the replay is not the untouched keyboard's";
}

TEST(ProgramRun, FirstCyclesFallAndSplashAsTheSequenceGives) {
  const std::vector<std::string> trace = traced_run({"--keys", "", "--duration", "4"});
  std::vector<std::string> cycle1;
  bool in_cycle1 = false;
  for (const std::string& line : trace) {
    if (line.find("\"ev\":\"cycle\"") != std::string::npos)
      in_cycle1 = line.find("\"n\":1,") != std::string::npos;
    if (in_cycle1) cycle1.push_back(std::regex_replace(line, std::regex("^\\{\"t\":[0-9]+,"), "{"));
  }
  const std::vector<std::string> expected = {
      R"({"ev":"cycle","n":1,"fall_step":21.166426})",
      R"({"ev":"drop","n":1,"x":315,"y":30})",
      R"({"ev":"drop","n":1,"x":314,"y":51})",
      R"({"ev":"drop","n":1,"x":317,"y":72})",
  };
  ASSERT_GE(cycle1.size(), 21u);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cycle1[i], expected[i]);
  EXPECT_EQ(cycle1[15], R"({"ev":"drop","n":1,"x":310,"y":326})");
  EXPECT_EQ(cycle1[16], R"({"ev":"tone","n":1,"freq":4357,"divisor":564,"length":33})");
  EXPECT_EQ(cycle1[17], R"({"ev":"splash","n":1,"i":1,"x":364.3763,"y":340,"px":364,"py":340})");
  EXPECT_EQ(cycle1[18], R"({"ev":"splash","n":1,"i":2,"x":333.59814,"y":340,"px":334,"py":340})");
  EXPECT_EQ(cycle1[19],
            R"({"ev":"splash","n":1,"i":3,"x":293.28882,"y":364.64954,"px":293,"py":365})");
  EXPECT_EQ(cycle1[20], R"({"ev":"splash","n":1,"i":4,"x":310.75418,"y":340,"px":311,"py":340})");
}

TEST(ProgramRun, ErrorReportRedirectedIsByteExact) {
  const std::string report_tail = "(ERR=5)\r\nmodule=TEST     at address 0E2A:025B\r\n";
  RunResult sjis;
  traced_run({"--keys", "", "--console-encoding", "shift-jis"}, &sjis);
  EXPECT_EQ(sjis.out,
            "\r\n\x88\xF8\x90\x94\x82\xAA\x8B\x96\x82\xB3\x82\xEA\x82\xE9\x94\xCD\x88\xCD\x82\xC5"
            "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1" +
                report_tail);
  RunResult utf8;
  traced_run({"--keys", ""}, &utf8);
  EXPECT_EQ(utf8.out, "\r\n引数が許される範囲ではありません" + report_tail);
  EXPECT_EQ(utf8.exit_status, 0);
}

struct EndCase {
  const char* name;
  std::vector<std::string> arguments;
  int cycles;
  const char* reason;
};

class ProgramEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnds, AfterTheCyclesThePollsAllow) {
  const EndCase& c = GetParam();
  RunResult result;
  const std::vector<std::string> trace = traced_run(c.arguments, &result);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(count_events(trace, "cycle"), c.cycles);
  EXPECT_NE(last_line(trace).find(std::string("\"reason\":\"") + c.reason + "\""),
            std::string::npos)
      << last_line(trace);
  if (c.cycles > 0) {
    EXPECT_EQ(count_events(trace, "splash"), 4 * c.cycles);
  }
}

// Cycle 1 runs from about 1.7 s to 2.7 s of virtual time, cycle 2 to about 4.2 s.
INSTANTIATE_TEST_SUITE_P(
    Keys, ProgramEnds,
    ::testing::Values(EndCase{"EscDuringStartDelay", {"--keys", "esc@0.5"}, 0, "esc"},
                      EndCase{"EscDuringCycleOne", {"--keys", "esc@2.0"}, 1, "esc"},
                      EndCase{"AThenEscInCycleOne", {"--keys", "a@1.9,esc@2.0"}, 2, "esc"},
                      EndCase{"F1NeverEnds", {"--keys", "f1@1.9,esc@2.0"}, 2, "esc"},
                      EndCase{"GrphEscIsDiscarded", {"--keys", "grph+esc@0.5,esc@2.0"}, 1, "esc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramRun, EndOfRedirectedInputEndsAfterOneCyclePerByte) {
  const std::string input = "ab";
  RunResult result;
  const std::vector<std::string> trace = traced_run({}, &result, &input);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(count_events(trace, "cycle"), 2);
  EXPECT_NE(last_line(trace).find("\"reason\":\"eof\""), std::string::npos);
}

TEST(ProgramRun, TwentyLineScreenStopsWithErrorFiveBeforeThePrompt) {
  RunResult result;
  const std::vector<std::string> trace = traced_run({"--keys", "", "--text-lines", "20"}, &result);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(count_events(trace, "cycle"), 0);
  EXPECT_NE(result.out.find("(ERR=5)\r\nmodule=TEST     at address 0E2A:0116\r\n"),
            std::string::npos)
      << result.out;
}

TEST(ProgramRun, OldDosGivesOnlyTheVersionMessage) {
  RunResult result;
  const std::vector<std::string> trace =
      traced_run({"--keys", "", "--dos-version", "2.00"}, &result);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "\r\nMS-DOS 2.10 以降が必要です\r\n");
  EXPECT_EQ(count_events(trace, "cycle"), 0);
}

}  // namespace
}  // namespace drops::testing
