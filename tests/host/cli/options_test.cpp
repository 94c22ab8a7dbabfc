// SPDX-License-Identifier: MIT
#include "host/cli/options.h"

#include <cmath>

#include <gtest/gtest.h>

#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using machine::seconds_to_cycles;
using testing::ScratchFolder;

ParsedCommandLine parse(std::vector<std::string> arguments, HostSetting host = {}) {
  return parse_command_line(arguments, host);
}

TEST(Options, DefaultsDescribeThePlainMachine) {
  const HostSetting host{{"PATH=/bin", "WZGRPNEC=1"}, true, false};
  const ParsedCommandLine command = parse({}, host);
  ASSERT_TRUE(command.run) << command.err_text;
  const Options& options = command.options;
  EXPECT_FALSE(options.headless);
  EXPECT_FALSE(options.speed);
  EXPECT_FALSE(options.keys);
  EXPECT_FALSE(options.duration);
  EXPECT_TRUE(options.trace_path.empty());
  EXPECT_TRUE(options.audio_path.empty());
  EXPECT_TRUE(options.screenshots.empty());
  EXPECT_EQ(options.console_encoding, ConsoleEncoding::kDefault);
  EXPECT_EQ(options.machine.text_lines, 25);
  EXPECT_TRUE(options.machine.sixteen_colours);
  EXPECT_EQ(options.machine.timer_clock, 2'457'600u);
  EXPECT_EQ(options.machine.dos_major, 5);
  EXPECT_EQ(options.machine.dos_minor, 0);
  EXPECT_EQ(options.machine.environment, host.environment);
  EXPECT_TRUE(options.machine.stdin_is_console);
  EXPECT_FALSE(options.machine.stdout_is_console);
}

TEST(Options, EveryOptionReachesItsSetting) {
  ScratchFolder scratch;
  const ParsedCommandLine command = parse({"--headless",
                                           "--speed",
                                           "2.5",
                                           "--text-lines",
                                           "20",
                                           "--colors",
                                           "8",
                                           "--timer-clock",
                                           "1996800",
                                           "--dos-version",
                                           "3.30",
                                           "--console-encoding",
                                           "shift-jis",
                                           "--duration",
                                           "12.5",
                                           "--trace",
                                           scratch.file("t.jsonl"),
                                           "--record-audio",
                                           scratch.file("a.WAV"),
                                           "--screenshot",
                                           scratch.file("late.png") + "@2",
                                           "--screenshot=" + scratch.file("early.png") + "@0.5",
                                           "--keys",
                                           "esc@1.5"});
  ASSERT_TRUE(command.run) << command.err_text;
  const Options& options = command.options;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.speed, 2.5);
  EXPECT_EQ(options.machine.text_lines, 20);
  EXPECT_FALSE(options.machine.sixteen_colours);
  EXPECT_EQ(options.machine.timer_clock, 1'996'800u);
  EXPECT_EQ(options.machine.dos_major, 3);
  EXPECT_EQ(options.machine.dos_minor, 30);
  EXPECT_EQ(options.console_encoding, ConsoleEncoding::kShiftJis);
  EXPECT_EQ(options.duration, seconds_to_cycles(12.5));
  EXPECT_EQ(options.trace_path, scratch.file("t.jsonl"));
  EXPECT_EQ(options.audio_path, scratch.file("a.WAV"));
  ASSERT_EQ(options.screenshots.size(), 2u);
  EXPECT_EQ(options.screenshots[0].path, scratch.file("late.png"));
  EXPECT_EQ(options.screenshots[0].at, seconds_to_cycles(2));
  EXPECT_EQ(options.screenshots[1].at, seconds_to_cycles(0.5));
  ASSERT_TRUE(options.keys);
  ASSERT_EQ(options.keys->size(), 1u);
  EXPECT_EQ(options.keys->front().at, seconds_to_cycles(1.5));
  // Left to each format unless asked.
  EXPECT_EQ(options.video_size, std::nullopt);
  EXPECT_EQ(parse({"--video-size", "640x400"}).options.video_size, VideoSize::kNative);
  EXPECT_EQ(parse({"--video-size=1280x800"}).options.video_size, VideoSize::kDoubled);
}

// UTF-8 chosen is told apart from the default, which a redirected Windows stream writes in
// the console's code page.
TEST(Options, ConsoleEncodingChosenOrLeftToTheHost) {
  EXPECT_EQ(parse({"--console-encoding", "utf-8"}).options.console_encoding,
            ConsoleEncoding::kUtf8);
  EXPECT_EQ(parse({"--console-encoding=shift-jis"}).options.console_encoding,
            ConsoleEncoding::kShiftJis);
  EXPECT_EQ(parse({"--headless"}).options.console_encoding, ConsoleEncoding::kDefault);
  const ParsedCommandLine wrong = parse({"--console-encoding", "latin-1"});
  EXPECT_FALSE(wrong.run);
  EXPECT_EQ(wrong.exit_code, 2);
}

TEST(Options, KeyScriptStandsInForTheConsole) {
  const HostSetting piped{{}, false, false};
  EXPECT_FALSE(parse({}, piped).options.machine.stdin_is_console);
  const ParsedCommandLine scripted = parse({"--keys", ""}, piped);
  ASSERT_TRUE(scripted.run) << scripted.err_text;
  ASSERT_TRUE(scripted.options.keys);
  EXPECT_TRUE(scripted.options.keys->empty());
  EXPECT_TRUE(scripted.options.machine.stdin_is_console);
  const ParsedCommandLine joined = parse({"--keys="}, piped);
  ASSERT_TRUE(joined.run) << joined.err_text;
  EXPECT_TRUE(joined.options.keys && joined.options.keys->empty());
  EXPECT_EQ(parse({"--speed", "max"}).options.speed, kUnthrottled);
}

TEST(Options, HelpAndVersionPrintAndStop) {
  const ParsedCommandLine version = parse({"--version"});
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exit_code, 0);
  // The version, then its licence.
  EXPECT_EQ(version.out_text, "drops " DROPS_VERSION
                              "\nCopyright (c) the drops authors\n"
                              "Licensed under the MIT licence (SPDX-License-Identifier: MIT): "
                              "free to use,\ncopy, change and pass on, with no warranty.\n");

  const ParsedCommandLine help = parse({"--help"});
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--headless", "--speed", "--keys", "--trace", "--screenshot",
                             "--record-audio", "--text-lines", "--colors", "--timer-clock",
                             "--dos-version", "--console-encoding", "--duration", "rollup"}) {
    EXPECT_NE(help.out_text.find(option), std::string::npos) << option;
  }
  // Every form of a script's key.
  for (const char* form :
       {"esc",  "space", "comma", "at",    "enter",  "tab",    "bs",       "f1..f10", "up",
        "down", "left",  "right", "ins",   "del",    "rollup", "rolldown", "home",    "help",
        "xfer", "nfer",  "xHH",   "xHHHH", "shift+", "grph+",  "ctrl+",    "UTF-8",   "@FILE"}) {
    EXPECT_NE(help.out_text.find(std::string(" ") + form), std::string::npos) << form;
  }
}

TEST(Options, BadValuesAreRefusedWithAMessage) {
  ScratchFolder scratch;
  const std::string good_png = scratch.file("a.png");
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
      {{"--speed"}, "--speed"},
      {{"--speed", "0"}, "from 0.01 to 1000"},
      {{"--speed", "1e-13"}, "from 0.01 to 1000"},
      {{"--speed", "1001"}, "from 0.01 to 1000"},
      {{"--speed", "fast"}, "\"fast\""},
      {{"--speed", "inf"}, "\"inf\""},
      {{"--text-lines", "24"}, "20 or 25"},
      {{"--colors", "256"}, "8 or 16"},
      {{"--timer-clock", "8000000"}, "2457600 or 1996800"},
      {{"--dos-version", "5"}, "X.YY"},
      {{"--dos-version", "5.0"}, "X.YY"},
      {{"--dos-version", "5..0"}, "X.YY"},
      {{"--dos-version", "100.00"}, "X.YY"},
      {{"--dos-version", "v5.00"}, "X.YY"},
      {{"--console-encoding", "latin-1"}, "utf-8 or shift-jis"},
      {{"--duration", "1e3"}, "--duration"},
      {{"--duration", "."}, "--duration"},
      {{"--duration", "99999999999999"}, "--duration"},
      {{"--screenshot", good_png}, "FILE.png@SECONDS"},
      {{"--screenshot", good_png + "@soon"}, "\"soon\""},
      {{"--screenshot", scratch.file("a.bmp") + "@1"}, ".png"},
      {{"--screenshot", scratch.file("no/a.png") + "@1"}, "no/a.png"},
      {{"--trace", scratch.file("no/t.jsonl")}, "--trace"},
      {{"--trace", scratch.folder().string()}, "is a folder"},
      {{"--record-audio", scratch.file("a.mp3")}, ".wav"},
      {{"--keys", "nokey@1"}, "--keys"},
      // Past the latest time a run takes, every time on the command line.
      {{"--keys", "esc@100000000000"}, "is past 86400 (24 hours)"},
      {{"--duration", "86401"}, "--duration"},
      {{"--start-at", "86400.001"}, "--start-at"},
      {{"--screenshot", good_png + "@90000"}, "--screenshot"},
      {{"--dos-version", "1.99"}, "2.00"},
      {{"--video-size", "800x600"}, "640x400 or 1280x800"},
      {{"--video-size", "640X400"}, "640x400 or 1280x800"},
      {{"--video-size", "640x400x2"}, "640x400 or 1280x800"},
      {{"--video-size", "2"}, "640x400 or 1280x800"},
      {{"--video-size", ""}, "640x400 or 1280x800"},
      {{"--video-size"}, "--video-size"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine command = parse(c.arguments);
    EXPECT_FALSE(command.run) << c.arguments.front();
    EXPECT_EQ(command.exit_code, kExitCommandLineRefused) << c.arguments.front();
    EXPECT_TRUE(command.err_text.starts_with("drops: ")) << command.err_text;
    EXPECT_NE(command.err_text.find(c.said), std::string::npos)
        << c.arguments.front() << " " << c.arguments.back() << ": " << command.err_text;
  }
  EXPECT_TRUE(scratch.entries().empty());  // nothing was written while checking
}

TEST(Options, SecondsAreExactCycles) {
  const std::pair<std::string_view, std::optional<machine::Cycles>> cases[] = {
      {"0", 0},
      {"1", 8'000'000},
      {"0.1", 800'000},
      {"2.5", 20'000'000},
      {"0.0000000625", 1},  // half a cycle rounds up
      {"0.00000006", 0},
      {"1.", 8'000'000},  // one syntax for every time, as in --keys
      {".5", 4'000'000},
      {".", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& [text, cycles] : cases) EXPECT_EQ(parse_virtual_seconds(text), cycles) << text;
}

}  // namespace
}  // namespace drops::host
