// SPDX-License-Identifier: MIT
// What every front end does for a run: the output files (trace, screenshots, audio, video),
// the console on the host's standard input and output, the end signals, --record-keys, and
// the loop over the session that the headless and window front ends each write their own
// way (take the input, advance to the paced target, present). The outputs are a recorder
// attached to the session.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/outputs/screenshots.h"
#include "host/outputs/trace_writer.h"
#include "host/run/end_signals.h"
#include "host/run/progress.h"
#include "host/run/recording.h"
#include "host/terminal/console_stream.h"
#include "session/session.h"

namespace drops::host {

// Microseconds of the steady clock, the wall time the session's pacing takes.
std::int64_t wall_clock_us();

// drops-YYYYmmdd-HHMMSS in the current folder: the start of the names the hotkeys save to
// (screenshots, recordings, key files; take_new_files makes them).
std::string dated_stem();

class RunHost : public session::Recorder {
 public:
  // `default_speed`: the pace when --speed is not given.
  RunHost(const Options& options, double default_speed);

  // The emulated machine this front end runs (the command line's, unless the front end
  // knows better what the console is).
  virtual machine::MachineConfig machine_config() const { return options_.machine; }
  // The session for the run: the machine, the keys (the script, or live ones when
  // live_keys()), --start-at, --duration and the speed.
  session::SessionConfig session_config() const;
  // Takes the end signals and starts the output files. False with `error` when one cannot
  // be made.
  bool open_outputs(std::string& error);
  // Attaches to the session (the outputs, redirected standard input) and runs the front
  // end's loop until the run ends.
  void run(session::Session& session);
  // After the run: the last samples, the screenshots still to take (the screen as the run
  // left it), every file put in place. False with `error` saying which outputs failed.
  virtual bool finish(session::Session& session, std::string& error);
  // The same for a run that ended on `machine` at `shown_time` of session time (and of a
  // seek's target, were it still to come), with `live_keys` typed.
  bool finish_outputs(machine::Machine& machine, machine::Cycles shown_time,
                      machine::Cycles seek_target,
                      const std::vector<session::ScheduledKey>& live_keys, std::string& error);

  // session::Recorder
  void on_refresh(const session::Moment& moment) override;
  bool wants_frame(const session::Moment& moment) override;
  void on_frame(const machine::Frame& frame, const session::Moment& moment) override;
  bool wants_trace() const override { return trace_.has_value(); }
  void on_trace(const machine::TraceEvent& event) override;
  void on_run_event(machine::RunEvent event, const session::Moment& moment) override;
  void on_console_output(std::span<const std::uint8_t> bytes) override;
  void on_stdout(std::span<const std::uint8_t> bytes) override;
  void on_seek_landed(session::SeekLanding how, const session::Moment& moment,
                      const machine::BeeperChange& beeper) override;

 protected:
  const Options& options() const { return options_; }
  // Whether keys come from a person (the window, a terminal) rather than a script.
  virtual bool live_keys() const { return false; }
  // The front end's loop over the session, until the run ends.
  virtual void loop(session::Session& session) = 0;
  // The end signals and --duration: asks the session to end once. Call in every loop.
  void end_if_signalled(session::Session& session);
  // A progress line on standard error while the run writes files (or, `always`, whether
  // it does or not), when standard error is a terminal.
  void show_progress_on_terminal(bool always = false);
  // The line says where the player stands (a run a person controls from the terminal).
  void show_player_status(const session::Session& session);
  // The session's key file so far, as --record-keys writes one at the end, with an end@ at
  // this moment (so that its replay ends here), into a new dated file in the current
  // folder. Returns what the front end says of it: where it went, or why it did not.
  std::string save_keys_so_far(const session::Session& session);
  // A message on the player's status line for a few seconds.
  void say_on_status(std::string message);

 private:
  void write_keys(const std::vector<session::ScheduledKey>& live_keys, machine::Cycles end,
                  const machine::MachineConfig& machine, std::vector<std::string>& errors);
  // The text of a key file: the keys that reached the keyboard by `end`, the host's end.
  std::string key_file_text(const std::vector<session::ScheduledKey>& live_keys,
                            machine::Cycles end, std::optional<machine::Cycles> ended_at,
                            const machine::MachineConfig& machine) const;

  const Options& options_;
  double default_speed_;
  EndSignals signals_;
  ScreenshotSchedule screenshots_;
  std::optional<TraceWriter> trace_;
  Recording recording_;  // --record-video and --record-audio
  std::optional<ProgressLine> progress_;
  ConsoleStream console_;       // the console screen's text on a terminal
  ConsoleStream redirected_;    // the program's standard output when redirected
  bool stdout_is_output_;       // an output is "-": the console's text is not written there
  int segments_ = 1;            // the stretches the session has shown (each seek starts one)
  bool player_status_ = false;  // the loop keeps the progress line (show_player_status)
  bool ended_before_target_ = false;
  std::optional<machine::Cycles> end_requested_at_;  // when the host ended the session  // a seek
                                                     // had not reached its target at the end
  std::vector<std::string> errors_;
  std::string said_;  // on the status line until said_until_
  // The keys typed so far and when their number last changed (the status line's "of N").
  static constexpr std::chrono::seconds kFutureAfterKeys{1};
  std::size_t keys_seen_ = 0;
  std::chrono::steady_clock::time_point keys_changed_at_{};
  std::chrono::steady_clock::time_point said_until_{};
};

}  // namespace drops::host
