// SPDX-License-Identifier: MIT
// The rule for links and FIFOs in shared folders, from what lstat says of them: for the
// machines where the kernel's own guard is off, it is the program's only one.
#include "host/system/shared_place.h"

#include <gtest/gtest.h>

namespace drops::host::system {
namespace {

TEST(SharedPlace, AnotherUsersLinkOrFifoInAStickyFolderAnyoneMayWriteIsRefused) {
  constexpr std::uint32_t kUser = 1000, kOther = 1001, kRoot = 0;
  struct Case {
    const char* what;
    PlacedFile file;
    std::uint32_t user;
    bool refused;
  };
  // /tmp: sticky, anyone may write, owned by root.
  const auto in_tmp = [](bool link, bool fifo, std::uint32_t owner) {
    return PlacedFile{.link = link,
                      .fifo = fifo,
                      .owner = owner,
                      .folder_sticky = true,
                      .folder_world_writable = true,
                      .folder_owner = 0};
  };
  const Case cases[] = {
      {"another user's link in /tmp", in_tmp(true, false, kOther), kUser, true},
      {"another user's link in /tmp, followed by root", in_tmp(true, false, kOther), kRoot, true},
      {"another user's FIFO in /tmp", in_tmp(false, true, kOther), kUser, true},
      {"the user's own link", in_tmp(true, false, kUser), kUser, false},
      {"the user's own FIFO", in_tmp(false, true, kUser), kUser, false},
      {"the folder owner's link", in_tmp(true, false, kRoot), kUser, false},
      {"another user's regular file (the commit's own check)", in_tmp(false, false, kOther), kUser,
       false},
      {"a sticky folder only its group may write",
       {.link = true, .owner = kOther, .folder_sticky = true, .folder_owner = kRoot},
       kUser,
       false},
      {"a folder anyone may write without the sticky bit",
       {.link = true, .owner = kOther, .folder_world_writable = true, .folder_owner = kRoot},
       kUser,
       false},
      {"another user's link in the user's own shared folder",
       {.link = true,
        .owner = kOther,
        .folder_sticky = true,
        .folder_world_writable = true,
        .folder_owner = kUser},
       kUser,
       true},
  };
  for (const Case& c : cases) {
    const std::string refusal = shared_place_refusal(c.file, c.user);
    EXPECT_EQ(!refusal.empty(), c.refused) << c.what << ": " << refusal;
  }
  EXPECT_NE(shared_place_refusal(in_tmp(true, false, kOther), kUser).find("symbolic link"),
            std::string::npos);
  EXPECT_NE(shared_place_refusal(in_tmp(false, true, kOther), kUser).find("FIFO"),
            std::string::npos);
}

}  // namespace
}  // namespace drops::host::system
