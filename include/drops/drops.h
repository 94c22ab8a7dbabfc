/* SPDX-License-Identifier: MIT */
/* The C API through which a front end drives a run of drops: create a run on an emulated
   machine, advance it in virtual time (paced by the wall clock, or not), take the frame of
   the last display refresh, the beeper's samples and the trace, press keys, use the
   player (pause, one refresh forward, speeds, fast-forward, seeks), end it. A run is a
   pure function of its configuration and of its keys at their virtual times; a seek is a
   replay, bounded by the run's end.

   The program's own thread of control blocks (delay loops, key waits), so a run keeps a
   stack of its own that drops_run_advance enters and leaves at a display refresh. Natively
   that stack is a fiber on the caller's thread. In the web build it is the caller's stack,
   unwound and rewound by Asyncify: there drops_run_advance only says DROPS_RUN_RESUME when
   the stack has to run, and the page's script runs it (drops_run_core_start, or the
   resume function Asyncify left) and then calls drops_run_core_stopped; see
   web/drops_run.js.

   Bad input: every call that takes a run checks it against the runs created and not yet
   destroyed, and refuses any other pointer (null, destroyed, never made) with DROPS_ERROR
   (-1), or the value its comment gives (null, 0, -1), without touching it; likewise a null
   pointer argument, a time that is not a number or is negative (or infinite where the
   call does not say it takes +infinity), a speed that is not above zero, a key that is no
   PC-98 key, or a value outside the range its comment gives. Destroying a run twice, or
   null, does nothing. (A later drops_run_create may
   give a destroyed run's address to the new run.) A run is not to be used from two threads
   at once. */
#ifndef DROPS_API_DROPS_H
#define DROPS_API_DROPS_H

#include <stddef.h>
#include <stdint.h>

#include "drops/version.h"

/* DROPS_API marks the functions of this door: all that the shared library (libdrops)
   exports, nothing else of the core. */
#if defined(_WIN32)
#if defined(DROPS_BUILDING_LIBRARY)
#define DROPS_API __declspec(dllexport)
#else
#define DROPS_API
#endif
#elif defined(__GNUC__)
#define DROPS_API __attribute__((visibility("default")))
#else
#define DROPS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct drops_run drops_run;

/* The library's version, "MAJOR.MINOR.PATCH", as DROPS_VERSION_STRING said when it was
   built (a program built against another header may compare the two). */
DROPS_API const char* drops_version(void);

/* A run's machine and what it keeps. It grows at its end in later versions: the caller
   says which fields it has by setting `size` to sizeof its drops_config (as its header
   has it) before drops_config_default and drops_run_create, which read no further.

     drops_config config;
     config.size = sizeof config;
     drops_config_default(&config);
     config.trace = 1;
     run = drops_run_create(&config);

   An older, smaller size (a program built against an earlier header) leaves the fields it
   lacks at their defaults; a newer, larger one (a program built against a later header,
   run with this library) is taken when every byte past the fields this library knows is
   0, the value every later field has for "as before", and refused otherwise, as this
   library could not do what those fields ask. A size below DROPS_CONFIG_SIZE_FIRST (the
   first version's fields) or above DROPS_CONFIG_SIZE_MOST is refused. */
typedef struct drops_config {
  size_t size;             /* sizeof(drops_config) as the caller's header has it */
  int text_lines;          /* the console's lines at start-up: 20 or 25 */
  int colours;             /* graphics colours: 8 or 16 */
  uint32_t timer_clock_hz; /* the interval timer's clock: 2457600 or 1996800 */
  int dos_version;         /* MS-DOS's version times 100, e.g. 500 for 5.00: 200 (2.00, the
                              oldest that can tell its version; up to 2.09 the program says
                              it is too old) to 9999 (99.99), as drops --dos-version */
  int stdin_is_console;    /* 0: standard input redirected (it is then empty) */
  int stdout_is_console;   /* 0: standard output redirected */
  int keys_closed;         /* nonzero: no key comes but those scheduled before the first
                              advance, and a wait for another ends the run (--keys) */
  int trace;               /* nonzero: keep the trace's lines for drops_run_take_trace */
  /* Added after the first version: */
  int events; /* nonzero: keep the run's events for drops_run_take_event */
} drops_config;
/* The size of the first version of drops_config, up to and with `trace`. */
#define DROPS_CONFIG_SIZE_FIRST (offsetof(drops_config, trace) + sizeof(int))
/* The most bytes any version of drops_config will have. */
#define DROPS_CONFIG_SIZE_MOST 1024

/* A key of the PC-98 keyboard, as drops_key_for_usage gives it. */
enum {
  DROPS_KEY_CHARACTER = 0,
  DROPS_KEY_FUNCTION = 1,
  /* 2 to 11: the editing keys up, down, left, right, INS, DEL, ROLL UP, ROLL DOWN,
     HOME/CLR and HELP. Added after the first version (whose library refuses them as no
     PC-98 key): */
  DROPS_KEY_XFER = 12, /* XFER and NFER: the console gives no character for them */
  DROPS_KEY_NFER = 13
};
typedef struct drops_key {
  uint8_t key;       /* DROPS_KEY_CHARACTER, DROPS_KEY_FUNCTION, ... */
  uint8_t character; /* a character key's code, or a Shift-JIS lead byte with trail */
  uint8_t trail;
  uint8_t number; /* a function key's number, 1 to 10 */
  uint8_t shift, grph, ctrl;
} drops_key;

/* Modifier bits for drops_key_for_usage and drops_run_set_held. */
enum {
  DROPS_MOD_SHIFT = 1,
  DROPS_MOD_CAPS_LOCK = 2,
  DROPS_MOD_ALT = 4, /* GRPH */
  DROPS_MOD_CTRL = 8,
  DROPS_MOD_KANA = 16 /* the kana lock on: keys type their half-width katakana */
};

/* What the calls say. */
enum {
  DROPS_ERROR = -1, /* a bad run handle or argument: nothing was done */
  DROPS_OK = 0,
  DROPS_IGNORED = 1 /* a good call that had nothing to do (a key while seeking) */
};
enum {
  DROPS_RUN_ENDED = 0,     /* the program has ended: drops_run_exit_code tells how */
  DROPS_RUN_SUSPENDED = 1, /* at a refresh at or after the time asked for, or where the
                              player stopped: paused, a seek's landing or slice */
  DROPS_RUN_RESUME = 2     /* web build: the program's stack has to run (see above) */
};

enum { DROPS_FRAME_WIDTH = 640, DROPS_FRAME_HEIGHT = 400, DROPS_SAMPLE_RATE_HZ = 48000 };

/* The machine drops runs when no option says otherwise, in the fields `config->size` has
   room for (any past this library's are set to 0); `size` is left as it is. DROPS_ERROR,
   and nothing written, for a null config or a size drops_run_create refuses. */
DROPS_API int drops_config_default(drops_config* config);

/* A run that has not started yet; null when the configuration is not one drops runs (a
   value outside its field's range, a size refused as drops_config says). */
DROPS_API drops_run* drops_run_create(const drops_config* config);

/* The key at a USB HID usage (keyboard page) pressed with DROPS_MOD_ bits held, from the
   same table as the window's scancodes. 0 for a key the PC-98 keyboard lacks. */
DROPS_API int drops_key_for_usage(uint16_t usage, uint32_t modifiers, drops_key* key);

/* Virtual times are microseconds since the run's start, as doubles (whole numbers, exact up
   to 2^53), so that a script passes and gets them as plain numbers. A time given to a run
   (a key's, the end's, a seek's) is from 0 to DROPS_LATEST_TIME_US, 24 hours, as on the
   command line: the whole run takes about 12 minutes, and only a wait for a key can make
   it longer, a wait emulated refresh by refresh, so that the bound keeps every accepted
   input to a fraction of a second of work. Wall-clock readings (microseconds of the
   caller's steady clock) are within DROPS_MOST_WALL_US of zero either way. */
#define DROPS_LATEST_TIME_US 86400000000.0
#define DROPS_MOST_WALL_US 9007199254740992.0 /* 2^53 */
/* At most this many keys scheduled on a run, and as many pressed. */
#define DROPS_MOST_KEYS 4194304

/* The front ends' own keys (session/hotkeys.h, the window's too): what the key at a USB HID
   usage does with DROPS_MOD_ALT and DROPS_MOD_CTRL held or not (Shift makes no
   difference), or DROPS_HOTKEY_NONE for a key that is the program's. */
enum {
  DROPS_HOTKEY_NONE = 0,
  DROPS_HOTKEY_FULLSCREEN,
  DROPS_HOTKEY_SCREENSHOT,
  DROPS_HOTKEY_MUTE,
  DROPS_HOTKEY_PAUSE,
  DROPS_HOTKEY_STEP,
  DROPS_HOTKEY_SLOWER,
  DROPS_HOTKEY_FASTER,
  DROPS_HOTKEY_FAST_FORWARD,
  DROPS_HOTKEY_BACK,
  DROPS_HOTKEY_FORWARD,
  DROPS_HOTKEY_PREVIOUS_CYCLE,
  DROPS_HOTKEY_NEXT_CYCLE,
  DROPS_HOTKEY_NEXT_LANDING,
  DROPS_HOTKEY_RESTART,
  DROPS_HOTKEY_VOLUME_DOWN,
  DROPS_HOTKEY_VOLUME_UP,
  DROPS_HOTKEY_RECORDING,
  DROPS_HOTKEY_KEYS,      /* the list of the hotkeys over the picture, or not */
  DROPS_HOTKEY_REWIND,    /* back in time while held, until drops_run_set_rewinding(run, 0) */
  DROPS_HOTKEY_STEP_BACK, /* one refresh back, while paused */
  DROPS_HOTKEY_SAVE_KEYS, /* the keys so far as a key file (the front end's own) */
  DROPS_HOTKEY_TIMELINE   /* the timeline over the picture, or not (the front end's own) */
};
DROPS_API int drops_hotkey_for_usage(uint16_t usage, uint32_t modifiers);

/* A key pressed at virtual time `at_us` (to the cycle, an eighth of a microsecond; 0 to
   DROPS_LATEST_TIME_US), on this run and on every replay a seek makes (before the first
   advance, for keys_closed). DROPS_ERROR past DROPS_MOST_KEYS keys. */
DROPS_API int drops_run_schedule_key(drops_run* run, double at_us, const drops_key* key);
/* A key pressed now, at the current virtual time; DROPS_IGNORED while a seek runs, after
   the end and with keys_closed; DROPS_ERROR past DROPS_MOST_KEYS keys. */
DROPS_API int drops_run_press_key(drops_run* run, const drops_key* key);
/* The keys pressed now that reached the keyboard so far, by time: fills up to `capacity`
   of them (their virtual times, to the cycle, and the keys) and returns how many there
   are. A key file of them replays the run (drops --keys @FILE, the page's ?keys=). */
DROPS_API int drops_run_live_keys(const drops_run* run, double* at_us, drops_key* keys,
                                  int capacity);
/* The timeline: the whole run as it will be if no key comes from now on (the keys so far,
   run unseen from the start, worked out again after a key), for a front end to draw. The
   virtual times of its landings, or of its cycles' starts (`cycles` 1): fills up to
   `capacity` of them and returns how many there are. Not to be called while the
   program's stack runs (in the web build, between drops_run_advance's steps). */
DROPS_API int drops_run_foreseen_times(drops_run* run, int cycles, double* at_us, int capacity);
/* Where that run ends, or waits for a key that only a person can give; -1 for a bad run. */
DROPS_API double drops_run_foreseen_end_us(drops_run* run);
/* GRPH and CTRL held now (DROPS_MOD_ALT and DROPS_MOD_CTRL bits). */
DROPS_API int drops_run_set_held(drops_run* run, uint32_t modifiers);

/* Runs the program until the first display refresh at or after virtual time `until_us`
   (suspended there; +infinity, or any time past DROPS_LATEST_TIME_US, runs to the end), or
   to its end, as the player allows:
   while paused nothing runs but one refresh after a step; a seek runs first, giving the
   caller back control at its landing and after each minute of virtual time. */
DROPS_API int drops_run_advance(drops_run* run, double until_us);
/* The virtual time to advance to at wall time `wall_us` (microseconds of a steady clock,
   within DROPS_MOST_WALL_US) at the player's pace: its speed, fast-forward, at most real
   time while the program waits for a person's key; +infinity while a seek runs; -1 for a
   bad run or wall time. */
DROPS_API double drops_run_paced_target_us(drops_run* run, double wall_us);
/* The wall time (the clock of drops_run_paced_target_us) at which the next refresh is due at
   the player's pace, for a front end that sleeps until then: `wall_us` when it is due
   already, a seek runs or the pace is unthrottled; +infinity while paused or once the run
   has ended; -1 for a bad run or wall time. */
DROPS_API double drops_run_next_refresh_wall_us(const drops_run* run, double wall_us);
/* Web build only: whether the program's stack has started, start it, and the call after
   the stack has stopped (see above). */
DROPS_API int drops_run_core_started(const drops_run* run);
DROPS_API int drops_run_core_start(drops_run* run);
DROPS_API int drops_run_core_stopped(drops_run* run);
/* Asks the program to end as Esc ends it, at once; the next advance runs the way out. */
DROPS_API int drops_run_request_end(drops_run* run);
/* The host ends the session at virtual time `at_us` (to the cycle; 0 to
   DROPS_LATEST_TIME_US), on this run and on every replay a seek makes, as drops --keys does for a
   recording's last item end@SECONDS. */
DROPS_API int drops_run_set_end(drops_run* run, double at_us);

DROPS_API int drops_run_ended(const drops_run* run);
/* The program's exit code (0 to 255) once it has ended; 1 after a fault of the run itself;
   DROPS_STILL_RUNNING before the end. */
enum { DROPS_STILL_RUNNING = -2 };
DROPS_API int drops_run_exit_code(const drops_run* run);
/* The run's virtual time; -1 for a bad run. */
DROPS_API double drops_run_time_us(const drops_run* run);

/* The picture of the last refresh the run was suspended at, 640 x 400 RGBA bytes (alpha
   255), and that refresh's number (0 before the first). Null and 0 for a bad run. */
DROPS_API const uint8_t* drops_run_frame_rgba(drops_run* run);
DROPS_API uint32_t drops_run_frame_number(const drops_run* run);
/* How many different pictures the stops have shown so far: a front end draws the frame
   again only when this changes. */
DROPS_API uint32_t drops_run_picture_changes(const drops_run* run);
/* Where the picture drops_run_frame_rgba last gave may differ from the one it gave when
   drops_run_picture_changes was `since`: x, y, width, height in pixels into `rect`. The
   tightest rectangle when `since` is the picture it gave the time before, whole rows for an
   older one, the whole frame for one it never gave (such as UINT32_MAX); width and height
   0 when nothing differs. A front end that keeps its copy of the picture copies on only
   that rectangle. DROPS_ERROR (and `rect` untouched) for a bad run or a null `rect`. */
DROPS_API int drops_run_frame_changed(const drops_run* run, uint32_t since, uint32_t rect[4]);

/* Renders the beeper's 16-bit mono samples at 48 kHz up to the current session time
   (virtual time, moved by every seek so that it only goes on) and returns them; `count`
   gets their number (0, and null returned, for a bad call). Valid until the next call on
   the run. These are the recording's samples; drops_run_take_sound gives what a player
   plays: the same, resampled for the speed, and nothing while fast-forward is held. */
DROPS_API const int16_t* drops_run_take_samples(drops_run* run, size_t* count);
DROPS_API const int16_t* drops_run_take_sound(drops_run* run, size_t* count);

/* The trace's lines since the last call (JSON Lines, each with its line end), when the
   configuration asked for a trace. Valid until the next call on the run. */
DROPS_API const char* drops_run_take_trace(drops_run* run, size_t* length);

/* The run's events as they happen, for a caller that counts landings or follows cycles and
   tones without reading the trace's JSON (with `events` in the configuration; what a seek
   passes is not shown, as in the trace). Fills `event` with the oldest event not yet taken
   and returns 1, or returns 0 when none waits; DROPS_ERROR for a bad run or a null `event`.
   At most DROPS_MOST_EVENTS wait: later ones are dropped until the caller takes some. The
   whole run of drops --keys '' gives 395 cycles, 395 landings (each with its tone, the last
   of which the program cannot play: its error and the end follow). docs/trace-format.md
   gives the trace's events, of which these are a part. */
enum {
  DROPS_EVENT_CYCLE = 1,   /* an animation cycle begins: `number` from 1, `value` its fall step */
  DROPS_EVENT_LANDING = 2, /* the drop lands: `number` from 1 */
  DROPS_EVENT_TONE = 3,    /* the landing's tone: `number` (the landing's), `value` its
                              frequency in Hz, `divisor` its timer divisor and `length` its
                              length in timer ticks (both 0 for a frequency the beeper
                              cannot play) */
  DROPS_EVENT_ERROR = 4,   /* the program's run-time error: `number` its code */
  DROPS_EVENT_END = 5      /* the program ended: `number` its exit code */
};
typedef struct drops_event {
  int kind;     /* DROPS_EVENT_ */
  int number;   /* as the kind says */
  double at_us; /* virtual time, as the trace's "t" */
  double value; /* as the kind says, else 0 */
  int divisor;
  int length;
} drops_event;
#define DROPS_MOST_EVENTS 65536
DROPS_API int drops_run_take_event(drops_run* run, drops_event* event);

/* --- The player, as the window's. */
/* Does the player's action of a hotkey (pause, step, slower, faster, fast-forward, the
   seeks, restart): DROPS_OK, or DROPS_IGNORED for an action that is the front end's own
   (fullscreen, screenshot, mute, volume, recording). Fast-forward lasts until
   drops_run_set_fast_forward(run, 0). */
DROPS_API int drops_run_use_hotkey(drops_run* run, int hotkey);
DROPS_API int drops_run_set_fast_forward(drops_run* run, int held);
/* Rewind while held: the picture goes back (1x, twice as fast each second held, up to
   16x), each picture the one a straight run shows at its refresh, silent; drops_run_advance
   moves it on at the pace of drops_run_paced_target_us. Let go (0), the run goes on from
   the picture shown, as a seek to its refresh. */
DROPS_API int drops_run_set_rewinding(drops_run* run, int held);
/* The sound drops_run_take_sound gives: the exact square wave (0, the default), or through a
   small speaker's response (1: a first-order high-pass at 300 Hz and low-pass at 4.5 kHz). */
DROPS_API int drops_run_set_speaker(drops_run* run, int filtered);
/* 1 while a rewind is held (drops_run_state's `seeking` is 1 then too), else 0. */
DROPS_API int drops_run_rewinding(const drops_run* run);
DROPS_API int drops_run_set_paused(drops_run* run, int paused);
/* Added after the first version: the pause while the front end is out of focus, as the
   window's --pause-on-focus-loss. With it on (`on` nonzero; it is off at first), a run
   going when drops_run_set_focused says the focus went pauses, and goes on when it says
   the focus came back, unless the run was paused or let go on meanwhile (by
   drops_run_set_paused or the pause hotkey), which stands. drops_run_set_focused gives
   DROPS_OK when it paused the run or let it go on, else DROPS_IGNORED. */
DROPS_API int drops_run_set_pause_on_focus_loss(drops_run* run, int on);
DROPS_API int drops_run_set_focused(drops_run* run, int focused);
/* Virtual seconds per wall second, DROPS_SLOWEST_SPEED to DROPS_FASTEST_SPEED as drops
   --speed (+infinity: unthrottled). */
#define DROPS_SLOWEST_SPEED 0.01
#define DROPS_FASTEST_SPEED 1000.0
DROPS_API int drops_run_set_speed(drops_run* run, double speed);
/* A seek to virtual time `at_us` (0 to DROPS_LATEST_TIME_US); DROPS_IGNORED once the run
   has ended (nothing is left to seek in: a new run starts again). */
DROPS_API int drops_run_seek_to(drops_run* run, double at_us);

typedef struct drops_state {
  int paused, seeking, fast_forward;
  int awaiting_key; /* the program waits for a key that only a person can give */
  int ended;
  int cycle;          /* animation cycles begun by the position */
  double speed;       /* the chosen speed */
  double pace;        /* the pace now (fast-forward's while held) */
  double position_us; /* virtual time, or a running seek's target */
} drops_state;
DROPS_API int drops_run_state(const drops_run* run, drops_state* state);

/* How the last seek landed, taken once. */
enum {
  DROPS_LANDED_NONE = 0,
  DROPS_LANDED_TARGET = 1,       /* at its time, cycle or landing */
  DROPS_LANDED_AWAITING_KEY = 2, /* the program waits for a person's key: nothing more comes */
  DROPS_LANDED_RUN_ENDED = 3     /* the run ended first */
};
DROPS_API int drops_run_take_landing(drops_run* run);

/* The speeds the slower and faster steps go through, slowest first: fills up to
   `capacity` of them and returns how many there are. */
DROPS_API int drops_speed_steps(double* speeds, int capacity);
/* The sound's gain (0 to 1) at a volume of 0 to 100 %. */
DROPS_API double drops_volume_gain(int percent, int muted);

/* Ends the run if it is still going (as Esc would, at once) and frees it. */
DROPS_API void drops_run_destroy(drops_run* run);

#ifdef __cplusplus
}
#endif

#endif
