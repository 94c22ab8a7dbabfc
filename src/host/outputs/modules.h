// SPDX-License-Identifier: MIT
// The program's optional parts, each a shared module loaded only when a run needs it (the
// window with SDL2, the MP4 writer with libavcodec), so that a run without them starts
// without their libraries. A module is found beside the executable (the build folder) or
// in the installed program's library folder, and stays loaded to the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drops::host {

class VideoEncoder;

// The module files.
#ifdef _WIN32
inline constexpr std::string_view kMp4Module = "drops-mp4.dll";
inline constexpr std::string_view kWindowModule = "drops-window.dll";
#else
inline constexpr std::string_view kMp4Module = "drops-mp4.so";
inline constexpr std::string_view kWindowModule = "drops-window.so";
#endif

// The address of `symbol` in module `file`, loading it once; nullptr with `error` when the
// module cannot be found or loaded or does not have it.
void* module_symbol(std::string_view file, const char* symbol, std::string& error);

// The MP4 module's writer, or nullptr with `error`.
// How the MP4 module writes a file: x264's lossless mode, the sound through the speaker
// filter, the pictures at 640 x 400 rather than 1280 x 800.
struct Mp4Settings {
  bool lossless = false;
  bool filtered_sound = false;
  bool native_size = false;
};
using MakeMp4Writer = VideoEncoder* (*)(std::uint32_t timer_clock_hz, Mp4Settings settings);
inline constexpr const char* kMakeMp4Writer = "drops_make_mp4_writer";

}  // namespace drops::host
