// SPDX-License-Identifier: MIT
#include "host/run/compare.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "host/cli/key_script.h"
#include "host/cli/options.h"
#include "host/outputs/atomic_file.h"
#include "host/outputs/png.h"
#include "machine/display.h"
#include "session/beeper_renderer.h"
#include "session/session.h"
#include "session/trace_format.h"

namespace drops::host {

namespace {

using machine::Cycles;

constexpr std::string_view kUsage =
    "Usage: drops compare A B [--picture PREFIX] [MACHINE OPTIONS]\n"
    "Runs A and B headless side by side, a display refresh at a time, and says where they\n"
    "first part: the trace line, the frame (and the rectangle that differs) or the sound's\n"
    "sample, with its virtual time; or \"identical\". A and B are each a key file, a link to\n"
    "the page (its ?keys= or #keys=) or - for no key at all.\n"
    "  --picture PREFIX   where they part, write PREFIX-a.png, PREFIX-b.png and\n"
    "                     PREFIX-diff.png (the pixels that differ, white)\n"
    "  --text-lines 20|25, --colors 8|16, --timer-clock 2457600|1996800,\n"
    "  --dos-version X.YY, --console-encoding utf-8|shift-jis: the machine, as for a run\n"
    "Exit status: 0 identical, 1 different, 2 a bad command line.\n";

// The options of a run that a comparison passes on: the machine's.
constexpr std::array kMachineOptions = {"--text-lines", "--colors", "--timer-clock",
                                        "--dos-version", "--console-encoding"};

// One side: a session and what it showed and sounded, up to the refresh compared last.
class Side final : public session::Recorder {
 public:
  explicit Side(const session::SessionConfig& config)
      : session(config), renderer_(config.machine.timer_clock) {
    session.add_recorder(this);
  }
  ~Side() override { session.remove_recorder(this); }

  bool wants_trace() const override { return true; }
  void on_trace(const machine::TraceEvent& event) override {
    std::string line;
    session::append_trace_line(line, event);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(std::move(line));
  }
  bool wants_frame(const session::Moment& /*moment*/) override { return true; }
  void on_frame(const machine::Frame& frame, const session::Moment& /*moment*/) override {
    changed |= frame.rows_changed_since(this->frame.changes.stamp);
    machine::copy_changed_rows(frame, this->frame);
    ++frames;
  }
  void on_beeper(const machine::BeeperChange& change) override { renderer_.add(change); }
  // The samples due before virtual time `until`, appended.
  void render(Cycles until) { renderer_.render_until(until, samples); }

  session::Session session;
  std::vector<std::string> lines;
  machine::Frame frame;
  machine::FrameRows changed;  // rows that may differ since the frames were compared
  std::uint64_t frames = 0;
  std::vector<std::int16_t> samples;

 private:
  session::BeeperRenderer renderer_;
};

struct Rectangle {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  bool empty() const { return right < left; }
};

// Where two frames differ (rows `rows` only, or all when the colours differ).
Rectangle difference(const machine::Frame& a, const machine::Frame& b, machine::FrameRows rows) {
  if (a.palette != b.palette) rows.set();
  Rectangle box{machine::kScreenWidth, machine::kScreenHeight, -1, -1};
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    if (!rows[y] || std::memcmp(a.row(y), b.row(y), machine::kScreenWidth) == 0) continue;
    for (int x = 0; x < machine::kScreenWidth; ++x) {
      if (a.rgb(x, y) == b.rgb(x, y)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

std::string seconds(Cycles time) {
  return format_seconds(time) + " s";
}

std::uint64_t line_time_us(const std::string& line) {
  return line.starts_with("{\"t\":") ? std::stoull(line.substr(5)) : 0;
}

// The first key in which two scripts differ, said; empty when they are the same.
std::string keys_difference(const Options& a, const Options& b) {
  const std::vector<ScriptedKey> none;
  const std::vector<ScriptedKey>& keys_a = a.keys ? *a.keys : none;
  const std::vector<ScriptedKey>& keys_b = b.keys ? *b.keys : none;
  const auto item = [](const std::vector<ScriptedKey>& keys, std::size_t index) {
    return index < keys.size()
               ? format_key(keys[index].stroke) + "@" + format_seconds(keys[index].at)
               : std::string("no more keys");
  };
  for (std::size_t index = 0; index < std::max(keys_a.size(), keys_b.size()); ++index) {
    if (index < keys_a.size() && index < keys_b.size() && keys_a[index] == keys_b[index]) continue;
    Cycles at = machine::kNever;
    if (index < keys_a.size()) at = keys_a[index].at;
    if (index < keys_b.size()) at = std::min(at, keys_b[index].at);
    return fmt::format("the keys differ first at {}: {} against {}\n", seconds(at),
                       item(keys_a, index), item(keys_b, index));
  }
  if (a.keys_end != b.keys_end) {
    const Cycles at =
        std::min(a.keys_end.value_or(machine::kNever), b.keys_end.value_or(machine::kNever));
    return fmt::format("the keys differ first at {}: the end of one of them\n", seconds(at));
  }
  return {};
}

// The PNGs of where the runs part: each frame, and white where they differ.
bool write_pictures(const std::string& prefix, const machine::Frame& a, const machine::Frame& b,
                    std::string& error) {
  IndexedImage diff{
      machine::kScreenWidth, machine::kScreenHeight, {}, {{0, 0, 0}, {255, 255, 255}}};
  diff.pixels.resize(static_cast<std::size_t>(machine::kScreenWidth) * machine::kScreenHeight);
  for (int y = 0; y < machine::kScreenHeight; ++y) {
    for (int x = 0; x < machine::kScreenWidth; ++x) {
      diff.pixels[static_cast<std::size_t>(y) * machine::kScreenWidth + x] =
          a.rgb(x, y) == b.rgb(x, y) ? 0 : 1;
    }
  }
  return write_png(prefix + "-a.png", frame_image(a), error) &&
         write_png(prefix + "-b.png", frame_image(b), error) &&
         write_png(prefix + "-diff.png", diff, error);
}

}  // namespace

CompareResult compare_runs(const std::vector<std::string>& arguments) {
  CompareResult result;
  const auto refuse = [&result](const std::string& why) {
    result.exit_code = kExitCommandLineRefused;
    result.err = "drops compare: " + why + "\n" + "Try 'drops compare --help'.\n";
    return result;
  };
  std::vector<std::string> runs, machine_arguments;
  std::optional<std::string> picture;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (argument == "--help" || argument == "-h") {
      result.out = std::string(kUsage);
      return result;
    }
    const bool takes_value = argument == "--picture" ||
                             std::ranges::find(kMachineOptions, argument) != kMachineOptions.end();
    if (takes_value) {
      if (index + 1 == arguments.size()) return refuse(argument + " needs a value");
      if (argument == "--picture") {
        picture = arguments[++index];
        if (picture->empty()) return refuse("--picture: no file name");
      } else {
        machine_arguments.push_back(argument);
        machine_arguments.push_back(arguments[++index]);
      }
    } else if (argument.starts_with("--") || (argument.starts_with("-") && argument != "-")) {
      return refuse("no option " + argument +
                    " (compare takes the machine's options and --picture)");
    } else {
      runs.push_back(argument);
    }
  }
  if (runs.size() != 2) return refuse("two runs to compare, each a key file, a link or -");

  // Each run as drops --headless --keys would run it.
  std::array<Options, 2> options;
  for (std::size_t side = 0; side < 2; ++side) {
    const std::string& run = runs[side];
    std::string link_error;
    const bool link = key_script_of_link(run, link_error).has_value() || !link_error.empty();
    std::vector<std::string> command{"--headless", "--no-config", "--keys",
                                     run == "-" ? ""
                                     : link     ? run
                                                : "@" + run};
    command.insert(command.end(), machine_arguments.begin(), machine_arguments.end());
    ParsedCommandLine parsed = parse_command_line(command, HostSetting{});
    if (!parsed.run) {
      result.exit_code = kExitCommandLineRefused;
      result.err = parsed.err_text;
      return result;
    }
    options[side] = std::move(parsed.options);
  }
  if (picture) {
    std::string error;
    for (const char* suffix : {"-a.png", "-b.png", "-diff.png"}) {
      if (!check_output_path(*picture + suffix, error)) return refuse("--picture: " + error);
    }
  }

  std::string keys_note = keys_difference(options[0], options[1]);
  std::array<std::unique_ptr<Side>, 2> sides;
  for (std::size_t side = 0; side < 2; ++side) {
    session::SessionConfig config;
    config.machine = options[side].machine;
    config.script = *options[side].keys;
    config.keys_closed = true;
    config.end_at = options[side].keys_end;
    config.speed = session::kUnthrottled;
    sides[side] = std::make_unique<Side>(config);
  }
  Side& a = *sides[0];
  Side& b = *sides[1];
  std::size_t lines_compared = 0;
  std::size_t samples_compared = 0;
  for (std::uint64_t refresh = 1;; ++refresh) {
    const Cycles target = machine::Display::refresh_time(refresh);
    const bool a_going = a.session.advance_to(target);
    const bool b_going = b.session.advance_to(target);
    std::string said;
    Cycles parted = machine::kNever;
    // The trace.
    const std::size_t common = std::min(a.lines.size(), b.lines.size());
    for (; lines_compared < common; ++lines_compared) {
      if (a.lines[lines_compared] != b.lines[lines_compared]) break;
    }
    // At the same refresh, identical runs have traced the same lines.
    if (lines_compared < std::max(a.lines.size(), b.lines.size())) {
      const auto line = [&](const Side& side) {
        return lines_compared < side.lines.size() ? side.lines[lines_compared]
                                                  : std::string("(the trace has ended)");
      };
      std::uint64_t at_us = ~std::uint64_t{0};
      for (const Side* side : {&a, &b}) {
        if (lines_compared < side->lines.size()) {
          at_us = std::min(at_us, line_time_us(side->lines[lines_compared]));
        }
      }
      parted = std::min(parted, at_us * machine::kCyclesPerMicrosecond);
      said += fmt::format("  trace line {}:\n    A {}\n    B {}\n", lines_compared + 1, line(a),
                          line(b));
    }
    // The frame.
    const Rectangle box = difference(a.frame, b.frame, a.changed | b.changed);
    a.changed.reset();
    b.changed.reset();
    if (!box.empty()) {
      parted = std::min(parted, std::min(a.session.now(), b.session.now()));
      said += fmt::format("  the frame of refresh {}: it differs in x {}..{}, y {}..{} ({} x {})\n",
                          refresh, box.left, box.right, box.top, box.bottom,
                          box.right - box.left + 1, box.bottom - box.top + 1);
    }
    // The sound.
    a.render(a.session.now());
    b.render(b.session.now());
    const std::size_t sounded = std::min(a.samples.size(), b.samples.size());
    for (; samples_compared < sounded; ++samples_compared) {
      if (a.samples[samples_compared] != b.samples[samples_compared]) {
        const auto at = static_cast<Cycles>(samples_compared) * machine::kCyclesPerSecond /
                        session::kSampleRateHz;
        parted = std::min(parted, at);
        said += fmt::format("  the sound: sample {} ({}) is {} against {}\n", samples_compared,
                            seconds(at), a.samples[samples_compared], b.samples[samples_compared]);
        break;
      }
    }
    if (!said.empty()) {
      result.exit_code = 1;
      result.out = keys_note +
                   fmt::format("the runs part at {} (refresh {}):\n", seconds(parted), refresh) +
                   said;
      if (picture) {
        std::string error;
        if (!write_pictures(*picture, a.frame, b.frame, error)) {
          result.err = "drops compare: " + error + "\n";
          result.exit_code = 1;
        } else {
          result.out += fmt::format("  pictures: {}-a.png, {}-b.png, {}-diff.png\n", *picture,
                                    *picture, *picture);
        }
      }
      return result;
    }
    if (!a_going && !b_going) break;
  }
  result.out = keys_note + "identical\n";
  return result;
}

}  // namespace drops::host
