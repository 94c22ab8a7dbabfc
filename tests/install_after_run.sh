#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a new user does from a clean copy of the sources: `scripts/run --version`, then
# `cmake --install build --prefix P`; the installed program then records an MP4. The copy
# holds the files git tracks (as they are in the working tree) and no build folder.
# Usage: install_after_run.sh SOURCE_FOLDER
set -euo pipefail
source=$1
if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: no clean copy to make" >&2
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/drops-install-after-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/drops"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$scratch/drops"

cd "$scratch/drops"
# No more build jobs than the machine's other users leave room for.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
scripts/run --version >"$scratch/run.log" || { cat "$scratch/run.log" >&2; exit 1; }
grep -q '^drops [0-9]' "$scratch/run.log" || { cat "$scratch/run.log" >&2; exit 1; }
cmake --install build --prefix "$scratch/prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/no-settings" \
  "$scratch/prefix/bin/drops" --headless --keys '' --duration 1 --record-video "$scratch/run.mp4" \
  </dev/null
# An MP4 opens with its file type box.
[[ $(head -c 8 "$scratch/run.mp4" | tail -c 4) == ftyp ]] || { echo "no MP4 written" >&2; exit 1; }
echo "installed from a clean copy and recorded $(stat -c %s "$scratch/run.mp4") bytes of MP4"
