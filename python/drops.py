# SPDX-License-Identifier: MIT
"""A run of drops on its emulated PC-98, from Python: the core's C API (libdrops) through
ctypes, with the standard library alone.

    import drops
    with drops.Session(keys_closed=True, trace=True) as session:
        while session.step(0.1):          # 100 ms of virtual time a step
            picture = session.frame()     # 640 x 400 RGBA, bytes
            sound = session.take_samples()  # array('h'), 48 kHz mono
        print(session.exit_code, session.take_trace()[-80:])

A run is a pure function of its configuration and of its keys at their virtual times.
The library is looked for beside this file (a build folder, or where it was installed),
then by the system's loader; DROPS_LIBRARY names it outright.
"""

import array
import ctypes
import os

__all__ = ["Session", "FRAME_WIDTH", "FRAME_HEIGHT", "SAMPLE_RATE_HZ", "library"]

FRAME_WIDTH = 640
FRAME_HEIGHT = 400
SAMPLE_RATE_HZ = 48000
_FRAME_BYTES = FRAME_WIDTH * FRAME_HEIGHT * 4

_ERROR = -1
_OK = 0
_RUN_ENDED = 0
_RUN_SUSPENDED = 1

_MODIFIERS = {"shift": 1, "caps_lock": 2, "alt": 4, "ctrl": 8}


class _Config(ctypes.Structure):
    _fields_ = [
        ("text_lines", ctypes.c_int),
        ("colours", ctypes.c_int),
        ("timer_clock_hz", ctypes.c_uint32),
        ("dos_version", ctypes.c_int),
        ("stdin_is_console", ctypes.c_int),
        ("stdout_is_console", ctypes.c_int),
        ("keys_closed", ctypes.c_int),
        ("trace", ctypes.c_int),
    ]


class _State(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int)
                for name in ("paused", "seeking", "fast_forward", "awaiting_key", "ended", "cycle")]
    _fields_ += [(name, ctypes.c_double) for name in ("speed", "pace", "position_us")]


_LANDINGS = {0: None, 1: "target", 2: "awaiting_key", 3: "run_ended"}


class _Key(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint8)
                for name in ("key", "character", "trail", "number", "shift", "grph", "ctrl")]


def _load():
    named = os.environ.get("DROPS_LIBRARY")
    if named:
        return ctypes.CDLL(named)
    here = os.path.dirname(os.path.abspath(__file__))
    for name in ("libdrops.so", "libdrops.so.0"):
        beside = os.path.join(here, name)
        if os.path.exists(beside):
            return ctypes.CDLL(beside)
    return ctypes.CDLL("libdrops.so.0")


def _declare(lib):
    run_p = ctypes.c_void_p
    signatures = {
        "drops_config_default": (None, [ctypes.POINTER(_Config)]),
        "drops_run_create": (run_p, [ctypes.POINTER(_Config)]),
        "drops_key_for_usage": (ctypes.c_int, [ctypes.c_uint16, ctypes.c_uint32,
                                               ctypes.POINTER(_Key)]),
        "drops_run_schedule_key": (ctypes.c_int, [run_p, ctypes.c_double, ctypes.POINTER(_Key)]),
        "drops_run_press_key": (ctypes.c_int, [run_p, ctypes.POINTER(_Key)]),
        "drops_run_set_held": (ctypes.c_int, [run_p, ctypes.c_uint32]),
        "drops_run_advance": (ctypes.c_int, [run_p, ctypes.c_double]),
        "drops_run_request_end": (ctypes.c_int, [run_p]),
        "drops_run_ended": (ctypes.c_int, [run_p]),
        "drops_run_exit_code": (ctypes.c_int, [run_p]),
        "drops_run_time_us": (ctypes.c_double, [run_p]),
        "drops_run_frame_rgba": (ctypes.c_void_p, [run_p]),
        "drops_run_frame_number": (ctypes.c_uint32, [run_p]),
        "drops_run_picture_changes": (ctypes.c_uint32, [run_p]),
        "drops_run_frame_changed": (ctypes.c_int, [run_p, ctypes.c_uint32,
                                                     ctypes.POINTER(ctypes.c_uint32)]),
        "drops_run_take_samples": (ctypes.c_void_p, [run_p, ctypes.POINTER(ctypes.c_size_t)]),
        "drops_run_take_trace": (ctypes.c_void_p, [run_p, ctypes.POINTER(ctypes.c_size_t)]),
        "drops_run_destroy": (None, [run_p]),
        "drops_run_set_paused": (ctypes.c_int, [run_p, ctypes.c_int]),
        "drops_run_set_speed": (ctypes.c_int, [run_p, ctypes.c_double]),
        "drops_run_seek_to": (ctypes.c_int, [run_p, ctypes.c_double]),
        "drops_run_state": (ctypes.c_int, [run_p, ctypes.POINTER(_State)]),
        "drops_run_take_landing": (ctypes.c_int, [run_p]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


library = _declare(_load())
__version__ = ctypes.CFUNCTYPE(ctypes.c_char_p)(("drops_version", library))().decode("ascii")


def _modifier_bits(modifiers):
    bits = 0
    for name in modifiers:
        if name not in _MODIFIERS:
            raise ValueError(f"no such modifier: {name!r} (one of {', '.join(_MODIFIERS)})")
        bits |= _MODIFIERS[name]
    return bits


class Session:
    """One run of the program. Keyword arguments override the machine's defaults:
    text_lines (20 or 25), colours (8 or 16), timer_clock_hz (2457600 or 1996800),
    dos_version (e.g. 500 for 5.00), stdin_is_console, stdout_is_console (False: the
    error report goes to a redirected output), keys_closed (True: no key comes but those
    scheduled before the first step, and a wait for another ends the run), trace (True:
    keep the trace's lines for take_trace). Times are in seconds of virtual time."""

    def __init__(self, **options):
        config = _Config()
        library.drops_config_default(ctypes.byref(config))
        for name, value in options.items():
            if name not in dict(_Config._fields_):
                raise TypeError(f"no such option: {name!r}")
            setattr(config, name, int(value))
        self._handle = library.drops_run_create(ctypes.byref(config))
        if not self._handle:
            raise ValueError("drops: not a machine this program runs: " +
                             ", ".join(f"{name}={value!r}" for name, value in options.items()))
        self._size = ctypes.c_size_t()

    def _run(self):
        if not self._handle:
            raise ValueError("drops: this session is closed")
        return self._handle

    def advance(self, until_seconds):
        """Runs to the first display refresh at or after `until_seconds` of virtual time
        since the start (float("inf"): to the end), or to the program's end. True while the
        program goes on."""
        if not until_seconds >= 0:
            raise ValueError(f"drops: not a time to advance to: {until_seconds!r}")
        result = library.drops_run_advance(self._run(), float(until_seconds) * 1e6)
        if result == _ERROR:
            raise ValueError(f"drops: not a time to advance to: {until_seconds!r}")
        return result == _RUN_SUSPENDED

    def step(self, seconds):
        """Runs `seconds` of virtual time on from now, to the first display refresh at or
        after it (as `advance` does). True while the program goes on."""
        return self.advance(self.time + seconds)

    @property
    def time(self):
        """The virtual time since the start, in seconds."""
        return library.drops_run_time_us(self._run()) / 1e6

    @property
    def time_us(self):
        """The virtual time since the start, in whole microseconds."""
        return int(library.drops_run_time_us(self._run()))

    @property
    def ended(self):
        return library.drops_run_ended(self._run()) != 0

    @property
    def exit_code(self):
        """The program's exit code once it has ended (1 after a fault of the run itself)."""
        return library.drops_run_exit_code(self._run())

    @property
    def frame_number(self):
        """The number of the display refresh the last step stopped at (0 before the first)."""
        return library.drops_run_frame_number(self._run())

    @property
    def picture_changes(self):
        """How many different pictures the steps have stopped at so far."""
        return library.drops_run_picture_changes(self._run())

    def frame(self):
        """The picture of the refresh the last step stopped at: 640 x 400 RGBA, as bytes."""
        return ctypes.string_at(library.drops_run_frame_rgba(self._run()), _FRAME_BYTES)

    def frame_changed(self, since=0xFFFFFFFF):
        """Where frame() may differ from the frame it gave when picture_changes was `since`:
        (x, y, width, height), the whole frame for one it never gave, width and height 0
        when nothing differs."""
        rect = (ctypes.c_uint32 * 4)()
        library.drops_run_frame_changed(self._run(), since, rect)
        return tuple(rect)

    def take_samples(self):
        """The beeper's 16-bit samples (48 kHz, mono) since the last call, as array('h')."""
        pointer = library.drops_run_take_samples(self._run(), ctypes.byref(self._size))
        samples = array.array("h")
        if self._size.value:
            samples.frombytes(ctypes.string_at(pointer, self._size.value * samples.itemsize))
        return samples

    def take_trace(self):
        """The trace's lines since the last call (JSON Lines), when the session keeps a trace."""
        pointer = library.drops_run_take_trace(self._run(), ctypes.byref(self._size))
        if not self._size.value:
            return ""
        return ctypes.string_at(pointer, self._size.value).decode("utf-8")

    @staticmethod
    def _key(usage, modifiers):
        key = _Key()
        if not library.drops_key_for_usage(usage, _modifier_bits(modifiers), ctypes.byref(key)):
            return None
        return key

    def press(self, usage, *modifiers):
        """Presses the key at a USB HID usage (keyboard page; 0x29 is Esc) now, with the
        modifiers held ("shift", "caps_lock", "alt", "ctrl"). False for a key the PC-98
        keyboard lacks, and where no key can come now (after the end, with keys_closed)."""
        key = self._key(usage, modifiers)
        if key is None:
            return False
        return library.drops_run_press_key(self._run(), ctypes.byref(key)) == _OK

    def schedule(self, at_seconds, usage, *modifiers):
        """Presses a key at a virtual time (before the first step, for keys_closed). False
        for a key the PC-98 keyboard lacks."""
        key = self._key(usage, modifiers)
        if key is None:
            return False
        if not at_seconds >= 0:
            raise ValueError(f"drops: not a time for a key: {at_seconds!r}")
        at_us = float(at_seconds) * 1e6
        return library.drops_run_schedule_key(self._run(), at_us, ctypes.byref(key)) == _OK

    def hold(self, *modifiers):
        """Holds GRPH ("alt") and CTRL ("ctrl") from now on; none given lets them go."""
        library.drops_run_set_held(self._run(), _modifier_bits(modifiers))

    # The player, as the window has it.

    def set_paused(self, paused=True):
        """Pauses the run (steps then move nothing) or lets it go on."""
        library.drops_run_set_paused(self._run(), 1 if paused else 0)

    def set_speed(self, speed):
        """The player's speed: virtual seconds per wall second, above 0 (float("inf"):
        unthrottled). It paces a front end that follows the wall clock; steps are in
        virtual time whatever the speed."""
        if library.drops_run_set_speed(self._run(), float(speed)) == _ERROR:
            raise ValueError(f"drops: not a speed: {speed!r}")

    def seek_to(self, seconds):
        """Seeks to a virtual time: the next steps replay the run unseen up to it (as the
        same keys give the same run), then go on from there."""
        if not 0 <= seconds < float("inf") or \
                library.drops_run_seek_to(self._run(), float(seconds) * 1e6) == _ERROR:
            raise ValueError(f"drops: not a time to seek to: {seconds!r}")

    def state(self):
        """The player's state as a dict: paused, seeking, fast_forward, awaiting_key (the
        program waits for a key only a person can give), ended (booleans), cycle (the
        animation cycles begun), speed, pace (the speed now) and position (seconds)."""
        state = _State()
        library.drops_run_state(self._run(), ctypes.byref(state))
        result = {name: bool(getattr(state, name))
                  for name in ("paused", "seeking", "fast_forward", "awaiting_key", "ended")}
        result.update(cycle=state.cycle, speed=state.speed, pace=state.pace,
                      position=state.position_us / 1e6)
        return result

    def take_landing(self):
        """How the last seek landed, once: "target", "awaiting_key", "run_ended", or None."""
        return _LANDINGS.get(library.drops_run_take_landing(self._run()))

    def request_end(self):
        """Asks the program to end as Esc ends it, at once; the next step runs the way out."""
        library.drops_run_request_end(self._run())

    def close(self):
        """Ends the run if it is still going and frees it."""
        if self._handle:
            library.drops_run_destroy(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        # At interpreter exit the module's globals may be gone already.
        if getattr(self, "_handle", None) and library is not None:
            self.close()
