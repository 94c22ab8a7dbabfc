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
  bool tracing() const override { return trace_.has_value() || progress_.has_value(); }
  void on_trace(const platform::TraceEvent& event) override;

 protected:
  const Options& options() const { return options_; }
  // A progress line on standard error while the run writes files, when it is a terminal.
  void show_progress_on_terminal();
  // Recordings end at --duration, though the run's end sequence goes on a little.
  platform::Cycles recording_end(platform::Cycles now) const;

 private:
  const Options& options_;
  Pacer pacer_;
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
