# SPDX-License-Identifier: MIT
"""The Python package as a user installs it: pip install from the source tree into a fresh
virtual environment (offline: Debian's setuptools and wheel, --no-build-isolation), then the
whole run from Python there against the trace golden, with the library DROPS_LIBRARY names.

    DROPS_SOURCE_DIR=. DROPS_LIBRARY=build/libdrops.so.0 python3 tests/python/test_package.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["DROPS_SOURCE_DIR"]
LIBRARY = os.environ["DROPS_LIBRARY"]
GOLDEN = os.path.join(SOURCE, "tests", "expected", "full_run.trace.jsonl")
# Debian's python3, whose setuptools and wheel the build uses.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

WHOLE_RUN = r"""
import sys, drops
with drops.Session(keys_closed=True, stdout_is_console=False, trace=True, events=True) as s:
    trace, events = [], []
    while s.step(30):
        trace.append(s.take_trace())
        events += s.take_events()
    trace.append(s.take_trace())
    events += s.take_events()
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("".join(trace))
    print(drops.__version__, sum(e.kind == "landing" for e in events), s.exit_code, drops.__file__)
"""


class PipInstall(unittest.TestCase):
    def test_pip_install_into_a_fresh_venv_then_the_whole_run(self):
        with tempfile.TemporaryDirectory(prefix="drops-venv-") as scratch:
            # A copy of what the build reads (pip builds in the tree it is given).
            tree = os.path.join(scratch, "tree")
            shutil.copytree(os.path.join(SOURCE, "python"), os.path.join(tree, "python"),
                            ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
            shutil.copy(os.path.join(SOURCE, "CMakeLists.txt"), tree)
            venv = os.path.join(scratch, "venv")
            subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", venv], check=True)
            python = os.path.join(venv, "bin", "python")
            environment = {name: value for name, value in os.environ.items()
                           if name not in ("PYTHONPATH", "LD_PRELOAD")}
            environment["PIP_NO_INDEX"] = "1"
            subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                            "--no-cache-dir", os.path.join(tree, "python")],
                           env=environment, cwd=scratch, check=True)
            trace = os.path.join(scratch, "trace.jsonl")
            environment["DROPS_LIBRARY"] = os.path.abspath(LIBRARY)
            out = subprocess.run([python, "-c", WHOLE_RUN, trace], env=environment, cwd=scratch,
                                 check=True, capture_output=True, text=True).stdout.split()
            version, landings, exit_code, where = out
            self.assertTrue(where.startswith(venv), where)  # the installed package
            self.assertEqual((landings, exit_code), ("395", "0"))
            with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as cmake:
                self.assertIn(f"project(drops VERSION {version}", cmake.read())
            with open(trace, encoding="utf-8") as got, open(GOLDEN, encoding="utf-8") as want:
                self.assertTrue(got.read() == want.read(), "the trace differs from the golden")


if __name__ == "__main__":
    unittest.main(verbosity=2)
