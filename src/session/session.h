// SPDX-License-Identifier: MIT
// The one door into a run: every front end (the window, the terminal, the page through the
// C API) is a loop over a Session: take the input, advance the session to the paced
// target, present the frame, play the samples. The session owns the machine and the
// program's stack (left at a display refresh and entered again), and the player: pause,
// one refresh forward, the speed steps, fast-forward, and seeks.
//
// A run is a pure function of its keys, so a seek is a replay: a backward one ends the
// run and replays the same keys on a new machine, unseen, up to the target; a forward one
// runs on unseen. While a seek runs nothing is shown, heard, traced or recorded. Every
// seek is bounded by the run's end: one that has nothing left to reach (the run ended, or
// the program waits for a key only a person can give) lands there and says so.
//
// Outputs attach as Recorders and are given what the run shows as it happens, in session
// time: virtual time moved by every seek so far, so that it only ever goes on.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/host_interface.h"
#include "machine/machine.h"
#include "session/beeper_renderer.h"
#include "session/player.h"
#include "session/program_stack.h"
#include "session/rewind_pictures.h"
#include "session/run_future.h"
#include "session/scheduled_key.h"
#include "session/speaker_filter.h"

namespace drops::session {

struct SessionConfig {
  machine::MachineConfig machine;
  // Keys pressed at their virtual times on every machine of the session (--keys).
  std::vector<ScheduledKey> script;
  // No live key comes: only the script's, and a wait for another ends the run.
  bool keys_closed = false;
  // The first seek, from the start (--start-at).
  machine::Cycles start_at = 0;
  // The session asks the run to end at this virtual time (--duration).
  std::optional<machine::Cycles> end_at;
  double speed = 1;  // virtual seconds per wall second; kUnthrottled
  // What take_sound gives: the exact square wave, or as a small speaker sounded it.
  Speaker speaker = Speaker::kExact;
};

// Where the run stands, for recorders and front ends.
struct Moment {
  machine::Cycles now = 0;           // the run's virtual time
  machine::Cycles session = 0;       // session time
  machine::Cycles next_refresh = 0;  // virtual time of the next display refresh
  bool held_back = false;            // a seek runs: nothing is shown, heard or recorded
};

// How a seek ended.
enum class SeekLanding {
  kTarget,       // at the refresh at or after its time, or after its cycle or landing
  kAwaitingKey,  // the program waits for a key only a person can give: nothing more comes
  kRunEnded,     // the run ended before it reached the target
};

// An output attached to the session. Times are session time unless a Moment says
// otherwise; nothing is given while a seek runs but what a Moment marks held back.
class Recorder {
 public:
  virtual ~Recorder() = default;

  // At every display refresh, held back or not.
  virtual void on_refresh(const Moment& /*moment*/) {}
  // Whether this refresh's frame should be composed and given to on_frame.
  virtual bool wants_frame(const Moment& /*moment*/) { return false; }
  virtual void on_frame(const machine::Frame& /*frame*/, const Moment& /*moment*/) {}
  // A change of the beeper, its time in session time.
  virtual void on_beeper(const machine::BeeperChange& /*change*/) {}
  // Whether this recorder takes the trace (the run traces only when one does).
  virtual bool wants_trace() const { return false; }
  // The run's trace events (virtual time); while a seek runs only the run's end.
  virtual void on_trace(const machine::TraceEvent& /*event*/) {}
  virtual void on_run_event(machine::RunEvent /*event*/, const Moment& /*moment*/) {}
  // The emulated console's bytes (Shift-JIS), and the program's redirected standard
  // output. What a seek passes is given when it lands.
  virtual void on_console_output(std::span<const std::uint8_t> /*bytes*/) {}
  virtual void on_stdout(std::span<const std::uint8_t> /*bytes*/) {}
  // A seek landed at `moment`; `beeper` is the beeper as it stands then, in session time.
  virtual void on_seek_landed(SeekLanding /*how*/, const Moment& /*moment*/,
                              const machine::BeeperChange& /*beeper*/) {}
};

class Session final : private machine::HostInterface {
 public:
  // An exit code for a fault of the run itself (a bug), not the program's own.
  static constexpr int kExitRunFault = 1;
  // A seek gives the front end back control after this much virtual time at most.
  static constexpr machine::Cycles kSeekSlice = 60 * machine::kCyclesPerSecond;
  // A 10-second step back or on.
  static constexpr machine::Cycles kSeekStep = 10 * machine::kCyclesPerSecond;
  // "Back to this cycle's start" within this long of it goes to the cycle before.
  static constexpr machine::Cycles kCycleBackGrace = machine::kCyclesPerSecond / 2;

  explicit Session(SessionConfig config);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- Attached outputs, in the order they are given things.
  void add_recorder(Recorder* recorder);
  void remove_recorder(Recorder* recorder);
  // Redirected standard input, when the program reads it: one byte, or false at its end.
  // The bytes read are kept for replays.
  void set_stdin_reader(std::function<bool(std::uint8_t&)> reader) {
    stdin_reader_ = std::move(reader);
  }
  // A flag (set by a signal handler) that asks the run to end at the next refresh once it
  // is set, however far the current advance was to go.
  void watch_end_flag(const volatile std::sig_atomic_t* flag) { end_flag_ = flag; }

  // --- The loop's step. Runs the program to the first refresh at or after virtual time
  // `target`, as the player allows: nothing while paused but one refresh for a step; a
  // running seek first (a slice of it at most). Returns whether the run goes on.
  bool advance_to(machine::Cycles target);
  // The target for wall time `wall_us` (microseconds of a monotonic clock) at the pace
  // the player sets: its speed, fast-forward, at most real time while the program waits
  // for a person's key; kNever while a seek runs or the pace is unthrottled.
  machine::Cycles paced_target(std::int64_t wall_us);
  // The wall time at which the refresh after the current stop is due at the pace (a front
  // end sleeps until then, or until input comes); `wall_us` when it is due already, a seek
  // runs or the pace is unthrottled; nothing while paused or once the run has ended.
  std::optional<std::int64_t> wall_time_of_next_refresh(std::int64_t wall_us) const;

  // The web build's halves of advance_to: plan() says whether the program's stack has to
  // run (the page resumes it) and core_stopped() takes over once it has stopped.
  enum class Plan { kDone, kRunCore };
  Plan plan(machine::Cycles target);
  void core_stopped();
  ProgramStack& stack();

  // --- Where the run stands.
  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }
  // What went wrong in the run itself (a fault of ours, such as memory running out), when
  // it ended that way.
  const std::optional<std::string>& fault() const { return fault_; }
  machine::Machine& machine();
  const machine::Machine& machine() const;
  machine::Cycles now() const;
  Moment moment() const;
  // Where the run stands for the one who watches it: a running seek's target, else now.
  machine::Cycles position() const { return seeking() ? target_ : now(); }
  // The animation cycles begun by the current position (0 before the first).
  int cycle_number() const;
  // Whether the program waits for a key that only a person can give.
  bool awaiting_person() const;

  // The picture of the last stop that composed one, its refresh number, and how many
  // different pictures the stops have shown (a front end redraws when that changes).
  // The picture is composed when first asked for at a stop (the machine stands still
  // there), so a caller that never looks pays nothing.
  const machine::Frame& frame() const;
  std::uint64_t frame_number() const { return frame_number_; }
  std::uint64_t picture_changes() const;

  // The sound as the player plays it: the beeper's samples at 48 kHz up to the current
  // session time, resampled for the speed (silent while fast-forward is held, while
  // unthrottled and while a seek runs). Valid until the next call.
  const std::vector<std::int16_t>& take_sound();
  // The sound of the next refresh after that, as it will be unless the beeper changes
  // first (nothing where take_sound is silent); takes nothing. Valid until the next call.
  const std::vector<std::int16_t>& sound_ahead();
  void set_speaker(Speaker speaker) { config_.speaker = speaker; }
  Speaker speaker() const { return config_.speaker; }
  // The beeper as it stands, in session time (for a recording started now).
  machine::BeeperChange beeper_now() const;

  // --- Keys.
  // A key pressed now. Ignored while a seek runs (it would land in a past being replayed)
  // and when no live key comes. Kept for replays and --record-keys.
  bool press_key(const machine::KeyStroke& stroke);
  // A key at virtual time `at`, on this machine and on every replay (before the first
  // advance, for keys_closed).
  void schedule_key(machine::Cycles at, const machine::KeyStroke& stroke);
  // GRPH and CTRL held now.
  void set_held(bool grph, bool ctrl);
  // Every live key that reached the keyboard, by time.
  const std::vector<ScheduledKey>& live_keys() const { return live_keys_; }

  // --- The timeline: the whole run as it will be if no key comes from now on (its keys so
  // far, run unseen from the start in a fiftieth of a second or so), worked out when
  // first asked for after a key or a seek that forgot keys. Not to be asked for from
  // inside a recorder's call.
  const RunFuture& future() const;
  // Whether future() is worked out already (asking costs nothing then).
  bool future_known() const { return future_.has_value(); }

  // --- Ending.
  // Asks the program to end as Esc ends it, at once; the next advance runs the way out.
  void request_end();
  // The session asks the run to end at virtual time `at`, as end_at does (a recording's
  // end@SECONDS, given after the start).
  void set_end_at(machine::Cycles at);
  bool end_requested() const { return end_requested_; }
  // The virtual time at which the host first asked the run to end (a closed window, a
  // signal, the end of --duration), if it did.
  std::optional<machine::Cycles> end_requested_at() const { return end_requested_at_; }

  // --- The player.
  bool paused() const { return paused_; }
  void set_paused(bool paused);
  // The front end's window or tab lost the focus, or has it again. With
  // pause_on_focus_loss the run pauses while the focus is away and goes on when it comes
  // back, unless a person paused or went on meanwhile (which is theirs to keep). True
  // when the call paused or went on.
  bool set_focused(bool focused);
  void set_pause_on_focus_loss(bool on) { pause_on_focus_loss_ = on; }
  // One refresh forward, staying paused (pauses when running).
  void step();
  // The chosen speed, and the pace now (fast-forward while held).
  double speed() const { return speed_; }
  double pace() const;
  void set_speed(double speed);
  void faster() { set_speed(faster_speed(speed_)); }
  void slower() { set_speed(slower_speed(speed_)); }
  bool fast_forward() const { return fast_forward_; }
  void set_fast_forward(bool held);

  // Seeks. While one runs, position() is its target.
  void seek_to(machine::Cycles target);
  void seek_by(std::int64_t cycles);
  void restart() { seek_to(0); }
  // Back to the start of this cycle (of the one before within kCycleBackGrace of it).
  void previous_cycle();
  void next_cycle();
  void next_landing();
  // A seek to display refresh `refresh` (1 is the first), as seek_to lands at a time; the
  // keys from virtual time `forget_from` on are forgotten when it goes back.
  void seek_to_refresh(std::uint64_t refresh, machine::Cycles forget_from);
  // One refresh back, staying paused (pauses when running): the picture of the refresh
  // before, as a straight run shows it.
  void step_back();
  bool seeking() const { return !resumed_; }
  // The running seek's target, or the last one's once it has landed.
  machine::Cycles seek_target() const { return seeking() ? target_ : asked_target_; }
  // The last seek's landing, taken once (the front end says where it landed).
  std::optional<SeekLanding> take_landing();

  // Rewind, while its key is held: the picture goes back in virtual time, at 1x for the
  // first second held and twice as fast each second after, up to kFastestRewind; silent,
  // and each picture the one a straight run shows at its refresh. Nothing runs on from it
  // meanwhile (seeking() holds, and position() is the picture's time). Let go, the run
  // goes on from the picture shown, as a seek to its refresh, which forgets the keys
  // after it. The run is replayed unseen a stretch at a time, and the pictures of each
  // stretch are kept (RewindPictures) to be shown backwards.
  static constexpr int kFastestRewind = 16;
  static constexpr std::int64_t kRewindPictureUs = 16'667;  // wall time from picture to picture
  void set_rewinding(bool held);
  bool rewinding() const { return rewinding_; }
  // Virtual seconds gone back per wall second, now.
  double rewind_rate() const;

  // The session time at virtual time `now` (during a seek, where the session stands).
  machine::Cycles session_time(machine::Cycles now) const;
  machine::Cycles shown_time() const;

 private:
  // The sound's renderer and resampler set for the pace.
  void sound_speed_changed();
  // The sound up to `until` into `out`, as the player hears it at the pace.
  void render_sound(BeeperRenderer& renderer, SpeakerFilter& filter, SpeedResampler& slower,
                    machine::Cycles until, std::vector<std::int16_t>& out);
  struct Run;
  enum class Seek { kTime, kCycle, kLanding, kRefresh, kRewind };

  void build_run();
  void seek(machine::Cycles target, Seek kind);
  void land(SeekLanding how);
  void forget_after(machine::Cycles time);
  bool stops_here(machine::Cycles now) const;
  void go_back_by_wall_time(std::int64_t wall_us);
  Plan plan_rewind(machine::Cycles target);
  void show_rewound_picture();

  // HostInterface: what the machine tells the session.
  void on_refresh(machine::Machine& machine) override;
  bool wants_frame(machine::Cycles now) override;
  void on_frame(const machine::Frame& frame, machine::Cycles now) override;
  void after_refresh(machine::Machine& machine) override;
  void on_deadline(machine::Machine& machine) override;
  void on_beeper(const machine::BeeperChange& change) override;
  void on_console_output(std::span<const std::uint8_t> bytes) override;
  bool read_stdin_byte(std::uint8_t& byte) override;
  void write_stdout(std::span<const std::uint8_t> bytes) override;
  bool tracing() const override { return traced_; }
  void on_trace(const machine::TraceEvent& event) override;
  void on_run_event(machine::RunEvent event, machine::Cycles now) override;
  void update_tracing();

  SessionConfig config_;
  std::unique_ptr<Run> run_;
  std::vector<Recorder*> recorders_;
  bool traced_ = false;
  const volatile std::sig_atomic_t* end_flag_ = nullptr;

  // The run.
  bool ended_ = false;
  int exit_code_ = kExitRunFault;
  std::optional<std::string> fault_;
  bool end_requested_ = false;
  std::optional<machine::Cycles> end_requested_at_;
  bool discarding_ = false;  // the run is ended to make way for a replay
  bool rebuild_ = false;     // a backward seek waits for a new machine
  machine::Cycles stop_at_ = 0;
  machine::Cycles slice_end_ = machine::kNever;
  bool stopping_ = false;      // this refresh leaves the program's stack
  bool returned_ = false;      // a landing or a seek's slice: plan() gives control back once
  std::vector<bool> wanting_;  // which recorders want this refresh's frame

  // What the front end takes: the picture shown is the display's own frame while
  // `shown_is_display_frame_`, and shown_ is brought up to it (only the rows changed since)
  // before the display composes another for a recorder or the machine goes.
  mutable machine::Frame shown_;
  mutable bool shown_is_display_frame_ = false;
  void keep_shown_picture() const;
  std::uint64_t frame_number_ = 0;
  std::uint64_t stops_ = 0;               // stops the run has made
  mutable std::uint64_t shown_stop_ = 0;  // the stop shown_ was composed at
  mutable std::uint64_t picture_changes_ = 0;
  BeeperRenderer sound_renderer_;
  SpeakerFilter speaker_filter_;
  SpeedResampler slower_;  // below speed 1 (see sound_speed_changed)
  std::vector<std::int16_t> rendered_;
  std::vector<std::int16_t> ahead_;
  std::vector<std::int16_t> sound_;
  machine::BeeperChange beeper_{};  // the beeper as it stands, virtual time

  // Keys and input, kept for replays.
  std::vector<ScheduledKey> live_keys_;
  std::function<bool(std::uint8_t&)> stdin_reader_;
  std::vector<std::uint8_t> stdin_bytes_;
  std::size_t stdin_replayed_ = 0;
  std::vector<std::uint8_t> held_console_;  // console bytes a seek passed
  std::vector<std::uint8_t> held_stdout_;

  // The player.
  Pacer pacer_;
  bool paused_ = false;
  bool pause_on_focus_loss_ = false;
  bool paused_for_focus_ = false;  // the pause is set_focused(false)'s
  bool step_ = false;
  double speed_;
  bool fast_forward_ = false;
  machine::Cycles target_ = 0;
  machine::Cycles asked_target_ = 0;
  bool resumed_ = true;
  Seek seek_kind_ = Seek::kTime;
  machine::Cycles session_at_ask_ = 0;
  std::int64_t session_offset_ = 0;
  std::optional<SeekLanding> landing_;
  std::vector<machine::Cycles> cycle_starts_;  // by time, as the run met them
  std::uint64_t seek_refresh_ = 0;             // the refresh a kRefresh seek lands at
  mutable std::optional<RunFuture> future_;    // nothing until asked for, and after a key

  // The rewind.
  bool rewinding_ = false;
  RewindPictures rewound_;
  double rewind_position_ = 0;              // virtual time gone back to, in cycles
  std::int64_t rewind_held_since_us_ = -1;  // wall time (-1 until the first paced_target)
  std::int64_t rewind_wall_us_ = 0;         // the wall time rewind_position_ is of
  bool rewind_keeping_ = false;             // a replay keeps the pictures of a stretch
  std::uint64_t keep_first_ = 0;            // the stretch's first and last refresh
  std::uint64_t keep_last_ = 0;
  std::uint64_t keep_every_ = 1;  // refreshes from one kept picture to the next
  bool keep_this_refresh_ = false;
  std::uint64_t rewound_refresh_ = 0;  // the refresh of the picture shown, and its time
  machine::Cycles rewound_time_ = 0;
};

}  // namespace drops::session
