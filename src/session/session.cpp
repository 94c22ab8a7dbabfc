// SPDX-License-Identifier: MIT
#include "session/session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "program/animation/test_module.h"
#include "program/lifetime/program.h"

namespace drops::session {

using machine::Cycles;

// One run of the program: a machine and the program's stack on it.
struct Session::Run {
  Run(Session& session, const machine::MachineConfig& config)
      : machine(config, &session), stack([this, &session] { run_program(session); }) {
    machine.clock().set_stop([this] { stack.suspend(); });
  }

  void run_program(Session& session) {
    try {
      session.exit_code_ = lifetime::run_program(machine, animation::run_test_module);
    } catch (const machine::HostEndRequest&) {
      session.exit_code_ = 0;  // ended before the program had started its own way out
    } catch (const std::exception& fault) {
      session.exit_code_ = kExitRunFault;
      // Memory may be what ran out: a copy that cannot be made says so in a string short
      // enough to need none.
      try {
        session.fault_ = fault.what();
      } catch (const std::bad_alloc&) {
        session.fault_.emplace("std::bad_alloc");
      }
    } catch (...) {
      session.exit_code_ = kExitRunFault;
      session.fault_ = "unknown exception";
    }
  }

  machine::Machine machine;
  ProgramStack stack;
};

Session::Session(SessionConfig config)
    : config_(std::move(config)),
      sound_renderer_(config_.machine.timer_clock),
      speed_(config_.speed) {
  sound_speed_changed();
  build_run();
  if (config_.start_at > 0) {
    target_ = config_.start_at;
    resumed_ = false;
  }
}

Session::~Session() {
  // A run left in the middle ends as the host's end request ends it, so that the
  // program's stack unwinds before the machine goes. (In the web build the page has done
  // that itself: there the stack cannot be resumed from here.)
#ifndef __EMSCRIPTEN__
  if (run_ && run_->stack.started() && !run_->stack.finished()) {
    discarding_ = true;
    run_->machine.request_end();
    while (run_->stack.resume() == ProgramStack::Step::kSuspended) {
    }
  }
#endif
}

void Session::build_run() {
  if (run_) keep_shown_picture();
  run_.reset();
  run_ = std::make_unique<Run>(*this, config_.machine);
  machine::Machine& machine = run_->machine;
  stdin_replayed_ = 0;
  for (const ScheduledKey& key : config_.script) machine.keyboard().schedule(key.at, key.stroke);
  // A seek back has forgotten the keys after its target already.
  for (const ScheduledKey& key : live_keys_) machine.keyboard().schedule(key.at, key.stroke);
  if (config_.keys_closed) machine.keyboard().close_input();
  if (config_.end_at) machine.set_host_deadline(*config_.end_at);
  if (end_requested_) machine.request_end();
}

void Session::add_recorder(Recorder* recorder) {
  recorders_.push_back(recorder);
  update_tracing();
}

void Session::remove_recorder(Recorder* recorder) {
  std::erase(recorders_, recorder);
  update_tracing();
}

void Session::update_tracing() {
  traced_ = std::any_of(recorders_.begin(), recorders_.end(),
                        [](const Recorder* r) { return r->wants_trace(); });
}

// --- The loop's step --------------------------------------------------------------------

bool Session::advance_to(Cycles target) {
#ifdef __EMSCRIPTEN__
  (void)target;
  return !ended_;  // the page drives plan() and core_stopped() itself
#else
  while (plan(target) == Plan::kRunCore) {
    run_->stack.resume();
    core_stopped();
  }
  return !ended_;
#endif
}

Session::Plan Session::plan(Cycles target) {
  // A landing and the end of a seek's slice give the front end back control: it presents
  // what the seek reached, or takes its input before the next slice.
  if (ended_ || std::exchange(returned_, false)) return Plan::kDone;
  if (rebuild_) {
    if (run_->stack.started() && !run_->stack.finished()) {
      // The run makes way for the replay: it ends unseen, as the host's end request ends it.
      discarding_ = true;
      run_->machine.request_end();
      stop_at_ = machine::kNever;
      return Plan::kRunCore;
    }
    discarding_ = false;
    rebuild_ = false;
    build_run();
  }
  if (rewinding_) return plan_rewind(target);
  if (seeking()) {
    stop_at_ = machine::kNever;
    slice_end_ = run_->machine.now() + kSeekSlice;
    return Plan::kRunCore;
  }
  slice_end_ = machine::kNever;
  if (paused_) {
    if (!step_) return Plan::kDone;
    step_ = false;
    stop_at_ = run_->machine.now() + 1;
    return Plan::kRunCore;
  }
  if (run_->stack.started() && target <= run_->machine.now()) return Plan::kDone;
  stop_at_ = target;
  return Plan::kRunCore;
}

void Session::core_stopped() {
  if (!run_->stack.finished()) {
    if (seeking() && !discarding_ && run_->machine.now() >= slice_end_) returned_ = true;
    return;
  }
  if (discarding_) return;  // plan() builds the replay's machine next
  ended_ = true;
  rewinding_ = false;
  if (seeking()) land(SeekLanding::kRunEnded);
}

Cycles Session::paced_target(std::int64_t wall_us) {
  if (rewinding_) go_back_by_wall_time(wall_us);
  if (seeking() || ended_) {
    pacer_.restart();
    return machine::kNever;
  }
  double speed = pace();
  if (awaiting_person()) speed = std::min(speed, 1.0);
  return pacer_.target(wall_us, run_->machine.now(), speed);
}

std::optional<std::int64_t> Session::wall_time_of_next_refresh(std::int64_t wall_us) const {
  // A rewind goes back a picture at a time, at the pace of a display.
  if (rewinding_) return std::max(wall_us, rewind_wall_us_ + kRewindPictureUs);
  if (paused_ || ended_) return std::nullopt;
  const Cycles next = run_->machine.clock().due(machine::TimedEvent::kDisplayRefresh);
  return pacer_.wall_time_of(next, wall_us);
}

// --- Where the run stands -----------------------------------------------------------------

const machine::Frame& Session::frame() const {
  picture_changes();
  return shown_is_display_frame_ ? run_->machine.display().frame() : shown_;
}

void Session::keep_shown_picture() const {
  if (!std::exchange(shown_is_display_frame_, false)) return;
  machine::copy_changed_rows(run_->machine.display().frame(), shown_);
}

std::uint64_t Session::picture_changes() const {
  // Held back while a seek runs: the picture is the one shown before it.
  if (shown_stop_ == stops_ || seeking()) return picture_changes_;
  shown_stop_ = stops_;
  if (shown_is_display_frame_) {
    // The display's next frame after the one shown: the rows it marks are those that
    // differ, and it is the picture shown from now on.
    const machine::Frame& frame = run_->machine.display().compose_next();
    if (frame.changes.palette || frame.changes.rows.any()) ++picture_changes_;
    return picture_changes_;
  }
  // The display's next frame, composed only where it changed; only the rows it says
  // changed since the picture shown can differ from it.
  const machine::Frame& frame = run_->machine.display().compose_next();
  bool changed = picture_changes_ == 0 || (frame.palette_changed_since(shown_.changes.stamp) &&
                                           frame.palette != shown_.palette);
  const machine::FrameRows rows = frame.rows_changed_since(shown_.changes.stamp);
  if (!changed && frame.follows(shown_.changes.stamp) &&
      shown_.changes.stamp.number + 1 == frame.changes.stamp.number) {
    // The frame right after the one shown: the rows it marks are those that differ.
    changed = rows.any();
  } else if (!changed) {
    machine::for_each_row(rows, [&](int y) {
      changed = changed || std::memcmp(frame.row(y), shown_.row(y), machine::kScreenWidth) != 0;
    });
  }
  // From now on the display's frame is the picture shown; shown_ catches up only when it
  // must.
  shown_is_display_frame_ = true;
  if (changed) ++picture_changes_;
  return picture_changes_;
}

ProgramStack& Session::stack() {
  return run_->stack;
}
machine::Machine& Session::machine() {
  return run_->machine;
}
const machine::Machine& Session::machine() const {
  return run_->machine;
}
Cycles Session::now() const {
  return run_->machine.now();
}

Moment Session::moment() const {
  const Cycles now = run_->machine.now();
  return {.now = now,
          .session = session_time(now),
          .next_refresh = run_->machine.clock().due(machine::TimedEvent::kDisplayRefresh),
          .held_back = seeking()};
}

int Session::cycle_number() const {
  const Cycles at = position();
  return static_cast<int>(std::upper_bound(cycle_starts_.begin(), cycle_starts_.end(), at) -
                          cycle_starts_.begin());
}

bool Session::awaiting_person() const {
  return !config_.keys_closed && run_->machine.console().waiting_for_key();
}

Cycles Session::session_time(Cycles now) const {
  return static_cast<Cycles>(static_cast<std::int64_t>(now) + session_offset_);
}

Cycles Session::shown_time() const {
  return resumed_ ? session_time(run_->machine.now()) : session_at_ask_;
}

void Session::sound_speed_changed() {
  // Faster than 1: rendered at the speed, the tone that much higher with no harmonic above
  // half the sample rate (taking every nth sample would fold them back). Slower: rendered as
  // at 1 and each sample held for the time it lasts, so that a held tone costs no more
  // than at 1.
  const double speed = pace();
  sound_renderer_.set_speed(speed > 1 ? speed : 1);
  slower_ = SpeedResampler(speed < 1 ? speed : 1);
}

void Session::render_sound(BeeperRenderer& renderer, SpeakerFilter& filter, SpeedResampler& slower,
                           machine::Cycles until, std::vector<std::int16_t>& out) {
  std::vector<std::int16_t>& rendered = slower.speed() < 1 ? rendered_ : out;
  rendered_.clear();
  renderer.render_until(until, rendered);
  if (config_.speaker == Speaker::kFiltered) filter.filter(rendered);
  if (slower.speed() < 1) slower.convert(rendered_, out);
}

const std::vector<std::int16_t>& Session::take_sound() {
  sound_.clear();
  render_sound(sound_renderer_, speaker_filter_, slower_, shown_time(), sound_);
  if (seeking() || fast_forward_ || !std::isfinite(pace())) sound_.clear();
  return sound_;
}

const std::vector<std::int16_t>& Session::sound_ahead() {
  ahead_.clear();
  if (seeking() || fast_forward_ || !std::isfinite(pace())) return ahead_;
  // Copies: the samples made ahead are made again, with what comes, by take_sound.
  BeeperRenderer renderer = sound_renderer_;
  SpeakerFilter filter = speaker_filter_;
  SpeedResampler slower = slower_;
  render_sound(renderer, filter, slower, shown_time() + machine::Display::refresh_time(1), ahead_);
  return ahead_;
}

machine::BeeperChange Session::beeper_now() const {
  machine::BeeperChange beeper = beeper_;
  beeper.time = shown_time();
  return beeper;
}

// --- Keys and ending -------------------------------------------------------------------------

bool Session::press_key(const machine::KeyStroke& stroke) {
  if (config_.keys_closed || seeking() || ended_) return false;
  run_->machine.keyboard().press(stroke);
  live_keys_.push_back({run_->machine.now(), stroke});
  future_.reset();
  return true;
}

void Session::schedule_key(Cycles at, const machine::KeyStroke& stroke) {
  config_.script.push_back({at, stroke});
  run_->machine.keyboard().schedule(at, stroke);
  future_.reset();
}

void Session::set_held(bool grph, bool ctrl) {
  // A replay has only the keys' own GRPH and CTRL.
  if (config_.keys_closed || seeking()) return;
  run_->machine.keyboard().set_held_modifiers(grph, ctrl);
}

void Session::request_end() {
  if (rewinding_) {
    // The way out runs from where the rewind's replay stands (the run there is exact).
    rewinding_ = false;
    rewind_keeping_ = false;
    keep_this_refresh_ = false;
    rewound_.clear();
    land(SeekLanding::kTarget);
  }
  if (!end_requested_at_) end_requested_at_ = run_->machine.now();
  future_.reset();
  end_requested_ = true;
  run_->machine.request_end();
  paused_ = false;  // the way out runs
}

// --- The player ---------------------------------------------------------------------------

double Session::pace() const {
  return fast_forward_ ? std::max(kFastForwardSpeed, speed_) : speed_;
}

void Session::set_paused(bool paused) {
  paused_for_focus_ = false;
  if (paused == paused_) return;
  paused_ = paused;
  step_ = false;
  pacer_.restart();
}

bool Session::set_focused(bool focused) {
  if (!focused && pause_on_focus_loss_ && !paused_) {
    set_paused(true);
    paused_for_focus_ = true;
    return true;
  }
  if (focused && paused_for_focus_) {
    set_paused(false);
    return true;
  }
  return false;
}

void Session::step() {
  if (!paused_) {
    set_paused(true);
    return;
  }
  step_ = true;
}

void Session::set_speed(double speed) {
  if (!(speed > 0)) return;
  speed_ = speed;
  sound_speed_changed();
  pacer_.restart();
}

void Session::set_fast_forward(bool held) {
  if (held == fast_forward_) return;
  fast_forward_ = held;
  sound_speed_changed();
  pacer_.restart();
}

void Session::seek(Cycles target, Seek kind) {
  if (ended_) return;
  // A seek asked for while rewinding goes from where the rewind's replay stands.
  rewinding_ = false;
  rewind_keeping_ = false;
  keep_this_refresh_ = false;
  rewound_.clear();
  const Cycles now = run_->machine.now();
  // A seek asked for while another runs goes on from the same point of the session.
  if (resumed_) session_at_ask_ = session_time(now);
  seek_kind_ = kind;
  target_ = target;
  resumed_ = false;
  landing_.reset();
  if (target <= now && kind == Seek::kTime) {
    // The keys after the target belong to a future that is given up.
    rebuild_ = true;
    forget_after(target);
  }
  pacer_.restart();
}

void Session::seek_to(Cycles target) {
  seek(target, Seek::kTime);
}

void Session::seek_to_refresh(std::uint64_t refresh, Cycles forget_from) {
  if (ended_) return;
  refresh = std::max<std::uint64_t>(refresh, 1);
  const bool back = refresh <= run_->machine.display().refresh_count();
  seek(machine::Display::refresh_time(refresh), Seek::kRefresh);
  seek_refresh_ = refresh;
  if (back) {
    rebuild_ = true;
    forget_after(forget_from);
  }
}

void Session::step_back() {
  if (!paused_) {
    set_paused(true);
    return;
  }
  if (seeking() || frame_number_ <= 1) return;
  seek_to_refresh(frame_number_ - 1, machine::Display::refresh_time(frame_number_ - 1));
}

// --- Rewind ---------------------------------------------------------------------------------

namespace {

// The last display refresh at or before virtual time `time` (0 before the first).
std::uint64_t refresh_at_or_before(Cycles time) {
  std::uint64_t refresh = time * machine::kRefreshHundredthsHz / (machine::kCyclesPerSecond * 100);
  while (machine::Display::refresh_time(refresh + 1) <= time) ++refresh;
  while (refresh > 0 && machine::Display::refresh_time(refresh) > time) --refresh;
  return refresh;
}

// Refreshes a second, near enough, for the length of a stretch kept.
constexpr std::uint64_t kRefreshesPerSecond = 56;

}  // namespace

void Session::set_rewinding(bool held) {
  if (held == rewinding_) return;
  if (held) {
    if (ended_ || end_requested_ || seeking() || frame_number_ == 0) return;
    const Cycles now = run_->machine.now();
    session_at_ask_ = session_time(now);
    resumed_ = false;
    seek_kind_ = Seek::kRewind;
    landing_.reset();
    rewinding_ = true;
    target_ = now;
    rewind_position_ = static_cast<double>(now);
    rewind_held_since_us_ = -1;
    rewound_.clear();
    rewound_refresh_ = frame_number_;
    rewound_time_ = now;
    step_ = false;
    pacer_.restart();
    return;
  }
  // Let go: on from the picture shown, as a straight run goes on from it.
  const std::uint64_t refresh = rewound_refresh_;
  const Cycles time = rewound_time_;
  if (!rewind_keeping_ && refresh == run_->machine.display().refresh_count()) {
    // The run stands at that picture's refresh already (the rewind had not moved, or it
    // shows the last picture of the stretch a replay stopped at).
    rewinding_ = false;
    rewound_.clear();
    forget_after(time);
    land(SeekLanding::kTarget);
    return;
  }
  seek_to_refresh(refresh, time);  // ends the rewind
}

double Session::rewind_rate() const {
  if (!rewinding_ || rewind_held_since_us_ < 0) return 1;
  const std::int64_t seconds_held = (rewind_wall_us_ - rewind_held_since_us_) / 1'000'000;
  return static_cast<double>(std::min<std::int64_t>(
      kFastestRewind, std::int64_t{1} << std::min<std::int64_t>(seconds_held, 8)));
}

void Session::go_back_by_wall_time(std::int64_t wall_us) {
  if (rewind_held_since_us_ < 0) {
    rewind_held_since_us_ = wall_us;
    rewind_wall_us_ = wall_us;
    return;
  }
  // A stall of the host (a replay, a busy machine) goes back no further than a short while.
  const std::int64_t elapsed_us = std::clamp<std::int64_t>(wall_us - rewind_wall_us_, 0, 100'000);
  rewind_wall_us_ = wall_us;
  rewind_position_ -= static_cast<double>(elapsed_us) * rewind_rate() *
                      static_cast<double>(machine::kCyclesPerMicrosecond);
  rewind_position_ = std::max(rewind_position_, 0.0);
}

Session::Plan Session::plan_rewind(Cycles target) {
  if (rewind_keeping_) {
    stop_at_ = machine::kNever;
    slice_end_ = machine::kNever;
    return Plan::kRunCore;
  }
  const std::uint64_t wanted =
      std::max<std::uint64_t>(1, refresh_at_or_before(static_cast<Cycles>(rewind_position_)));
  if (wanted >= rewound_refresh_) return Plan::kDone;  // still the picture shown
  if (rewound_.go_back_to(wanted)) {
    show_rewound_picture();
    return Plan::kDone;
  }
  // Nothing kept that early: a replay keeps the stretch that ends at the wanted refresh, as
  // long as a second of the rewind at its rate, a picture of every refresh at 1x and 2x and
  // of fewer the faster it goes.
  const auto rate = static_cast<std::uint64_t>(rewind_rate());
  const std::uint64_t length = kRefreshesPerSecond * std::max<std::uint64_t>(rate, 2);
  keep_last_ = wanted;
  keep_first_ = keep_last_ > length ? keep_last_ - length + 1 : 1;
  keep_every_ = std::max<std::uint64_t>(1, rate / 2);
  rewound_.clear();
  rewind_keeping_ = true;
  rebuild_ = true;
  return plan(target);
}

void Session::show_rewound_picture() {
  const machine::Frame& picture = rewound_.picture();
  shown_is_display_frame_ = false;
  shown_.pixels = picture.pixels;
  shown_.palette = picture.palette;
  shown_.changes = {};  // related to no frame of a display
  shown_stop_ = stops_;
  ++picture_changes_;
  rewound_refresh_ = rewound_.refresh();
  rewound_time_ = rewound_.time();
  frame_number_ = rewound_refresh_;
  target_ = rewound_time_;
}

void Session::seek_by(std::int64_t cycles) {
  const std::int64_t target = static_cast<std::int64_t>(position()) + cycles;
  seek_to(target < 0 ? 0 : static_cast<Cycles>(target));
}

void Session::previous_cycle() {
  const Cycles at = position();
  Cycles target = 0;
  for (const Cycles start : cycle_starts_) {
    if (start + kCycleBackGrace <= at) target = start;
  }
  seek_to(target);
}

void Session::next_cycle() {
  seek(position() + 1, Seek::kCycle);
}

void Session::next_landing() {
  seek(position() + 1, Seek::kLanding);
}

std::optional<SeekLanding> Session::take_landing() {
  std::optional<SeekLanding> landing = landing_;
  landing_.reset();
  return landing;
}

void Session::land(SeekLanding how) {
  const Cycles now = run_->machine.now();
  resumed_ = true;
  asked_target_ = target_;
  session_offset_ = static_cast<std::int64_t>(session_at_ask_) - static_cast<std::int64_t>(now);
  target_ = now;
  landing_ = how;
  returned_ = true;
  pacer_.restart();
  const Moment at = moment();
  machine::BeeperChange beeper = beeper_;
  beeper.time = at.session;
  sound_renderer_.add(beeper);
  for (Recorder* recorder : recorders_) recorder->on_seek_landed(how, at, beeper);
  // What the console showed on the way, such as the error report before a key prompt.
  if (!held_console_.empty()) {
    for (Recorder* recorder : recorders_) recorder->on_console_output(held_console_);
  }
  if (!held_stdout_.empty()) {
    for (Recorder* recorder : recorders_) recorder->on_stdout(held_stdout_);
  }
  held_console_.clear();
  held_stdout_.clear();
}

const RunFuture& Session::future() const {
  if (!future_) {
    FutureInputs inputs{.machine = config_.machine,
                        .keys = config_.script,
                        .end_at = config_.end_at,
                        .stdin_bytes = stdin_bytes_};
    inputs.keys.insert(inputs.keys.end(), live_keys_.begin(), live_keys_.end());
    std::stable_sort(inputs.keys.begin(), inputs.keys.end(),
                     [](const ScheduledKey& a, const ScheduledKey& b) { return a.at < b.at; });
    if (end_requested_at_) {
      inputs.end_at = std::min(inputs.end_at.value_or(machine::kNever), *end_requested_at_);
    }
    future_ = foresee_run(inputs);
  }
  return *future_;
}

void Session::forget_after(Cycles time) {
  future_.reset();
  std::erase_if(live_keys_, [time](const ScheduledKey& key) { return key.at >= time; });
  std::erase_if(cycle_starts_, [time](Cycles start) { return start > time; });
}

// --- What the machine tells the session ---------------------------------------------------

bool Session::stops_here(Cycles now) const {
  if (discarding_) return false;
  if (seeking()) return now >= slice_end_;
  return now >= stop_at_;
}

void Session::on_refresh(machine::Machine& machine) {
  const Cycles now = machine.now();
  if (end_flag_ && *end_flag_ && !end_requested_) request_end();
  bool landed = false;
  if (!discarding_ && seeking() && !rewinding_) {
    if ((seek_kind_ == Seek::kTime && now >= target_) ||
        (seek_kind_ == Seek::kRefresh && machine.display().refresh_count() >= seek_refresh_)) {
      land(SeekLanding::kTarget);
      landed = true;
    } else if (awaiting_person()) {
      land(SeekLanding::kAwaitingKey);
      landed = true;
    }
  }
  stopping_ = landed || stops_here(now);
  if (discarding_) return;
  if (rewinding_) {
    // A rewind's replay keeps the pictures of its stretch and stops at its end.
    const std::uint64_t refresh = machine.display().refresh_count();
    keep_this_refresh_ = rewind_keeping_ && refresh >= keep_first_ &&
                         ((refresh - keep_first_) % keep_every_ == 0 || refresh >= keep_last_);
    stopping_ = rewind_keeping_ && refresh >= keep_last_;
    if (stopping_) rewind_keeping_ = false;
  } else {
    frame_number_ = machine.display().refresh_count();
  }
  const Moment at = moment();
  for (Recorder* recorder : recorders_) recorder->on_refresh(at);
}

bool Session::wants_frame(Cycles /*now*/) {
  if (discarding_) return false;
  const Moment at = moment();
  bool wanted = keep_this_refresh_;
  wanting_.clear();
  for (Recorder* recorder : recorders_) {
    wanting_.push_back(recorder->wants_frame(at));
    wanted = wanted || wanting_.back();
  }
  // The display is about to compose past the picture shown.
  if (wanted) keep_shown_picture();
  return wanted;
}

void Session::on_frame(const machine::Frame& frame, Cycles now) {
  if (std::exchange(keep_this_refresh_, false)) {
    rewound_.keep(frame, run_->machine.display().refresh_count(), now);
  }
  const Moment at = moment();
  for (std::size_t index = 0; index < recorders_.size() && index < wanting_.size(); ++index) {
    if (wanting_[index]) recorders_[index]->on_frame(frame, at);
  }
}

void Session::after_refresh(machine::Machine& machine) {
  if (!stopping_) return;
  stopping_ = false;
  ++stops_;
  // The stack is suspended once the refresh has been delivered (Run's stop).
  machine.clock().request_stop();
}

void Session::set_end_at(machine::Cycles at) {
  config_.end_at = at;
  future_.reset();
  if (run_) run_->machine.set_host_deadline(at);
}

void Session::on_deadline(machine::Machine& machine) {
  if (config_.end_at && machine.now() >= *config_.end_at && !end_requested_) request_end();
}

void Session::on_beeper(const machine::BeeperChange& change) {
  beeper_ = change;
  if (discarding_ || seeking()) return;
  machine::BeeperChange shown = change;
  shown.time = session_time(change.time);
  sound_renderer_.add(shown);
  for (Recorder* recorder : recorders_) recorder->on_beeper(shown);
}

void Session::on_console_output(std::span<const std::uint8_t> bytes) {
  if (discarding_) return;
  if (seeking()) {
    held_console_.insert(held_console_.end(), bytes.begin(), bytes.end());
    return;
  }
  for (Recorder* recorder : recorders_) recorder->on_console_output(bytes);
}

void Session::write_stdout(std::span<const std::uint8_t> bytes) {
  if (discarding_) return;
  if (seeking()) {
    held_stdout_.insert(held_stdout_.end(), bytes.begin(), bytes.end());
    return;
  }
  for (Recorder* recorder : recorders_) recorder->on_stdout(bytes);
}

bool Session::read_stdin_byte(std::uint8_t& byte) {
  // A replay reads again what the run before it read.
  if (stdin_replayed_ < stdin_bytes_.size()) {
    byte = stdin_bytes_[stdin_replayed_++];
    return true;
  }
  if (discarding_ || !stdin_reader_ || !stdin_reader_(byte)) return false;
  stdin_bytes_.push_back(byte);
  ++stdin_replayed_;
  return true;
}

void Session::on_trace(const machine::TraceEvent& event) {
  if (discarding_) return;
  // A run that ends before the time it was to be shown from still says how it ended.
  if (seeking() && event.event != "end") return;
  for (Recorder* recorder : recorders_) {
    if (recorder->wants_trace()) recorder->on_trace(event);
  }
}

void Session::on_run_event(machine::RunEvent event, Cycles now) {
  if (discarding_) return;
  if (event == machine::RunEvent::kCycle && (cycle_starts_.empty() || cycle_starts_.back() < now)) {
    cycle_starts_.push_back(now);
  }
  if (seeking()) {
    // A seek to the next cycle or landing ends at the event; output goes on from the next
    // refresh.
    const bool reached = (seek_kind_ == Seek::kCycle && event == machine::RunEvent::kCycle) ||
                         (seek_kind_ == Seek::kLanding && event == machine::RunEvent::kLanding);
    if (reached && now >= target_) {
      seek_kind_ = Seek::kTime;
      target_ = now;
    }
    return;
  }
  const Moment at = moment();
  for (Recorder* recorder : recorders_) recorder->on_run_event(event, at);
}

}  // namespace drops::session
