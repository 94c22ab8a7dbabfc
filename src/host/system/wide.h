// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16 for the Windows sides of the seams (the Windows API speaks UTF-16).
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace drops::host::system {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace drops::host::system

#endif
