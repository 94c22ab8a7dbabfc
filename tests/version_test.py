#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every place that names the release's version says the one of project(VERSION) in
CMakeLists.txt: drops --version, the library's file name and soname and drops_version(),
drops.pc, drops/version.h, drops.__version__, the page's about line, drops.exe's version
resource (and the Windows zip's name, where a Windows build is there), the man page's
.TH line with the release's date, the AppStream release, NEWS.md and debian/changelog.

    version_test.py SOURCE_FOLDER BUILD_FOLDER VERSION
"""

import ctypes
import glob
import os
import re
import subprocess
import sys

source, build, version = sys.argv[1:4]
major, minor, patch = version.split(".")
failures = []


def check(what, found):
    if found != version:
        failures.append(f"{what}: {found!r}, not {version!r}")


def text(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def first(pattern, string, what):
    match = re.search(pattern, string, re.M)
    if not match:
        failures.append(f"{what}: nothing matches {pattern!r}")
        return None
    return match.group(1)


# NEWS.md: its newest entry is this version, with the release's date.
news = first(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)$", text(f"{source}/NEWS.md"), "NEWS.md")
check("NEWS.md's newest entry", news)
date = re.search(r"^## \S+ \((\d{4}-\d\d-\d\d)\)$", text(f"{source}/NEWS.md"), re.M).group(1)

# The program.
out = subprocess.run([f"{build}/drops", "--version"], capture_output=True, text=True,
                     check=True).stdout
check("drops --version", first(r"^drops (\S+)$", out.splitlines()[0], "drops --version"))
if "MIT licence" not in out:
    failures.append(f"drops --version names no licence: {out!r}")

# The library: its file name, its soname (0 until the ABI changes) and what it says.
library = f"{build}/libdrops.so.{version}"
if not os.path.exists(library):
    failures.append(f"no {library}: {sorted(glob.glob(build + '/libdrops.so*'))}")
else:
    dynamic = subprocess.run(["readelf", "-d", library], capture_output=True, text=True,
                             check=True).stdout
    soname = first(r"\(SONAME\)\s+Library soname: \[(.*)\]", dynamic, "the library's soname")
    if soname != "libdrops.so.0":
        failures.append(f"the library's soname is {soname}, not libdrops.so.0")
    function = ctypes.CDLL(library).drops_version
    function.restype = ctypes.c_char_p
    check("drops_version()", function().decode())

check("drops.pc", first(r"^Version: (\S+)$", text(f"{build}/drops.pc"), "drops.pc"))

header = text(f"{build}/generated/drops/version.h")
check("drops/version.h", ".".join(
    first(rf"^#define DROPS_VERSION_{part} (\d+)$", header, f"DROPS_VERSION_{part}") or "?"
    for part in ("MAJOR", "MINOR", "PATCH")))
check("DROPS_VERSION_STRING", first(r'^#define DROPS_VERSION_STRING "(.*)"$', header,
                                    "DROPS_VERSION_STRING"))

python = subprocess.run([sys.executable, "-c", "import drops; print(drops.__version__)"],
                        capture_output=True, text=True, env={**os.environ, "PYTHONPATH": f"{build}/python"})
check("drops.__version__", python.stdout.strip() or python.stderr.strip())

# The page says the version the core gives it.
page = text(f"{source}/web/page.js")
if "_drops_version()" not in page or 'id="about"' not in text(f"{source}/web/index.html"):
    failures.append("the page's about line does not show drops_version()")
site = f"{source}/build-web/site/drops.js"
if os.path.exists(site) and "_drops_version" not in text(site):
    failures.append(f"{site} does not export drops_version")

# drops.exe's version resource, as every build writes it, and a Windows build's own.
resource = text(f"{build}/generated/drops.rc")
check("drops.rc FILEVERSION", ".".join(
    (first(r"^FILEVERSION (\d+),(\d+),(\d+),0$", resource, "FILEVERSION") and
     re.search(r"^FILEVERSION (\d+),(\d+),(\d+),0$", resource, re.M).groups()) or "?"))
check("drops.rc ProductVersion", first(r'VALUE "ProductVersion", "(.*)"', resource,
                                       "ProductVersion"))
exe = f"{source}/build-windows/build/drops.exe"
if os.path.exists(exe):
    with open(exe, "rb") as file:
        binary = file.read()
    key = "ProductVersion\0".encode("utf-16-le")
    at = binary.find(key)
    if at < 0:
        failures.append(f"{exe} has no version resource")
    else:
        value = binary[at + len(key):at + len(key) + 64].decode("utf-16-le", "replace")
        check("drops.exe's ProductVersion", value.lstrip("\0").split("\0")[0])
for archive in glob.glob(f"{source}/build-windows/drops-*windows-x64*.zip"):
    name = os.path.basename(archive)
    if name != "drops-windows-x64.zip":  # the name before the zip carried its version
        check(f"the Windows zip {name}", first(r"^drops-(\d+\.\d+\.\d+)-windows", name, name))

# The manuals and the AppStream file, with the release's date.
for name in ("drops.6", "drops.ja.6"):
    if name != "drops.6" and not os.path.exists(f"{build}/{name}"):
        continue
    th = re.search(r'^\.TH DROPS 6 "(.*?)" "drops (.*?)"', text(f"{build}/{name}"), re.M)
    check(f"{name}'s .TH", th and th.group(2))
    if th and th.group(1) != date:
        failures.append(f"{name}'s date is {th.group(1)}, not the release's {date}")
metainfo = text(f"{build}/io.github.drops.metainfo.xml")
release = re.search(r'<release version="(.*?)" date="(.*?)"', metainfo)
check("the AppStream release", release and release.group(1))
if release and release.group(2) != date:
    failures.append(f"the AppStream release's date is {release.group(2)}, not {date}")

# The Debian packaging's version: the release's, with the packaging's own revision.
changelog = f"{source}/debian/changelog"
if os.path.exists(changelog):
    check("debian/changelog", first(r"^drops \(([^-)]+)(?:-\d+)?\)", text(changelog),
                                    "debian/changelog"))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"version {version} everywhere")
