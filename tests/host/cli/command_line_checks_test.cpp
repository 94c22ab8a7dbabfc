// SPDX-License-Identifier: MIT
// What the command line refuses before a run for the sake of the files and the terminal:
// empty values, one file for two outputs, a folder as standard input; and how a refused
// value is shown (control characters escaped, long values cut).
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "host/cli/options.h"
#include "host/cli/shown_value.h"
#include "host/scratch_folder.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

ParsedCommandLine parse(const std::vector<std::string>& arguments, HostSetting host = {}) {
  return parse_command_line(arguments, host);
}

void expect_refused(const std::vector<std::string>& arguments, const std::string& said,
                    HostSetting host = {}) {
  const ParsedCommandLine command = parse(arguments, host);
  EXPECT_FALSE(command.run) << arguments.front();
  EXPECT_EQ(command.exit_code, kExitCommandLineRefused) << arguments.front();
  EXPECT_NE(command.err_text.find(said), std::string::npos)
      << arguments.front() << ": " << command.err_text;
}

TEST(CommandLineChecks, AnEmptyValueIsRefused) {
  for (const char* option : {"--trace", "--record-audio", "--record-video", "--duration", "--speed",
                             "--screenshot", "--scale"}) {
    expect_refused({option, ""}, std::string(option) + ": the value is empty");
    expect_refused({std::string(option) + "="}, std::string(option) + ": the value is empty");
  }
  // An empty script is a keyboard never touched.
  EXPECT_TRUE(parse({"--keys", ""}).run);
}

TEST(CommandLineChecks, OneFileForTwoOutputsIsRefused) {
  ScratchFolder scratch;
  std::ofstream(scratch.file("old.wav")) << "";
  std::filesystem::create_symlink("old.wav", scratch.file("link.wav"));
  const std::string wav = scratch.file("x.wav");
  expect_refused({"--trace", wav, "--record-audio", wav}, "is also the file of --trace");
  expect_refused({"--screenshot", scratch.file("a.png@1"), "--screenshot", scratch.file("a.png@2")},
                 "is also the file of --screenshot");
  expect_refused({"--trace", scratch.file("old.wav"), "--record-audio", scratch.file("link.wav")},
                 "--record-audio");
  expect_refused({"--trace", wav, "--record-audio", scratch.file("./x.wav")}, "--record-audio");
  expect_refused({"--trace", "-", "--record-audio", "-"}, "is also the file of --trace");
  EXPECT_TRUE(parse({"--trace", scratch.file("t"), "--record-audio", wav}).run);
  EXPECT_TRUE(parse({"--record-audio", "-"}).run);  // standard output needs no .wav
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"link.wav", "old.wav"}));
}

TEST(CommandLineChecks, StandardInputFromAFolderIsRefusedAndFromADeviceIsNoKeySource) {
  HostSetting folder;
  folder.stdin_is_folder = true;
  expect_refused({"--headless"}, "standard input is a folder", folder);
  HostSetting device;
  device.stdin_is_device = true;
  const ParsedCommandLine command = parse({"--headless"}, device);
  ASSERT_TRUE(command.run);
  EXPECT_TRUE(command.options.machine.stdin_is_console);  // not redirected: nothing is read
  EXPECT_FALSE(parse({"--headless"}).options.machine.stdin_is_console);
}

TEST(CommandLineChecks, ValuesAreShownWithControlCharactersEscapedAndLongOnesCut) {
  const ParsedCommandLine speed = parse({"--speed", "\x1b[31mred\n"});
  EXPECT_NE(speed.err_text.find("\"\\x1B[31mred\\x0A\""), std::string::npos) << speed.err_text;
  const ParsedCommandLine unknown = parse({"--\x1b]0;title\x07"});
  EXPECT_NE(unknown.err_text.find("\\x1B]0;title\\x07"), std::string::npos) << unknown.err_text;
  for (const ParsedCommandLine& command :
       {speed, unknown, parse({"--colors", std::string(100'000, 'x')}),
        parse({"--trace", std::string(5000, '\x1b')}),
        parse({"--bogus" + std::string(100'000, 'x')})}) {
    EXPECT_FALSE(command.run);
    EXPECT_EQ(command.err_text.find('\x1b'), std::string::npos);
    EXPECT_LT(command.err_text.size(), 1000u) << command.err_text.substr(0, 200);
  }
  auto cut = [](std::size_t kept) { return fmt::format("\"{}\"...", std::string(kept, 'a')); };
  EXPECT_EQ(shown_value(std::string(200, 'a')), cut(kMostShownBytes));
  // A cut never splits a UTF-8 character.
  EXPECT_EQ(shown_value(std::string(kMostShownBytes - 1, 'a') + "\xe3\x81\x82"),
            cut(kMostShownBytes - 1));
}

}  // namespace
}  // namespace drops::host
