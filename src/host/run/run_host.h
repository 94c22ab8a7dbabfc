// What every front end does for a run: the output files (trace, screenshots, audio, video),
// --duration, pacing, the end signals, and the console on the host's standard input and
// output. The headless and window front ends build on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/outputs/audio_recording.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/trace_writer.h"
#include "host/outputs/video_recording.h"
#include "host/run/end_signals.h"
#include "host/run/pacer.h"
#include "host/run/player_controls.h"
#include "host/run/progress.h"
#include "host/terminal/console_stream.h"
#include "platform/host_interface.h"
#include "platform/machine.h"

namespace drops::host {

class RunHost : public platform::HostInterface {
 public:
  // `default_speed`: the pace when --speed is not given.
  RunHost(const Options& options, double default_speed);

  // The emulated machine this front end runs (the command line's, unless the front end
  // knows better what the console is).
  virtual platform::MachineConfig machine_config() const { return options_.machine; }
  // Takes the end signals and starts the output files. False with `error` when one cannot
  // be made.
  bool open_outputs(std::string& error);
  // Just before the program runs: the keyboard's source and the deadlines.
  virtual void start(platform::Machine& machine);
  // After the run: the last samples, the screenshots still to take (the screen as the run
  // left it), every file put in place. False with `error` saying which outputs failed.
  virtual bool finish(platform::Machine& machine, std::string& error);

  void on_refresh(platform::Machine& machine) override;
  bool wants_frame(platform::Cycles now) override;
  void on_frame(const platform::Frame& frame, platform::Cycles now) override;
  void on_deadline(platform::Machine& machine) override;
  void on_beeper(const platform::BeeperChange& change) override;
  void on_console_output(std::span<const std::uint8_t> bytes) override;
  bool read_stdin_byte(std::uint8_t& byte) override;
  void write_stdout(std::span<const std::uint8_t> bytes) override;
  bool tracing() const override {
    return trace_.has_value() || progress_.has_value() || watches_run_;
  }
  void on_trace(const platform::TraceEvent& event) override;

 protected:
  const Options& options() const { return options_; }
  PlayerControls& player() { return player_; }
  const PlayerControls& player() const { return player_; }
  // The pace after a change of speed, a pause or a seek: from now on, at player().speed().
  void restart_pacing() { pacer_.restart(player_.speed()); }
  // While a seek runs to its target nothing is shown, heard, traced or recorded.
  bool holding_back() const { return machine_ && player_.holding_back(machine_->now()); }
  // The first refresh after a seek: the beeper as it stands then, in session time.
  virtual void on_seek_done(const platform::BeeperChange& /*beeper*/) {}
  // The controls need the run's events (cycles, landings) even when nothing is traced.
  void watch_run() { watches_run_ = true; }
  // A progress line on standard error while the run writes files, when it is a terminal.
  void show_progress_on_terminal();
  // Recordings end at --duration, though the run's end sequence goes on a little.
  platform::Cycles recording_end(platform::Cycles now) const;

 private:
  void finish_seek(platform::Machine& machine);
  void write_keys(std::vector<std::string>& errors);

  const Options& options_;
  Pacer pacer_;
  PlayerControls player_;
  platform::Machine* machine_ = nullptr;   // the machine of the current segment
  std::vector<std::uint8_t> stdin_bytes_;  // redirected input read so far, for replays
  std::size_t stdin_replayed_ = 0;
  bool watches_run_ = false;
  EndSignals signals_;
  bool end_asked_ = false;
  platform::Cycles next_refresh_ = 0;  // due time of the refresh after the current one
  ScreenshotSchedule screenshots_;
  std::optional<TraceWriter> trace_;
  std::optional<AudioRecording> audio_;
  std::optional<VideoRecording> video_;
  std::optional<ProgressLine> progress_;
  ConsoleStream console_;     // the console screen's text on a terminal
  ConsoleStream redirected_;  // the program's standard output when redirected
  bool stdout_is_output_;     // an output is "-": the console's text is not written there
  std::vector<std::string> errors_;
};

}  // namespace drops::host
