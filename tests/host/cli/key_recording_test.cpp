// SPDX-License-Identifier: MIT
// Key recordings: every key a keyboard can get is written so that --keys reads it back as
// the same key at the same clock cycle; a script file that cannot be one is refused by
// name, and a mistake in one by its line.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "host/cli/key_script.h"
#include "host/key_stroke_print.h"
#include "host/scratch_folder.h"
#include "host/video_run.h"

namespace drops::host {
namespace {

using machine::Key;
using machine::KeyStroke;

TEST(KeyRecording, EveryKeyAndTimeReadsBackTheSame) {
  const KeyStroke strokes[] = {
      {.character = 'a'},
      {.character = 'Z', .grph = true},
      {.character = 'x', .ctrl = true},
      {.character = 0x1B},
      {.character = 0x0D},
      {.character = 0x09},
      {.character = 0x08},
      {.character = ' '},
      {.character = ','},
      {.character = '@'},
      {.character = '#'},
      {.character = 0x01},
      {.character = 0x7F},
      {.character = 0xB1},                 // half-width katakana
      {.character = 0x82, .trail = 0xA0},  // a Shift-JIS pair
      {.character = 0x85, .trail = 0x40},  // a pair that is no character
      {.key = Key::kFunction, .number = 10, .shift = true},
      {.key = Key::kHomeClear, .shift = true, .ctrl = true},
      {.key = Key::kRollUp, .grph = true},
      {.key = Key::kHelp},
      {.key = Key::kXfer},
      {.key = Key::kNfer, .grph = true, .ctrl = true},
  };
  std::vector<ScriptedKey> keys;
  machine::Cycles at = 0;
  for (const KeyStroke& stroke : strokes) {
    at = at + at / 2 + 12'345'677;  // no round number of seconds, all within 24 hours
    keys.push_back({at, stroke});
  }
  const std::string text = format_key_recording(keys);
  const KeyScriptParse parse = parse_key_script_file(text);
  ASSERT_TRUE(parse.ok()) << parse.error << "\n" << text;
  EXPECT_EQ(parse.keys, keys) << text;
}

TEST(KeyRecording, TimesHaveTheDecimalsThatNameTheirCycle) {
  EXPECT_EQ(format_seconds(0), "0");
  EXPECT_EQ(format_seconds(8'000'000), "1");
  EXPECT_EQ(format_seconds(12'000'000), "1.5");
  EXPECT_EQ(format_seconds(8'000'001), "1.000000125");
  EXPECT_EQ(format_seconds(5'703'233'919), "712.904239875");
  // SHIFT where the program's table gives it no meaning is left out.
  EXPECT_EQ(format_key({.key = Key::kUp, .shift = true}), "up");
}

TEST(KeyFiles, WhatCannotBeAScriptIsRefusedByNameAndAMistakeByItsLine) {
  testing::ScratchFolder scratch;
  const std::string path = scratch.file("session.keys");
  const std::string trace = scratch.file("trace.jsonl");
  auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  const struct {
    const char* name;
    std::function<void()> make;
    int exit_code;
    std::string err;  // the whole of standard error
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directory(path); }, 2,
       "drops: --keys: " + path + ": is a folder, not a file\n"},
      {"device", [&] { ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)), 0); }, 2,
       "drops: --keys: " + path + ": is a device, not a file\n"},
      {"dangling link", [&] { std::filesystem::create_symlink("nothing", path); }, 2,
       "drops: --keys: " + path + ": is a symbolic link to nothing\n"},
      {"missing", [] {}, 2, "drops: --keys: the script file \"" + path + "\" does not exist\n"},
      {"mistake on line 6", [&] { write("# keys\na@1\nb@1.5\n\nc@2\nd@x\n"); }, 2,
       "drops: --keys: " + path +
           ":6: \"d@x\": bad time \"x\" (seconds, a decimal number such as 1.5)\n"},
      {"out of order", [&] { write("a@2\nesc@1\n"); }, 2,
       "drops: --keys: " + path +
           ":2: \"esc@1\": at 1 s, before the key before it (at 2 s); keys go in time order\n"},
      {"byte order mark and comments",
       [&] {
         write(
             "\xEF\xBB\xBF"
             "a@1 # first\nesc@3 # comment\n");
       },
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.make();
    const testing::Finished run =
        testing::run_to_end({"/usr/bin/timeout", "20", DROPS_BINARY, "--headless", "--keys",
                             "@" + path, "--trace", trace},
                            scratch.file("run"));
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err, c.err);
    if (c.exit_code == 0) {
      const std::string text = testing::file_text(trace);
      EXPECT_NE(text.find("\"reason\":\"esc\""), std::string::npos) << text;
    }
  }
  // A pipe is a script too (--keys @<(...)).
  std::filesystem::remove_all(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  std::thread writer([&] { std::ofstream(path) << "a@1\nesc@2\n"; });
  const testing::Finished piped =
      testing::run_to_end({"/usr/bin/timeout", "20", DROPS_BINARY, "--headless", "--keys",
                           "@" + path, "--trace", trace},
                          scratch.file("piped"));
  writer.join();
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_NE(testing::file_text(trace).find("\"reason\":\"esc\""), std::string::npos);
}

}  // namespace
}  // namespace drops::host
