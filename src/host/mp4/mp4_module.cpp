// SPDX-License-Identifier: MIT
// The entry of the MP4 module (drops-mp4.so), which the program loads only for an .mp4
// recording, so that no other run loads libavcodec and the libraries it pulls in.
#include "host/mp4/mp4_writer.h"
#include "host/outputs/modules.h"

extern "C" drops::host::VideoEncoder* drops_make_mp4_writer(std::uint32_t timer_clock_hz,
                                                            drops::host::Mp4Settings settings) {
  return new drops::host::Mp4Writer(timer_clock_hz, 0, settings.lossless, settings.filtered_sound,
                                    settings.native_size);
}
