# SPDX-License-Identifier: MIT
"""The Python package (python/drops) over libdrops: the whole run from Python against the
trace golden, steps, frames, samples, keys and events, range checks, threads, and the
library's exported symbols. Run by ctest with the build's package first on PYTHONPATH:

    PYTHONPATH=build/python DROPS_SOURCE_DIR=. python3 tests/python/test_drops.py
"""
import array
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import drops

SOURCE = os.environ.get("DROPS_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "expected", "full_run.trace.jsonl")
ESC = 0x29


class WholeRun(unittest.TestCase):
    def test_the_trace_is_the_golden_line_for_line(self):
        # The run of `drops --headless --keys '' > file`, ten seconds of virtual time a step.
        trace = []
        samples = 0
        steps = 0
        events = []
        with drops.Session(keys_closed=True, stdout_is_console=False, trace=True,
                           events=True) as session:
            self.assertIsNone(session.exit_code)  # still running
            while session.step(10):
                steps += 1
                trace.append(session.take_trace())
                samples += len(session.take_samples())
                events += session.take_events()
            trace.append(session.take_trace())
            samples += len(session.take_samples())
            events += session.take_events()
            self.assertTrue(session.ended)
            self.assertEqual(session.exit_code, 0)
            end = session.time
            self.assertFalse(session.seek_to(1))  # nothing left to seek in
        landings = [event for event in events if event.kind == "landing"]
        self.assertEqual(len(landings), 395)
        self.assertEqual([event.number for event in landings], list(range(1, 396)))
        self.assertEqual(sum(event.kind == "cycle" for event in events), 395)
        self.assertEqual(events[-1], drops.Event(kind="end", number=0, time=712.90424))
        with open(GOLDEN, encoding="utf-8") as golden:
            expected = golden.read().splitlines()
        actual = "".join(trace).splitlines()
        for number, (got, want) in enumerate(zip(actual, expected), start=1):
            self.assertEqual(got, want, f"first difference at line {number}")
        self.assertEqual(len(actual), len(expected), "as many lines as the golden")
        self.assertGreater(steps, 60)
        # Every sample of the run up to its end, at 48 kHz.
        self.assertAlmostEqual(samples, end * drops.SAMPLE_RATE_HZ, delta=1)


class Stepping(unittest.TestCase):
    def test_steps_frames_samples_and_esc(self):
        with drops.Session(trace=True) as session:
            self.assertEqual(session.frame_number, 0)
            self.assertTrue(session.step(3))
            self.assertGreaterEqual(session.time, 3)
            number = session.frame_number
            self.assertGreater(number, 0)
            picture = session.frame()
            earlier = session.picture_changes
            self.assertIsInstance(picture, bytes)
            self.assertEqual(len(picture), drops.FRAME_WIDTH * drops.FRAME_HEIGHT * 4)
            self.assertEqual(set(picture[3::4]), {255})  # opaque
            pixels = {picture[at:at + 4] for at in range(0, len(picture), 4)}
            self.assertGreater(len(pixels), 1)  # the prompt is drawn
            sound = session.take_samples()
            self.assertIsInstance(sound, array.array)
            self.assertEqual(sound.typecode, "h")
            self.assertAlmostEqual(len(sound), session.time * drops.SAMPLE_RATE_HZ, delta=1)
            self.assertEqual(len(session.take_samples()), 0)  # taken already
            self.assertTrue(session.step(0.01))  # a refresh lasts 17.7 ms
            self.assertEqual(session.frame_number, number + 1)
            # Where the next refresh's picture may differ: within the frame; all of it from
            # a picture never given.
            session.frame()
            x, y, width, height = session.frame_changed(earlier)
            self.assertLessEqual(x + width, drops.FRAME_WIDTH)
            self.assertLessEqual(y + height, drops.FRAME_HEIGHT)
            self.assertEqual(session.frame_changed(), (0, 0, drops.FRAME_WIDTH, drops.FRAME_HEIGHT))
            # A picture kept up to date by its changed rows alone is the frame, step by step.
            kept = bytearray(len(picture))
            self.assertEqual(session.update_frame(kept), (0, 0, drops.FRAME_WIDTH, drops.FRAME_HEIGHT))
            for _ in range(40):
                shown = session.picture_changes
                self.assertTrue(session.step(0.02))
                x, y, width, height = session.update_frame(kept, shown)
                self.assertLess(width * height, drops.FRAME_WIDTH * drops.FRAME_HEIGHT)
                self.assertEqual(bytes(kept), session.frame())
            for bad in (bytes(len(picture)), bytearray(10), memoryview(kept)[1:], 5):
                self.assertRaises(ValueError, lambda: session.update_frame(bad, 0))
            self.assertTrue(session.press(ESC))
            while session.step(0.1):
                pass
            self.assertEqual(session.exit_code, 0)
            last = session.take_trace().splitlines()[-1]
            self.assertRegex(last, r'"ev":"end","exit":0,"reason":"esc"')
            self.assertFalse(session.press(0))  # no PC-98 key

    def test_a_scheduled_key_comes_at_its_time(self):
        with drops.Session(keys_closed=True, trace=True) as session:
            self.assertTrue(session.schedule(2.5, ESC))
            while session.step(1):
                pass
            self.assertRegex(session.take_trace(), r'"reason":"esc"')

    def test_the_player_pauses_and_seeks(self):
        with drops.Session(keys_closed=True, stdout_is_console=False, trace=True) as session:
            self.assertTrue(session.step(1))
            session.set_paused()
            at = session.time
            self.assertTrue(session.step(1))
            self.assertEqual(session.time, at)  # nothing runs while paused
            self.assertTrue(session.state()["paused"])
            session.set_paused(False)
            session.set_speed(4)
            self.assertEqual(session.state()["speed"], 4)
            session.take_trace()
            session.seek_to(700)
            landing = None
            while landing is None and session.step(0.1):
                landing = session.take_landing()
            self.assertEqual(landing, "target")
            state = session.state()
            self.assertFalse(state["seeking"])
            self.assertGreaterEqual(state["position"], 700)
            self.assertGreater(state["cycle"], 380)
            while session.step(10):
                pass
            # The run from the seek on is the golden's from there.
            with open(GOLDEN, encoding="utf-8") as golden:
                expected = golden.read().splitlines()
            shown = session.take_trace().splitlines()
            self.assertIn(shown[0], expected)
            self.assertEqual(shown[-5:], expected[-5:])
            with self.assertRaises(ValueError):
                session.seek_to(-1)
            with self.assertRaises(ValueError):
                session.set_speed(0)

    def test_a_machine_it_does_not_run_and_unknown_names_are_refused(self):
        with self.assertRaises(ValueError):
            drops.Session(colours=7)
        with self.assertRaises(TypeError):
            drops.Session(colour=16)
        with self.assertRaises(ValueError):
            drops.Session().press(ESC, "meta")
        session = drops.Session()
        session.close()
        session.close()  # twice is harmless
        with self.assertRaises(ValueError):
            session.step(1)


class Ranges(unittest.TestCase):
    def test_values_outside_their_range_raise_value_error_and_never_wrap(self):
        with drops.Session(keys_closed=True) as session:
            refused = [
                lambda: session.press(0x10029),  # 0x29 (Esc) were it wrapped
                lambda: session.press(-1),
                lambda: session.press(True),
                lambda: session.schedule(1e300, ESC),
                lambda: session.schedule(drops.LATEST_TIME_SECONDS + 0.001, ESC),
                lambda: session.schedule(float("nan"), ESC),
                lambda: session.seek_to(-1),
                lambda: session.seek_to(float("inf")),
                lambda: session.set_speed(0),
                lambda: session.set_speed(drops.FASTEST_SPEED * 1.01),
                lambda: session.set_speed(1e300),
                lambda: session.frame_changed(2**32),
                lambda: session.advance(-1),
                lambda: drops.Session(text_lines=2**32 + 25),  # 25 were it wrapped
                lambda: drops.Session(timer_clock_hz=2**32 + 2457600),
                lambda: drops.Session(dos_version=100),  # the command line's 2.00 at least
                lambda: drops.Session(keys_closed=2),
                lambda: drops.Session(text_lines=25.0),
            ]
            for number, call in enumerate(refused):
                with self.subTest(number=number), self.assertRaises(ValueError):
                    call()
            # At the bounds: taken.
            self.assertTrue(session.schedule(drops.LATEST_TIME_SECONDS, ESC))
            session.set_speed(drops.SLOWEST_SPEED)
            session.set_speed(float("inf"))
            self.assertTrue(session.seek_to(drops.LATEST_TIME_SECONDS))
            drops.Session(dos_version=200).close()


class Threads(unittest.TestCase):
    def test_two_threads_on_one_session_never_crash_it(self):
        # ctypes lets go of the interpreter's lock in every call: without the session's own
        # lock two threads would be in one run at once.
        for _ in range(20):
            session = drops.Session(keys_closed=True, trace=True, events=True)
            errors = []

            def stepper():
                try:
                    for _ in range(30):
                        if not session.step(0.05):
                            break
                        session.take_samples()
                except ValueError:
                    pass  # closed by the other thread
                except Exception as error:  # noqa: BLE001 - any other is the failure
                    errors.append(error)

            def watcher():
                try:
                    for _ in range(30):
                        session.frame()
                        session.state()
                        session.take_trace()
                        session.take_events()
                        session.press(0x04)
                        session.seek_to(0.5)
                    session.close()
                except ValueError:
                    pass
                except Exception as error:  # noqa: BLE001
                    errors.append(error)

            threads = [threading.Thread(target=stepper), threading.Thread(target=watcher)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            session.close()
            self.assertEqual(errors, [])


class Package(unittest.TestCase):
    def test_a_missing_library_names_all_three_places(self):
        with tempfile.TemporaryDirectory(prefix="drops-no-library-") as scratch:
            package = os.path.join(scratch, "drops")
            shutil.copytree(os.path.dirname(drops.__file__), package)
            with open(os.path.join(package, "_build.py"), "w", encoding="utf-8") as build:
                build.write("LIBRARY = None\n")
            environment = {name: value for name, value in os.environ.items()
                           if name not in ("DROPS_LIBRARY", "LD_LIBRARY_PATH", "LD_PRELOAD")}
            environment["PYTHONPATH"] = scratch
            environment["ASAN_OPTIONS"] = "verify_asan_link_order=0"
            for named in (None, os.path.join(scratch, "no", "libdrops.so.0")):
                run = dict(environment)
                if named:
                    run["DROPS_LIBRARY"] = named
                said = subprocess.run([sys.executable, "-c", "import drops"], env=run,
                                      cwd=scratch, capture_output=True, text=True)
                if said.returncode == 0 and not named:
                    self.skipTest("a libdrops is installed on this system")
                self.assertNotEqual(said.returncode, 0)
                self.assertIn("ImportError: drops: libdrops cannot be loaded", said.stderr)
                for place in ("DROPS_LIBRARY", "beside the package", "system"):
                    self.assertIn(place, said.stderr)

    def test_the_version_is_the_releases(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as cmake:
            version = re.search(r"project\(drops VERSION ([0-9.]+)", cmake.read()).group(1)
        self.assertEqual(drops.__version__, version)


class Library(unittest.TestCase):
    @unittest.skipUnless(shutil.which("nm"), "nm (binutils) is not installed")
    def test_it_exports_the_c_api_and_nothing_else(self):
        with open(os.path.join(SOURCE, "include", "drops", "drops.h"), encoding="utf-8") as header:
            text = header.read()
        # Every function of the header, and every one marked for export.
        declared = set(re.findall(r"^(?:DROPS_API )?[a-z].*?\b(drops_\w+)\(", text, re.M))
        marked = set(re.findall(r"^DROPS_API .*?\b(drops_\w+)\(", text, re.M))
        self.assertEqual(marked, declared, "a function of drops.h without DROPS_API")
        path = drops.library._name
        symbols = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                                 capture_output=True, text=True).stdout.split("\n")
        exported = {line.split()[-1] for line in symbols if line.strip()}
        self.assertGreater(len(declared), 15)
        self.assertEqual(exported, declared)
        # The Debian package's symbols file lists the same functions (dpkg-gensymbols fails
        # the package build on any one it lacks).
        with open(os.path.join(SOURCE, "debian", "libdrops0.symbols"), encoding="utf-8") as listed:
            in_package = set(re.findall(r"^ (drops_\w+)@Base ", listed.read(), re.M))
        self.assertEqual(in_package, declared, "debian/libdrops0.symbols")

    @unittest.skipUnless(shutil.which("cmake") and shutil.which("pkg-config") and shutil.which("cc"),
                         "cmake, pkg-config or a C compiler is not installed")
    def test_installed_it_builds_a_c_program_by_pkg_config_and_imports_in_python(self):
        build = os.path.dirname(os.path.abspath(drops.library._name))
        with tempfile.TemporaryDirectory(prefix="drops-library-") as scratch:
            prefix = os.path.join(scratch, "prefix")
            subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                           capture_output=True)
            pc = [os.path.join(root, name) for root, _, names in os.walk(prefix)
                  for name in names if name == "drops.pc"]
            self.assertEqual(len(pc), 1)
            tools = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc[0]))
            tools.pop("LD_PRELOAD", None)  # the compiler runs without the sanitizers
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "drops"], env=tools,
                                   check=True, capture_output=True, text=True).stdout.split()
            program = os.path.join(scratch, "first_seconds.c")
            with open(program, "w", encoding="utf-8") as source:
                source.write(FIRST_SECONDS)
            binary = os.path.join(scratch, "first_seconds")
            subprocess.run(["cc", program, "-o", binary, *flags], env=tools, check=True)
            libdir = next(flag[2:] for flag in flags if flag.startswith("-L"))
            run = dict(os.environ, LD_LIBRARY_PATH=libdir)
            out = subprocess.run([binary], env=run, check=True, capture_output=True,
                                 text=True).stdout
            self.assertRegex(out, r"^refresh [1-9][0-9]* at 2\.0[0-9]* s\n$")
            # The installed module, from another folder, finds the installed library.
            modules = os.path.dirname(os.path.dirname(next(
                os.path.join(root, name) for root, _, names in os.walk(prefix)
                for name in names if name == "__init__.py" and os.path.basename(root) == "drops")))
            run["PYTHONPATH"] = modules
            out = subprocess.run(
                [sys.executable, "-c",
                 "import drops; s = drops.Session(); s.step(1); print(s.frame_number > 0)"],
                env=run, cwd=scratch, check=True, capture_output=True, text=True).stdout
            self.assertEqual(out, "True\n")


# A C program of another project: two seconds of the run through the installed library.
FIRST_SECONDS = r"""
#include <drops/drops.h>
#include <stdio.h>

int main(void) {
  drops_config config;
  config.size = sizeof config;
  drops_config_default(&config);
  drops_run* run = drops_run_create(&config);
  if (!run || drops_run_advance(run, 2e6) != DROPS_RUN_SUSPENDED) return 1;
  printf("refresh %u at %.3f s\n", (unsigned)drops_run_frame_number(run),
         drops_run_time_us(run) / 1e6);
  drops_run_destroy(run);
  return 0;
}
"""


if __name__ == "__main__":
    unittest.main(verbosity=2)
