// SPDX-License-Identifier: MIT
#include "host/run/recording.h"

#include <algorithm>

namespace drops::host {

Recording::Recording(std::uint32_t timer_clock_hz, machine::Cycles start,
                     std::optional<machine::Cycles> end_at, bool filtered_sound)
    : timer_clock_hz_(timer_clock_hz),
      filtered_sound_(filtered_sound),
      start_(start),
      end_at_(end_at) {
  if (end_at_) end_ = local(*end_at_);
}

bool Recording::open_video(VideoFormat format, const std::string& path, std::string& error,
                           VideoQuality quality, std::optional<VideoSize> size) {
  VideoRecording& video =
      videos_.emplace_back(format, timer_clock_hz_, quality, filtered_sound_, size);
  if (!video.open(path, error)) {
    videos_.pop_back();
    return false;
  }
  video.set_end(end_);
  return true;
}

bool Recording::open_sound(const std::string& path, std::string& error) {
  sound_.emplace(timer_clock_hz_, filtered_sound_);
  return sound_->open(path, error);
}

machine::Cycles Recording::local(machine::Cycles session_time) const {
  return session_time - std::min(session_time, start_);
}

machine::Cycles Recording::sound_end(machine::Cycles local_time) const {
  return std::min(end_, local_time);
}

void Recording::add(machine::BeeperChange change) {
  change.time = local(change.time);
  if (sound_) sound_->add(change);
  for (VideoRecording& video : videos_) video.add_beeper(change);
}

void Recording::on_refresh(const session::Moment& moment) {
  if (moment.held_back) return;
  const machine::Cycles now = local(moment.session);
  if (sound_) sound_->catch_up(sound_end(now));
  for (VideoRecording& video : videos_) video.catch_up(now);
}

bool Recording::wants_frame(const session::Moment& moment) {
  if (moment.held_back) return false;
  return std::ranges::any_of(
      videos_, [&](const VideoRecording& video) { return video.wants(local(moment.session)); });
}

void Recording::on_frame(const machine::Frame& frame, const session::Moment& moment) {
  if (moment.held_back) return;
  for (VideoRecording& video : videos_) {
    if (video.wants(local(moment.session))) video.add_refresh(frame, local(moment.session));
  }
}

void Recording::on_seek_landed(session::SeekLanding how, const session::Moment& moment,
                               const machine::BeeperChange& beeper) {
  if (how == session::SeekLanding::kRunEnded) return;
  add(beeper);
  if (end_at_) {
    // The end is virtual time: where it falls in the session from here on.
    const std::int64_t offset =
        static_cast<std::int64_t>(moment.session) - static_cast<std::int64_t>(moment.now);
    const std::int64_t end = static_cast<std::int64_t>(*end_at_) + offset;
    end_ = local(end < 0 ? 0 : static_cast<machine::Cycles>(end));
    for (VideoRecording& video : videos_) video.set_end(end_);
  }
}

void Recording::complete(const machine::Frame& screen, machine::Cycles shown_time) {
  for (VideoRecording& video : videos_) video.complete(screen, local(shown_time));
}

bool Recording::finish(const machine::Frame& screen, machine::Cycles shown_time,
                       std::vector<std::string>& errors) {
  const machine::Cycles now = local(shown_time);
  const std::size_t before = errors.size();
  std::string failure;
  if (sound_ && !sound_->finish(sound_end(now), failure)) errors.push_back(failure);
  for (VideoRecording& video : videos_) {
    if (!video.finish(screen, now, failure)) errors.push_back(failure);
  }
  sound_.reset();
  videos_.clear();
  return errors.size() == before;
}

}  // namespace drops::host
