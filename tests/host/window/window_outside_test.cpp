// SPDX-License-Identifier: MIT
// The window against what the outside does to it, through the real binary on an X server
// of its own (Xvfb, with openbox where a window manager matters), driven by shell scripts:
// names another user planted for the hotkeys' files, and a window shrunk while the machine
// is busy. Skipped when the tools are missing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/program_on_path.h"
#include "host/scratch_folder.h"
#include "host/shell_run.h"

namespace drops::host {
namespace {

using testing::contents;
using testing::run_shell;
using testing::ScratchFolder;
using testing::ShellRun;

constexpr int kOther = 65534;

// Shell lines that start an X server on a free display (and openbox when `manager`), with
// DISPLAY exported and both stopped when the script ends.
std::string x_server(bool manager) {
  std::string script =
      // A display number left by an earlier server of the same test is never taken for
      // this one's.
      "rm -f $S/display; "
      "Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>$S/display "
      ">/dev/null 2>&1 & xvfb=$!; trap 'kill $xvfb $wm 2>/dev/null' EXIT; "
      "for i in $(seq 200); do [ -s $S/display ] && break; sleep 0.05; done; "
      "export DISPLAY=:$(cat $S/display); export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy; "
      // The session bus library's own leak, which LeakSanitizer would count as the run's.
      "echo leak:libdbus-1.so > $S/leaks.supp; "
      "export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$S/leaks.supp; ";
  if (manager) {
    script +=
        "openbox >/dev/null 2>&1 & wm=$!; for i in $(seq 200); do "
        "xdotool search --class openbox >/dev/null 2>&1 && break; sleep 0.05; done; ";
  }
  return script;
}

// Waits for the drops window and puts its id in $w.
const char* kFindWindow =
    "w=; for i in $(seq 600); do w=$(xdotool search --name '^drops( |$)' 2>/dev/null | head -1); "
    "[ -n \"$w\" ] && break; sleep 0.05; done; [ -n \"$w\" ] || { echo no window; cat $S/err; "
    "exit 9; }; ";

class WindowOutside : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      const char* path = std::getenv("PATH");
      if (find_program_on_path(tool, path ? path : "").empty())
        GTEST_SKIP() << tool << " is not installed";
    }
  }
  ScratchFolder scratch;
};

TEST_F(WindowOutside, HotkeyFilesTakeANewNameAndNeverFollowAPlantedLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  // The run's folder is shared (sticky, anyone may write). Another user has put, under
  // every name the screenshot and the recording could take in the coming minute, a link
  // to the victim's file, and a link to itself at the recording's.
  const std::string shared = scratch.file("shared"), victim = scratch.file("victim.txt");
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(scratch.folder().c_str(), 0711), 0);  // for the other user to reach it
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::ofstream(victim) << "precious";
  const std::string plant =
      "setpriv --reuid=" + std::to_string(kOther) + " --regid=" + std::to_string(kOther) +
      " --clear-groups sh -c 'cd " + shared +
      " && now=$(date +%s) && for i in $(seq 0 90); do s=$(date -d @$((now+i)) +%Y%m%d-%H%M%S); "
      "ln -s " +
      victim +
      " drops-$s.png; for e in mp4 gif wav; do ln -s drops-$s.$e "
      "drops-$s.$e; done; done' || echo planting failed; ";
  const ShellRun run = run_shell(
      "S=" + scratch.folder().string() + "; " + x_server(false) + plant + "cd " + shared +
      " && { $DROPS --keys '' --trace $S/trace.jsonl 2>$S/err & d=$!; }; " + kFindWindow +
      "sleep 1; xdotool key --window $w ctrl+alt+s; sleep 0.5; xdotool key --window $w "
      "ctrl+alt+v; sleep 1.5; xdotool key --window $w ctrl+alt+v; sleep 1; kill -TERM $d; "
      "wait $d; echo exit=$?; cat $S/err");
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output;
  EXPECT_EQ(contents(victim), "precious");
  EXPECT_NE(contents(scratch.file("trace.jsonl")).find("\"end\""), std::string::npos);
  // What the run wrote has a name of its own: a number after the planted ones.
  int written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    if (entry.is_symlink()) continue;
    ++written;
    EXPECT_NE(entry.path().filename().string().find("-2."), std::string::npos) << entry.path();
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
  }
  EXPECT_GE(written, 2) << run.output;
}

TEST_F(WindowOutside, AnAdminsRunWithAUsersHomeLeavesNothingThereAndAFifoStateNeverBlocks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be the administrator";
  // `sudo` keeping the user's HOME: the window runs as root in a home of another user's.
  const std::string home = scratch.file("home"), own = scratch.file("own");
  std::filesystem::create_directories(home + "/.local");
  ASSERT_EQ(::chown(home.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chown((home + "/.local").c_str(), kOther, kOther), 0);
  // And the administrator's own home, where a FIFO has been put as the state file.
  std::filesystem::create_directories(own + "/.local/state/drops");
  const std::string fifo = own + "/.local/state/drops/window.state";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto run = [&](const std::string& home_folder) {
    return run_shell(
        "S=" + scratch.folder().string() + "; " + x_server(false) +
        "unset XDG_STATE_HOME; { HOME=" + home_folder +
        " $DROPS --keys '' --no-config --trace $S/trace.jsonl 2>$S/err & d=$!; }; "
        "{ timeout 60 sh -c \"while kill -0 $d; do sleep 0.2; done\" || kill -KILL $d; } "
        ">/dev/null 2>&1 & " +
        kFindWindow +
        "xdotool key --window $w ctrl+alt+9; sleep 0.5; kill -TERM $d; wait $d; "
        "echo exit=$?; cat $S/err");
  };
  const ShellRun admin = run(home);
  EXPECT_NE(admin.output.find("exit=0"), std::string::npos) << admin.output;
  const std::string said = "belongs to another user";
  ASSERT_NE(admin.output.find(said), std::string::npos) << admin.output;
  EXPECT_EQ(admin.output.find(said, admin.output.find(said) + 1), std::string::npos)
      << admin.output;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_NE(info.st_uid, 0u) << entry.path();
  }
  const ShellRun blocked = run(own);
  EXPECT_NE(blocked.output.find("exit=0"), std::string::npos) << blocked.output;
  EXPECT_NE(blocked.output.find("is not a regular file"), std::string::npos) << blocked.output;
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(WindowOutside, AWindowShrunkBelowThePictureWhileTheMachineIsBusyKeepsItsOutputs) {
  if (find_program_on_path("openbox", std::getenv("PATH") ? std::getenv("PATH") : "").empty()) {
    GTEST_SKIP() << "openbox is not installed";
  }
  // 14 busy loops, for a few seconds, while the window is made small and large again 20
  // times; then the run is ended, and its outputs are all there.
  const ShellRun run = run_shell(
      "S=" + scratch.folder().string() + "; " + x_server(true) +
      "{ $DROPS --keys '' --trace $S/trace.jsonl --record-keys $S/keys.keys 2>$S/err & d=$!; }; " +
      kFindWindow +
      "busy=; for i in $(seq 14); do timeout 20 sh -c 'while :; do :; done' & busy=\"$busy $!\"; "
      "done; for i in $(seq 10); do xdotool windowsize $w 320 200; sleep 0.1; xdotool windowsize "
      "$w 1280 800; sleep 0.1; done; kill $busy 2>/dev/null; kill -TERM $d 2>/dev/null; wait $d; "
      "echo exit=$?; cat $S/err");
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output;
  EXPECT_NE(contents(scratch.file("trace.jsonl")).find("\"ev\":\"end\""), std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(scratch.file("keys.keys"))) << run.output;
}

TEST_F(WindowOutside, AWindowDestroyedByAnotherClientEndsTheRunWithItsOutputs) {
  // Another client takes the window in as its child and then goes, which destroys it: each
  // later request of the run's for it is an X error, which Xlib alone would answer by
  // ending the process with nothing written.
  const ShellRun run = run_shell(
      "S=" + scratch.folder().string() + "; " + x_server(false) +
      "{ XDG_STATE_HOME=$S/one $DROPS --keys '' --trace $S/trace.jsonl --record-keys "
      "$S/keys.keys 2>$S/err & d=$!; }; " +
      kFindWindow +
      "first=$w; { XDG_STATE_HOME=$S/two $DROPS --keys '' --no-config >/dev/null 2>&1 & o=$!; }; "
      "for i in $(seq 600); do w=$(xdotool search --name '^drops( |$)' 2>/dev/null | grep -v "
      "\"^$first$\" | head -1); [ -n \"$w\" ] && break; sleep 0.05; done; "
      "xdotool windowreparent $first $w; sleep 0.3; kill -KILL $o; "
      "{ timeout 30 sh -c \"while kill -0 $d; do sleep 0.1; done\" || kill -KILL $d; } "
      ">/dev/null 2>&1; wait $d; echo exit=$?; cat $S/err");
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the X server refused a request of the window"), std::string::npos)
      << run.output;
  EXPECT_NE(contents(scratch.file("trace.jsonl")).find("\"ev\":\"end\""), std::string::npos)
      << run.output;
  EXPECT_TRUE(std::filesystem::exists(scratch.file("keys.keys"))) << run.output;
}

TEST_F(WindowOutside, ALostConnectionToTheServerEndsTheRunWithItsOutputs) {
  // The window's client killed at the server (as xkill does): the connection is gone, and
  // Xlib alone would end the process inside its next call with nothing written.
  const ShellRun run = run_shell(
      "S=" + scratch.folder().string() + "; " + x_server(false) +
      "{ $DROPS --keys '' --trace $S/trace.jsonl --record-keys $S/keys.keys --record-audio "
      "$S/sound.wav 2>$S/err & d=$!; }; " +
      kFindWindow +
      "sleep 0.5; xdotool windowkill $w; "
      "{ timeout 30 sh -c \"while kill -0 $d; do sleep 0.1; done\" || kill -KILL $d; } "
      ">/dev/null 2>&1; wait $d; echo exit=$?; cat $S/err");
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("the connection to the X server was lost"), std::string::npos)
      << run.output;
  EXPECT_NE(contents(scratch.file("trace.jsonl")).find("\"ev\":\"end\""), std::string::npos)
      << run.output;
  EXPECT_NE(contents(scratch.file("keys.keys")).find("end@"), std::string::npos) << run.output;
  EXPECT_GT(std::filesystem::file_size(scratch.file("sound.wav")), 44u) << run.output;
}

}  // namespace
}  // namespace drops::host
