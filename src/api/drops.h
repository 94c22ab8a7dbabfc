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
DROPS_API void drops_config_default(drops_config* config);

/* A run that has not started yet; null when the configuration is not one drops runs. */
DROPS_API drops_run* drops_run_create(const drops_config* config);

/* The key at a USB HID usage (keyboard page) pressed with DROPS_MOD_ bits held, from the
   same table as the window's scancodes. 0 for a key the PC-98 keyboard lacks. */
DROPS_API int drops_key_for_usage(uint16_t usage, uint32_t modifiers, drops_key* key);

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
DROPS_API int drops_hotkey_for_usage(uint16_t usage, uint32_t modifiers);

/* A key pressed at virtual time `at_us` (before the first advance, for keys_closed). */
DROPS_API void drops_run_schedule_key(drops_run* run, double at_us, const drops_key* key);
/* A key pressed now, at the current virtual time. */
DROPS_API void drops_run_press_key(drops_run* run, const drops_key* key);
/* GRPH and CTRL held now (DROPS_MOD_ALT and DROPS_MOD_CTRL bits). */
DROPS_API void drops_run_set_held(drops_run* run, uint32_t modifiers);

/* Runs the program until the first display refresh at or after virtual time `until_us`
   (suspended there), or to its end. */
DROPS_API int drops_run_advance(drops_run* run, double until_us);
/* Asks the program to end as Esc ends it, at once; the next advance runs the way out. */
DROPS_API void drops_run_request_end(drops_run* run);

DROPS_API int drops_run_ended(const drops_run* run);
/* The program's exit code once it has ended; 1 after a fault of the run itself. */
DROPS_API int drops_run_exit_code(const drops_run* run);
DROPS_API double drops_run_time_us(const drops_run* run);

/* The picture of the last refresh the run was suspended at, 640 x 400 RGBA bytes (alpha
   255), and that refresh's number (0 before the first). */
DROPS_API const uint8_t* drops_run_frame_rgba(const drops_run* run);
DROPS_API uint32_t drops_run_frame_number(const drops_run* run);
/* How many different pictures the stops have shown so far: a front end draws the frame
   again only when this changes. */
DROPS_API uint32_t drops_run_picture_changes(const drops_run* run);

/* Renders the beeper's 16-bit mono samples at 48 kHz up to the current virtual time and
   returns them; `count` gets their number. Valid until the next call on the run. */
DROPS_API const int16_t* drops_run_take_samples(drops_run* run, size_t* count);

/* The trace's lines since the last call (JSON Lines, each with its line end), when the
   configuration asked for a trace. Valid until the next call on the run. */
DROPS_API const char* drops_run_take_trace(drops_run* run, size_t* length);

/* Ends the run if it is still going (as Esc would, at once) and frees it. */
DROPS_API void drops_run_destroy(drops_run* run);

#ifdef __cplusplus
}
#endif

#endif
