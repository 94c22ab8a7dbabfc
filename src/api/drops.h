/* The C API through which a front end drives a run of drops: create a run on an emulated
   machine, advance it in virtual time, take the frame of the last display refresh, the
   beeper's samples and the trace, press keys, end it. A run is a pure function of its
   configuration and of its keys at their virtual times.

   The program's own thread of control blocks (delay loops, key waits), so a run keeps a
   stack of its own that drops_run_advance enters and leaves at a display refresh. Natively
   that stack is a thread that takes turns with the caller (never both at once). In the web
   build it is the caller's stack, unwound and rewound by Asyncify: there the page's
   script resumes a suspended run itself (see web/drops_run.js), and drops_run_advance
   only starts it. */
#ifndef DROPS_API_DROPS_H
#define DROPS_API_DROPS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct drops_run drops_run;

typedef struct drops_config {
  int text_lines;          /* the console's lines at start-up: 20 or 25 */
  int colours;             /* graphics colours: 8 or 16 */
  uint32_t timer_clock_hz; /* the interval timer's clock: 2457600 or 1996800 */
  int dos_version;         /* MS-DOS's version times 100, e.g. 500 for 5.00 */
  int stdin_is_console;    /* 0: standard input redirected (it is then empty) */
  int stdout_is_console;   /* 0: standard output redirected */
  int keys_closed;         /* nonzero: no key comes but those scheduled before the first
                              advance, and a wait for another ends the run (--keys) */
  int trace;               /* nonzero: keep the trace's lines for drops_run_take_trace */
} drops_config;

/* A key of the PC-98 keyboard, as drops_key_for_usage gives it. */
enum { DROPS_KEY_CHARACTER = 0, DROPS_KEY_FUNCTION = 1 /* others: the editing keys */ };
typedef struct drops_key {
  uint8_t key;       /* platform::Key */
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
};

/* What drops_run_advance says. */
enum {
  DROPS_RUN_ENDED = 0,     /* the program has ended: drops_run_exit_code tells how */
  DROPS_RUN_SUSPENDED = 1, /* at a refresh at or after the time asked for */
  DROPS_RUN_RESUME = 2,    /* web build: suspended; the page's script resumes it */
};

enum { DROPS_FRAME_WIDTH = 640, DROPS_FRAME_HEIGHT = 400, DROPS_SAMPLE_RATE_HZ = 48000 };

/* The machine drops runs when no option says otherwise. */
void drops_config_default(drops_config* config);

/* A run that has not started yet; null when the configuration is not one drops runs. */
drops_run* drops_run_create(const drops_config* config);

/* The key at a USB HID usage (keyboard page) pressed with DROPS_MOD_ bits held, from the
   same table as the window's scancodes. 0 for a key the PC-98 keyboard lacks. */
int drops_key_for_usage(uint16_t usage, uint32_t modifiers, drops_key* key);

/* Virtual times are microseconds since the run's start, as doubles (whole numbers, exact up
   to 2^53), so that a script passes and gets them as plain numbers. */

/* The front ends' own keys (api/hotkeys.h, the window's too): what the key at a USB HID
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
};
int drops_hotkey_for_usage(uint16_t usage, uint32_t modifiers);

/* A key pressed at virtual time `at_us` (before the first advance, for keys_closed). */
void drops_run_schedule_key(drops_run* run, double at_us, const drops_key* key);
/* A key pressed now, at the current virtual time. */
void drops_run_press_key(drops_run* run, const drops_key* key);
/* GRPH and CTRL held now (DROPS_MOD_ALT and DROPS_MOD_CTRL bits). */
void drops_run_set_held(drops_run* run, uint32_t modifiers);

/* Runs the program until the first display refresh at or after virtual time `until_us`
   (suspended there), or to its end. */
int drops_run_advance(drops_run* run, double until_us);
/* Asks the program to end as Esc ends it, at once; the next advance runs the way out. */
void drops_run_request_end(drops_run* run);

int drops_run_ended(const drops_run* run);
/* Nonzero while the program waits for a key that ends a wait (the key prompt after an
   error report): a front end paces that wait at most in real time and says so. */
int drops_run_waiting_for_key(const drops_run* run);
/* The program's exit code once it has ended; 1 after a fault of the run itself. */
int drops_run_exit_code(const drops_run* run);
double drops_run_time_us(const drops_run* run);

/* The picture of the last refresh the run was suspended at, 640 x 400 RGBA bytes (alpha
   255), and that refresh's number (0 before the first). */
const uint8_t* drops_run_frame_rgba(const drops_run* run);
uint32_t drops_run_frame_number(const drops_run* run);
/* How many different pictures the stops have shown so far: a front end draws the frame
   again only when this changes. */
uint32_t drops_run_picture_changes(const drops_run* run);

/* Renders the beeper's 16-bit mono samples at 48 kHz up to the current virtual time and
   returns them; `count` gets their number. Valid until the next call on the run. */
const int16_t* drops_run_take_samples(drops_run* run, size_t* count);

/* The trace's lines since the last call (JSON Lines, each with its line end), when the
   configuration asked for a trace. Valid until the next call on the run. */
const char* drops_run_take_trace(drops_run* run, size_t* length);

/* Ends the run if it is still going (as Esc would, at once) and frees it. */
void drops_run_destroy(drops_run* run);

#ifdef __cplusplus
}
#endif

#endif
