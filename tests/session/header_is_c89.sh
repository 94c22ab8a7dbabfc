#!/bin/sh
# SPDX-License-Identifier: MIT
# The public header is plain C89 for every C compiler a program of another project may use:
# GCC's strict C89, and clang as MSVC's cl reads a file (the x64 Windows target, freestanding
# for want of MSVC's own headers), each with every warning an error.
#
#   header_is_c89.sh INCLUDE_FOLDER GENERATED_INCLUDE_FOLDER
set -eu
include=$1
generated=$2
test_file=$(mktemp "${TMPDIR:-/tmp}/drops-header.XXXXXX")
trap 'rm -f "$test_file"' EXIT
printf '#include "drops/drops.h"\nint drops_header_compiles;\n' >"$test_file"
gcc -x c -std=c89 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I"$include" \
  -I"$generated" "$test_file"
echo "gcc -std=c89 -pedantic-errors: clean"
if command -v clang >/dev/null; then
  clang -x c --target=x86_64-pc-windows-msvc -ffreestanding -std=c89 -pedantic-errors -Wall \
    -Wextra -Werror -fsyntax-only -I"$include" -I"$generated" "$test_file"
  echo "clang --target=x86_64-pc-windows-msvc -std=c89: clean"
else
  echo "clang is not installed: the MSVC target's check is skipped"
fi
