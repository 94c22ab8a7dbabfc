// SPDX-License-Identifier: MIT
// cmake --install into a fresh prefix: the program and its modules, its manual page with
// every option, the desktop entry and its icon.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>

#include "host/outputs/png.h"
#include "host/scratch_folder.h"
#include "host/video_run.h"

namespace drops::host {
namespace {

// cmake --install of this build into `prefix`; its output kept under `scratch_name`.
testing::Finished install_into(const std::string& prefix, const std::string& scratch_name) {
  const std::string build = std::filesystem::path(DROPS_BINARY).parent_path().string();
  return testing::run_to_end({"/usr/bin/env", "cmake", "--install", build, "--prefix", prefix},
                             scratch_name);
}

TEST(Install, PutsTheProgramManualDesktopEntryAndIconInPlace) {
  testing::ScratchFolder scratch;
  const std::string prefix = scratch.file("prefix");
  const testing::Finished install = install_into(prefix, scratch.file("cmake"));
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  const std::string binary = prefix + "/bin/drops";
  const testing::Finished version =
      testing::run_to_end({binary, "--version"}, scratch.file("version"));
  EXPECT_EQ(version.out.rfind("drops " DROPS_VERSION "\n", 0), 0u) << version.out;

  // The installed program finds its MP4 module in its own library folder.
  const std::string video = scratch.file("short.mp4");
  const testing::Finished recording = testing::run_to_end(
      {binary, "--headless", "--keys", "", "--duration", "0.5", "--record-video", video},
      scratch.file("recording"));
  EXPECT_EQ(recording.exit_code, 0) << recording.err;
  EXPECT_TRUE(std::filesystem::exists(video));

  // Every option of --help is in the manual page (as roff writes it: \- for each dash).
  const std::string manual = testing::file_text(prefix + "/share/man/man6/drops.6");
  ASSERT_FALSE(manual.empty());
  // Its title line comes first, after its comment lines (.\").
  std::size_t title = 0;
  while (manual.compare(title, 3, ".\\\"") == 0) title = manual.find('\n', title) + 1;
  EXPECT_EQ(manual.compare(title, 12, ".TH DROPS 6 "), 0) << manual.substr(0, 80);
  const testing::Finished help = testing::run_to_end({binary, "--help"}, scratch.file("help"));
  // Every line fits a terminal of 100 columns.
  for (const std::string& line : testing::lines_of(help.out)) {
    EXPECT_LE(line.size(), 100u) << line;
  }
  const std::regex option("--[a-z][a-z-]*");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  EXPECT_GE(options.size(), 15u);
  // The Japanese manual page too, in its own folder.
  const std::string japanese = testing::file_text(prefix + "/share/man/ja/man6/drops.6");
  EXPECT_NE(japanese.find(".SH 名"), std::string::npos);  // 名前, with its break point
  for (const std::string* page : {&manual, &japanese}) {
    for (const std::string& name : options) {
      std::string roff;
      for (const char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      // The whole option, not the start of a longer one.
      bool found = false;
      for (auto at = page->find(roff); at != std::string::npos && !found;
           at = page->find(roff, at + 1)) {
        const char next = at + roff.size() < page->size() ? (*page)[at + roff.size()] : ' ';
        found = !std::isalnum(static_cast<unsigned char>(next)) && next != '\\';
      }
      EXPECT_TRUE(found) << name << " is not in the manual page"
                         << (page == &japanese ? " in Japanese" : "");
    }
  }

  const std::string desktop = testing::file_text(prefix + "/share/applications/drops.desktop");
  EXPECT_TRUE(desktop.starts_with("[Desktop Entry]\n")) << desktop;
  for (const char* line : {"\nType=Application\n", "\nName=drops\n", "\nExec=drops\n",
                           "\nIcon=drops\n", "\nTerminal=false\n", "\nCategories=Game;"}) {
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  }

  int width = 0, height = 0;
  std::vector<machine::Rgb> pixels;
  std::string error;
  ASSERT_TRUE(read_png_rgb(prefix + "/share/icons/hicolor/64x64/apps/drops.png", width, height,
                           pixels, error))
      << error;
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);
  // The drop's magenta is there.
  EXPECT_NE(std::find(pixels.begin(), pixels.end(), machine::Rgb{255, 0, 255}), pixels.end());
}

bool tool_installed(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    if (std::filesystem::exists(folder + name)) return true;
  }
  return false;
}

TEST(Install, TheIconAtEverySizeAndAMetainfoFileThatTheDesktopToolsAccept) {
  testing::ScratchFolder scratch;
  const std::string prefix = scratch.file("prefix");
  const testing::Finished install = install_into(prefix, scratch.file("cmake"));
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;

  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    int width = 0, height = 0;
    std::vector<machine::Rgb> pixels;
    std::string error;
    ASSERT_TRUE(read_png_rgb(prefix + "/share/icons/hicolor/" + name + "/apps/drops.png", width,
                             height, pixels, error))
        << name << ": " << error;
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
  }
  const std::string svg =
      testing::file_text(prefix + "/share/icons/hicolor/scalable/apps/drops.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);

  const std::string metainfo = prefix + "/share/metainfo/io.github.drops.metainfo.xml";
  EXPECT_NE(testing::file_text(metainfo).find("<launchable type=\"desktop-id\">drops.desktop<"),
            std::string::npos);
  if (!tool_installed("appstreamcli") || !tool_installed("desktop-file-validate")) {
    GTEST_SKIP() << "appstreamcli or desktop-file-validate is not installed (scripts/deps --test)";
  }
  const testing::Finished appstream = testing::run_to_end(
      {"/usr/bin/env", "appstreamcli", "validate", "--no-net", "--pedantic", metainfo},
      scratch.file("appstream"));
  EXPECT_EQ(appstream.exit_code, 0) << appstream.out << appstream.err;
  const testing::Finished desktop = testing::run_to_end(
      {"/usr/bin/env", "desktop-file-validate", prefix + "/share/applications/drops.desktop"},
      scratch.file("desktop"));
  EXPECT_EQ(desktop.exit_code, 0) << desktop.out << desktop.err;
  EXPECT_EQ(desktop.out, "");  // not even a hint
}

}  // namespace
}  // namespace drops::host
