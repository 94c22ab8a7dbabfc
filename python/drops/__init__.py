# SPDX-License-Identifier: MIT
"""A run of drops on its emulated PC-98, from Python: the core's C API (libdrops) through
ctypes, with the standard library alone.

    import drops
    with drops.Session(keys_closed=True, trace=True, events=True) as session:
        while session.step(0.1):          # 100 ms of virtual time a step
            picture = session.frame()     # 640 x 400 RGBA, bytes
            sound = session.take_samples()  # array('h'), 48 kHz mono
            landings = [e for e in session.take_events() if e.kind == "landing"]
        print(session.exit_code, session.take_trace()[-80:])

A run is a pure function of its configuration and of its keys at their virtual times.
The library is, in this order: the file DROPS_LIBRARY names; libdrops.so.0 beside this
package (a build folder) or where cmake --install put it; the system's (the dynamic
loader's search path). Importing fails with ImportError naming all three when none loads.

Every method of a Session holds the session's lock: threads may share a session (each
call waits for the one before), though one thread a session is what a front end does.
"""

from __future__ import annotations

import array
import ctypes
import ctypes.util
import functools
import math
import os
import threading
from dataclasses import dataclass
from types import TracebackType
from typing import (Any, Callable, Concatenate, Dict, List, Optional, ParamSpec, Tuple, Type,
                    TypeVar, Union)

from . import _build

__all__ = ["Session", "Event", "FRAME_WIDTH", "FRAME_HEIGHT", "SAMPLE_RATE_HZ",
           "LATEST_TIME_SECONDS", "SLOWEST_SPEED", "FASTEST_SPEED", "library", "__version__"]

FRAME_WIDTH = 640
FRAME_HEIGHT = 400
SAMPLE_RATE_HZ = 48000
# The latest virtual time a run takes (a key's, a seek's), as drops.h's DROPS_LATEST_TIME_US.
LATEST_TIME_SECONDS = 86400.0
# The player's speeds, as DROPS_SLOWEST_SPEED and DROPS_FASTEST_SPEED (or float("inf")).
SLOWEST_SPEED = 0.01
FASTEST_SPEED = 1000.0
_FRAME_BYTES = FRAME_WIDTH * FRAME_HEIGHT * 4

_ERROR = -1
_OK = 0
_RUN_SUSPENDED = 1
_STILL_RUNNING = -2

_MODIFIERS = {"shift": 1, "caps_lock": 2, "alt": 4, "ctrl": 8}
_EVENT_KINDS = {1: "cycle", 2: "landing", 3: "tone", 4: "error", 5: "end"}
_LANDINGS: Dict[int, Optional[str]] = {0: None, 1: "target", 2: "awaiting_key", 3: "run_ended"}


class _Config(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("text_lines", ctypes.c_int),
        ("colours", ctypes.c_int),
        ("timer_clock_hz", ctypes.c_uint32),
        ("dos_version", ctypes.c_int),
        ("stdin_is_console", ctypes.c_int),
        ("stdout_is_console", ctypes.c_int),
        ("keys_closed", ctypes.c_int),
        ("trace", ctypes.c_int),
        ("events", ctypes.c_int),
    ]


# The options a Session takes: the configuration's fields, and the range of each's C type.
_OPTION_RANGES = {
    "text_lines": (-2**31, 2**31 - 1), "colours": (-2**31, 2**31 - 1),
    "timer_clock_hz": (0, 2**32 - 1), "dos_version": (-2**31, 2**31 - 1),
    "stdin_is_console": (0, 1), "stdout_is_console": (0, 1), "keys_closed": (0, 1),
    "trace": (0, 1), "events": (0, 1),
}


class _State(ctypes.Structure):
    _fields_: List[Tuple[str, Any]] = [
        (name, ctypes.c_int)
        for name in ("paused", "seeking", "fast_forward", "awaiting_key", "ended", "cycle")]
    _fields_ += [(name, ctypes.c_double) for name in ("speed", "pace", "position_us")]


class _Key(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint8)
                for name in ("key", "character", "trail", "number", "shift", "grph", "ctrl")]


class _Event(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("number", ctypes.c_int), ("at_us", ctypes.c_double),
                ("value", ctypes.c_double), ("divisor", ctypes.c_int), ("length", ctypes.c_int)]


@dataclass(frozen=True)
class Event:
    """An event of the run (drops_run_take_event): kind "cycle" (number from 1, value the
    fall step), "landing" (number from 1), "tone" (the landing's number, value its frequency
    in Hz, divisor and length in timer ticks, both 0 for one the beeper cannot play),
    "error" (number: its code) or "end" (number: the exit code); time in seconds."""
    kind: str
    number: int
    time: float
    value: float = 0.0
    divisor: int = 0
    length: int = 0


_SONAME = "libdrops.so.0"


def _load() -> ctypes.CDLL:
    tried: List[str] = []
    named = os.environ.get("DROPS_LIBRARY")
    here = os.path.dirname(os.path.abspath(__file__))
    beside = [os.path.join(folder, name) for folder in (here, os.path.dirname(here))
              for name in (_SONAME, "libdrops.so")]
    if _build.LIBRARY:
        beside.append(_build.LIBRARY)
    if named:
        try:
            return ctypes.CDLL(named)
        except OSError as error:
            tried.append(f"DROPS_LIBRARY={named!r}: {error}")
    else:
        tried.append("DROPS_LIBRARY is not set")
        for path in beside:
            if os.path.exists(path):
                try:
                    return ctypes.CDLL(path)
                except OSError as error:
                    tried.append(f"{path}: {error}")
                    break
        else:
            tried.append("no " + _SONAME + " beside the package (" + ", ".join(beside) + ")")
        try:
            return ctypes.CDLL(_SONAME)
        except OSError:
            found = ctypes.util.find_library("drops")
            if found:
                try:
                    return ctypes.CDLL(found)
                except OSError as error:
                    tried.append(f"{found}: {error}")
            tried.append(f"no {_SONAME} on the system (the dynamic loader's search path)")
    if named:
        tried.append("(with DROPS_LIBRARY set, neither the library beside the package nor the "
                     "system's is tried)")
    raise ImportError("drops: libdrops cannot be loaded: " + "; ".join(tried) +
                      ". Set DROPS_LIBRARY to the path of libdrops.so.0, put it beside the "
                      "package, or install it (cmake --install)")


_Signature = Tuple[Any, List[Any]]


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    run_p = ctypes.c_void_p
    signatures: Dict[str, _Signature] = {
        "drops_version": (ctypes.c_char_p, []),
        "drops_config_default": (ctypes.c_int, [ctypes.POINTER(_Config)]),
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
        "drops_run_take_event": (ctypes.c_int, [run_p, ctypes.POINTER(_Event)]),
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


library: ctypes.CDLL = _declare(_load())
# The release's version, as the library says it.
__version__: str = library.drops_version().decode("ascii")

Number = Union[int, float]


def _modifier_bits(modifiers: Tuple[str, ...]) -> int:
    bits = 0
    for name in modifiers:
        if name not in _MODIFIERS:
            raise ValueError(f"no such modifier: {name!r} (one of {', '.join(_MODIFIERS)})")
        bits |= _MODIFIERS[name]
    return bits


def _usage(usage: int) -> int:
    # An int that fits uint16_t, never one that wraps into another key (0x10029 is no Esc).
    if isinstance(usage, bool) or not isinstance(usage, int) or not 0 <= usage <= 0xFFFF:
        raise ValueError(f"drops: not a USB HID usage (0 to 0xFFFF): {usage!r}")
    return usage


def _seconds(seconds: Number, what: str, endless: bool = False) -> float:
    """Seconds of virtual time as the C API's microseconds, from 0 to the latest time a run
    takes (or +infinity where `endless`)."""
    if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
        raise ValueError(f"drops: not a time {what}: {seconds!r}")
    value = float(seconds)
    if not (0 <= value <= LATEST_TIME_SECONDS or (endless and value == math.inf)):
        latest = f"0 to {LATEST_TIME_SECONDS:g} s" + (", or inf" if endless else "")
        raise ValueError(f"drops: not a time {what} ({latest}): {seconds!r}")
    return value * 1e6


_P = ParamSpec("_P")
_R = TypeVar("_R")


def _locked(method: Callable[Concatenate["Session", _P], _R]) -> Callable[Concatenate["Session", _P], _R]:
    """The method, holding the session's lock: ctypes lets go of the interpreter's lock
    during a call, so that without it two threads could be in one run at once."""
    @functools.wraps(method)
    def call(session: "Session", /, *arguments: _P.args, **keywords: _P.kwargs) -> _R:
        with session._lock:
            return method(session, *arguments, **keywords)
    return call


class Session:
    """One run of the program. Keyword arguments override the machine's defaults:
    text_lines (20 or 25), colours (8 or 16), timer_clock_hz (2457600 or 1996800),
    dos_version (e.g. 500 for 5.00; 200 to 9999), stdin_is_console, stdout_is_console
    (False: the error report goes to a redirected output), keys_closed (True: no key comes
    but those scheduled before the first step, and a wait for another ends the run), trace
    (True: keep the trace's lines for take_trace), events (True: keep the run's events for
    take_events). Times are in seconds of virtual time, from 0 to LATEST_TIME_SECONDS.
    A value outside its range raises ValueError, a name that is none TypeError."""

    def __init__(self, **options: Union[int, bool]) -> None:
        self._lock = threading.RLock()
        self._handle: Optional[int] = None
        config = _Config()
        config.size = ctypes.sizeof(config)
        library.drops_config_default(ctypes.byref(config))
        for name, value in options.items():
            if name not in _OPTION_RANGES:
                raise TypeError(f"no such option: {name!r} (one of {', '.join(_OPTION_RANGES)})")
            if not isinstance(value, int):
                raise ValueError(f"drops: {name} is a whole number, not {value!r}")
            low, high = _OPTION_RANGES[name]
            number = int(value)
            if not low <= number <= high:
                raise ValueError(f"drops: {name}={value!r} is not a machine this program runs")
            setattr(config, name, number)
        handle = library.drops_run_create(ctypes.byref(config))
        if not handle:
            raise ValueError("drops: not a machine this program runs: " +
                             ", ".join(f"{name}={value!r}" for name, value in options.items()))
        self._handle = handle
        self._size = ctypes.c_size_t()

    def _run(self) -> int:
        if not self._handle:
            raise ValueError("drops: this session is closed")
        return self._handle

    @_locked
    def advance(self, until_seconds: Number) -> bool:
        """Runs to the first display refresh at or after `until_seconds` of virtual time
        since the start (float("inf"): to the end), or to the program's end. True while the
        program goes on."""
        if isinstance(until_seconds, (int, float)) and not isinstance(until_seconds, bool) \
                and until_seconds > LATEST_TIME_SECONDS:
            until_seconds = math.inf  # as the C API: past the latest time is to the end
        until_us = _seconds(until_seconds, "to advance to", endless=True)
        result = library.drops_run_advance(self._run(), until_us)
        if result == _ERROR:
            raise ValueError(f"drops: not a time to advance to: {until_seconds!r}")
        return bool(result == _RUN_SUSPENDED)

    def step(self, seconds: Number) -> bool:
        """Runs `seconds` of virtual time on from now, to the first display refresh at or
        after it (as `advance` does). True while the program goes on."""
        with self._lock:
            return bool(self.advance(self.time + seconds))

    @property
    def time(self) -> float:
        """The virtual time since the start, in seconds."""
        with self._lock:
            return float(library.drops_run_time_us(self._run())) / 1e6

    @property
    def time_us(self) -> int:
        """The virtual time since the start, in whole microseconds."""
        with self._lock:
            return int(library.drops_run_time_us(self._run()))

    @property
    def ended(self) -> bool:
        with self._lock:
            return bool(library.drops_run_ended(self._run()) != 0)

    @property
    def exit_code(self) -> Optional[int]:
        """The program's exit code once it has ended (1 after a fault of the run itself);
        None while it still runs."""
        with self._lock:
            code = int(library.drops_run_exit_code(self._run()))
            return None if code == _STILL_RUNNING else code

    @property
    def frame_number(self) -> int:
        """The number of the display refresh the last step stopped at (0 before the first)."""
        with self._lock:
            return int(library.drops_run_frame_number(self._run()))

    @property
    def picture_changes(self) -> int:
        """How many different pictures the steps have stopped at so far."""
        with self._lock:
            return int(library.drops_run_picture_changes(self._run()))

    @_locked
    def frame(self) -> bytes:
        """The picture of the refresh the last step stopped at: 640 x 400 RGBA, as bytes."""
        return ctypes.string_at(library.drops_run_frame_rgba(self._run()), _FRAME_BYTES)

    @_locked
    def frame_changed(self, since: int = 0xFFFFFFFF) -> Tuple[int, int, int, int]:
        """Where frame() may differ from the frame it gave when picture_changes was `since`
        (0 to 0xFFFFFFFF): (x, y, width, height), the whole frame for one it never gave,
        width and height 0 when nothing differs."""
        if isinstance(since, bool) or not isinstance(since, int) or not 0 <= since <= 0xFFFFFFFF:
            raise ValueError(f"drops: not a picture number (0 to 0xFFFFFFFF): {since!r}")
        rect = (ctypes.c_uint32 * 4)()
        library.drops_run_frame_changed(self._run(), since, rect)
        return (int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3]))

    @_locked
    def update_frame(self, picture: Any, since: int = 0xFFFFFFFF) -> Tuple[int, int, int, int]:
        """Brings `picture`, a writable buffer of 640 x 400 RGBA bytes (a bytearray) that
        holds frame() as it was when picture_changes was `since`, up to date, copying only
        the rows of the rectangle that may differ (a falling drop changes a small band of
        the screen); returns that rectangle as frame_changed() does. A `since` it never
        gave (such as the default) copies the whole frame."""
        if isinstance(since, bool) or not isinstance(since, int) or not 0 <= since <= 0xFFFFFFFF:
            raise ValueError(f"drops: not a picture number (0 to 0xFFFFFFFF): {since!r}")
        try:
            view = memoryview(picture)
        except TypeError:
            raise ValueError("drops: the picture is not a buffer of 640 x 400 RGBA bytes") from None
        with view:
            if view.readonly or not view.c_contiguous or view.nbytes != _FRAME_BYTES:
                raise ValueError(
                    "drops: the picture is not a writable buffer of 640 x 400 RGBA bytes")
            pixels = library.drops_run_frame_rgba(self._run())
            rect = (ctypes.c_uint32 * 4)()
            library.drops_run_frame_changed(self._run(), since, rect)
            x, y, width, height = (int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3]))
            if width and height:
                target = (ctypes.c_char * _FRAME_BYTES).from_buffer(view.cast("B"))
                start = 4 * FRAME_WIDTH * y
                ctypes.memmove(ctypes.addressof(target) + start, pixels + start,
                               4 * FRAME_WIDTH * height)
                del target
        return (x, y, width, height)

    @_locked
    def take_samples(self) -> "array.array[int]":
        """The beeper's 16-bit samples (48 kHz, mono) since the last call, as array('h')."""
        pointer = library.drops_run_take_samples(self._run(), ctypes.byref(self._size))
        samples = array.array("h")
        if self._size.value:
            # Copied once, straight from the library's buffer.
            taken = ctypes.c_char * (self._size.value * samples.itemsize)
            samples.frombytes(taken.from_address(pointer))
        return samples

    @_locked
    def take_trace(self) -> str:
        """The trace's lines since the last call (JSON Lines, docs/trace-format.md), when
        the session keeps a trace."""
        pointer = library.drops_run_take_trace(self._run(), ctypes.byref(self._size))
        if not self._size.value:
            return ""
        return ctypes.string_at(pointer, self._size.value).decode("utf-8")

    @_locked
    def take_events(self) -> List[Event]:
        """The run's events since the last call, oldest first, when the session keeps
        them (events=True): the whole run has 395 of kind "landing"."""
        taken: List[Event] = []
        event = _Event()
        while library.drops_run_take_event(self._run(), ctypes.byref(event)) == 1:
            taken.append(Event(kind=_EVENT_KINDS.get(event.kind, str(event.kind)),
                               number=event.number, time=event.at_us / 1e6, value=event.value,
                               divisor=event.divisor, length=event.length))
        return taken

    @staticmethod
    def _key(usage: int, modifiers: Tuple[str, ...]) -> Optional[_Key]:
        key = _Key()
        if not library.drops_key_for_usage(_usage(usage), _modifier_bits(modifiers),
                                           ctypes.byref(key)):
            return None
        return key

    @_locked
    def press(self, usage: int, *modifiers: str) -> bool:
        """Presses the key at a USB HID usage (keyboard page, 0 to 0xFFFF; 0x29 is Esc) now,
        with the modifiers held ("shift", "caps_lock", "alt", "ctrl"). False for a key the
        PC-98 keyboard lacks, and where no key can come now (after the end, with
        keys_closed)."""
        key = self._key(usage, modifiers)
        if key is None:
            return False
        return bool(library.drops_run_press_key(self._run(), ctypes.byref(key)) == _OK)

    @_locked
    def schedule(self, at_seconds: Number, usage: int, *modifiers: str) -> bool:
        """Presses a key at a virtual time (before the first step, for keys_closed). False
        for a key the PC-98 keyboard lacks."""
        at_us = _seconds(at_seconds, "for a key")
        key = self._key(usage, modifiers)
        if key is None:
            return False
        return bool(library.drops_run_schedule_key(self._run(), at_us, ctypes.byref(key)) == _OK)

    @_locked
    def hold(self, *modifiers: str) -> None:
        """Holds GRPH ("alt") and CTRL ("ctrl") from now on; none given lets them go."""
        library.drops_run_set_held(self._run(), _modifier_bits(modifiers))

    # The player, as the window has it.

    @_locked
    def set_paused(self, paused: bool = True) -> None:
        """Pauses the run (steps then move nothing) or lets it go on."""
        library.drops_run_set_paused(self._run(), 1 if paused else 0)

    @_locked
    def set_speed(self, speed: Number) -> None:
        """The player's speed: virtual seconds per wall second, SLOWEST_SPEED to
        FASTEST_SPEED (float("inf"): unthrottled). It paces a front end that follows the
        wall clock; steps are in virtual time whatever the speed."""
        if isinstance(speed, bool) or not isinstance(speed, (int, float)) or \
                library.drops_run_set_speed(self._run(), float(speed)) == _ERROR:
            raise ValueError(f"drops: not a speed ({SLOWEST_SPEED:g} to {FASTEST_SPEED:g}, "
                             f"or inf): {speed!r}")

    @_locked
    def seek_to(self, seconds: Number) -> bool:
        """Seeks to a virtual time: the next steps replay the run unseen up to it (as the
        same keys give the same run), then go on from there. False once the run has ended
        (nothing is left to seek in)."""
        said = library.drops_run_seek_to(self._run(), _seconds(seconds, "to seek to"))
        if said == _ERROR:
            raise ValueError(f"drops: not a time to seek to: {seconds!r}")
        return bool(said == _OK)

    @_locked
    def state(self) -> Dict[str, Union[bool, int, float]]:
        """The player's state as a dict: paused, seeking, fast_forward, awaiting_key (the
        program waits for a key only a person can give), ended (booleans), cycle (the
        animation cycles begun), speed, pace (the speed now) and position (seconds)."""
        state = _State()
        library.drops_run_state(self._run(), ctypes.byref(state))
        result: Dict[str, Union[bool, int, float]] = {
            name: bool(getattr(state, name))
            for name in ("paused", "seeking", "fast_forward", "awaiting_key", "ended")}
        result.update(cycle=int(state.cycle), speed=float(state.speed), pace=float(state.pace),
                      position=float(state.position_us) / 1e6)
        return result

    @_locked
    def take_landing(self) -> Optional[str]:
        """How the last seek landed, once: "target", "awaiting_key", "run_ended", or None."""
        return _LANDINGS.get(int(library.drops_run_take_landing(self._run())))

    @_locked
    def request_end(self) -> None:
        """Asks the program to end as Esc ends it, at once; the next step runs the way out."""
        library.drops_run_request_end(self._run())

    def close(self) -> None:
        """Ends the run if it is still going and frees it."""
        with self._lock:
            if self._handle:
                library.drops_run_destroy(self._handle)
                self._handle = None

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        # At interpreter exit the module's globals may be gone already; a session whose
        # construction failed has no lock.
        if getattr(self, "_handle", None) and library is not None:
            self.close()
