#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""drops' own code is under the MIT licence: LICENSE says so, every source file names it in
its first comment (an SPDX line within its first lines), and the AppStream file gives the
project's and its own metadata's licences.

    licence_test.py SOURCE_FOLDER
"""

import os
import re
import subprocess
import sys

source = sys.argv[1]
SPDX = "SPDX-License-Identifier: MIT"
# What is source: code, build files, scripts, page files and the manual's roff.
SOURCE_SUFFIXES = {".c", ".cpp", ".h", ".js", ".py", ".sh", ".cmake", ".in", ".map", ".html",
                   ".css", ".6", ".rc"}
SOURCE_NAMES = {"CMakeLists.txt", "rules"}
# Without a suffix: the scripts (they start with #!).
failures = []


def files():
    if os.path.isdir(os.path.join(source, ".git")) or os.path.isfile(os.path.join(source, ".git")):
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                                 "--exclude-standard"], capture_output=True, check=True).stdout
        return [name for name in listed.decode().split("\0")
                if name and os.path.isfile(os.path.join(source, name))]
    found = []  # a copy without git (an unpacked release): all but build folders
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [name for name in subfolders
                         if not re.match(r"(build|out|node_modules|\.)", name)]
        found += [os.path.relpath(os.path.join(folder, name), source) for name in names]
    return found


def is_source(name):
    base = os.path.basename(name)
    if name.startswith(("fuzz/corpus/", "tests/expected/")) or base.startswith("HELPER-"):
        return False
    suffix = os.path.splitext(base)[1]
    if suffix in SOURCE_SUFFIXES or base in SOURCE_NAMES:
        return True
    if not suffix:
        with open(os.path.join(source, name), "rb") as file:
            return file.read(2) == b"#!"
    return False


checked = 0
for name in sorted(files()):
    if not is_source(name):
        continue
    checked += 1
    with open(os.path.join(source, name), encoding="utf-8", errors="replace") as file:
        head = [file.readline() for _ in range(3)]
    if not any(SPDX in line for line in head):
        failures.append(f"{name}: no '{SPDX}' in its first comment")

with open(os.path.join(source, "LICENSE"), encoding="utf-8") as file:
    licence = file.read()
if not licence.startswith("MIT License\n") or "Copyright (c) the drops authors" not in licence:
    failures.append("LICENSE is not the MIT licence of the drops authors")
with open(os.path.join(source, "data/io.github.drops.metainfo.xml"), encoding="utf-8") as file:
    metainfo = file.read()
for tag, value in (("project_license", "MIT"), ("metadata_license", "CC0-1.0")):
    if f"<{tag}>{value}</{tag}>" not in metainfo:
        failures.append(f"the AppStream file lacks <{tag}>{value}</{tag}>")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"licence: LICENSE, and an SPDX line in each of {checked} source files")
