// SPDX-License-Identifier: MIT
// drops compare through the real binary: where two key files part, "identical" for one
// file against itself, the pictures where they part, and a bad command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/scratch_folder.h"
#include "run_binary.h"

namespace drops::host {
namespace {

using testing::ScratchFolder;

TEST(Compare, KeyFilesThatDifferAt12Point3NameThatTimeAndOneFileIsIdenticalToItself) {
  ScratchFolder scratch;
  const std::string a = scratch.file("a.keys"), b = scratch.file("b.keys");
  std::ofstream(a) << "# drops key recording\nx@4\nesc@12.3\n";
  std::ofstream(b) << "x@4\n";
  const std::string prefix = scratch.file("where");
  const drops::testing::RunResult parted =
      drops::testing::run_drops({"compare", a, b, "--picture", prefix});
  EXPECT_EQ(parted.exit_status, 1) << parted.err;
  EXPECT_NE(parted.out.find("the keys differ first at 12.3 s: esc@12.3 against no more keys"),
            std::string::npos)
      << parted.out;
  // Esc is read at the poll after the cycle: the trace parts there, and the frame with it.
  EXPECT_NE(parted.out.find("the runs part at 13.19"), std::string::npos) << parted.out;
  EXPECT_NE(parted.out.find("\"key\":\"1b\""), std::string::npos) << parted.out;
  EXPECT_NE(parted.out.find("the frame of refresh"), std::string::npos) << parted.out;
  for (const char* suffix : {"-a.png", "-b.png", "-diff.png"}) {
    EXPECT_GT(std::filesystem::file_size(prefix + suffix), 100u) << suffix;
  }

  const drops::testing::RunResult same = drops::testing::run_drops({"compare", a, a});
  EXPECT_EQ(same.exit_status, 0) << same.err;
  EXPECT_EQ(same.out, "identical\n");
  // A link and no keys: the page's link of the same keys is the same run.
  const drops::testing::RunResult linked = drops::testing::run_drops(
      {"compare", b, "https://example.org/drops/?keys=x%404", "--colors", "8"});
  EXPECT_EQ(linked.exit_status, 0) << linked.err;
  EXPECT_EQ(linked.out, "identical\n");
}

TEST(Compare, ABadCommandLineIsRefusedWithStatus2) {
  ScratchFolder scratch;
  const std::string a = scratch.file("a.keys");
  std::ofstream(a) << "x@4\n";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"compare", a},
                                                    {"compare", a, "-", "--trace", "t.jsonl"},
                                                    {"compare", a, scratch.file("missing.keys")},
                                                    {"compare", a, "-", "--colors", "7"},
                                                    {"compare", a, "-", "--picture"}}) {
    const drops::testing::RunResult refused = drops::testing::run_drops(arguments);
    EXPECT_EQ(refused.exit_status, 2) << arguments.back();
    EXPECT_FALSE(refused.err.empty()) << arguments.back();
    EXPECT_TRUE(refused.out.empty()) << arguments.back();
  }
}

}  // namespace
}  // namespace drops::host
