// SPDX-License-Identifier: MIT
// The window and the MP4 writer are modules that the program loads only when a run needs
// them: the libraries each run loads, as the dynamic loader tells (LD_DEBUG=libs), and a
// program found without its modules.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/scratch_folder.h"
#include "host/video_run.h"

namespace drops::host {
namespace {

using testing::Finished;
using testing::ScratchFolder;

Finished run_with_loader_messages(const ScratchFolder& scratch, const std::string& video) {
  return testing::run_to_end(
      {DROPS_BINARY, "--headless", "--keys", "", "--duration", "0.5", "--record-video", video},
      scratch.file("drops"), testing::test_environment({"LD_DEBUG=libs"}));
}

TEST(Modules, AHeadlessRunLoadsNeitherSdlNorLibavcodecUnlessItRecordsAnMp4) {
  ScratchFolder scratch;
  const Finished gif = run_with_loader_messages(scratch, scratch.file("v.gif"));
  ASSERT_EQ(gif.exit_code, 0) << gif.err;
  EXPECT_NE(gif.err.find("libpng16"), std::string::npos) << "no loader messages";
  for (const char* library : {"libSDL2", "drops-window", "libavcodec", "drops-mp4"}) {
    EXPECT_EQ(gif.err.find(library), std::string::npos) << library;
  }

  const Finished mp4 = run_with_loader_messages(scratch, scratch.file("v.mp4"));
  ASSERT_EQ(mp4.exit_code, 0) << mp4.err;
  EXPECT_NE(mp4.err.find("drops-mp4.so"), std::string::npos);
  EXPECT_NE(mp4.err.find("libavcodec"), std::string::npos);
  EXPECT_EQ(mp4.err.find("libSDL2"), std::string::npos);
  EXPECT_TRUE(std::filesystem::file_size(scratch.file("v.mp4")) > 0);
}

TEST(Modules, WithoutItsModulesTheProgramRefusesAnMp4AndRunsHeadless) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.file("bin"));
  const std::string alone = scratch.file("bin/drops");
  std::filesystem::copy_file(DROPS_BINARY, alone);

  const Finished mp4 = testing::run_to_end({alone, "--headless", "--keys", "", "--duration", "1",
                                            "--record-video", scratch.file("v.mp4")},
                                           scratch.file("drops"));
  EXPECT_EQ(mp4.exit_code, 2);
  EXPECT_NE(mp4.err.find("v.mp4: MP4 recording is not available (drops-mp4.so: not found"),
            std::string::npos)
      << mp4.err;
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"bin"});

  // A display that a window would open on, but no window module: the run goes on headless.
  const Finished window =
      testing::run_to_end({alone, "--keys", "", "--duration", "1"}, scratch.file("drops"),
                          testing::test_environment({"DISPLAY=:4321"}));
  EXPECT_EQ(window.exit_code, 0) << window.err;
  EXPECT_NE(window.err.find("no window (drops-window.so: not found"), std::string::npos)
      << window.err;
  EXPECT_NE(window.err.find("running headless"), std::string::npos) << window.err;
}

}  // namespace
}  // namespace drops::host
