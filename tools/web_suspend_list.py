#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The functions of the page's program that can be on its stack when it suspends.

The web build suspends the program's stack at a display refresh with Asyncify, which must
instrument every function that can be on the stack then. Left to itself it instruments every
function that makes any call through a pointer, and everything that calls those: the
standard library's strings, the trace's formatting, the recorders. This script finds the
real set in the linked program (its text form, from wasm-dis): the functions that call the
suspension, and, again and again, the functions that call one of them directly or through
the exception wrappers (invoke_*, whose target is a constant table slot). A call through a
pointer (a virtual function, a std::function, a function pointer) is followed only in the
functions that the sites file names, where such a call can reach the suspension; the
wrappers' own functions (dynCall_* and their legalised forms) always count.

    web_suspend_list.py PROGRAM.wat SITES ONLY IMPORTS

A site marked `!` must be found, with a call through a pointer, or the list is not made.

ONLY gets the functions' names, one a line, for -sASYNCIFY_ONLY=@ONLY; IMPORTS the imports
that can suspend (the suspension and every exception wrapper the program imports), for
-sASYNCIFY_IMPORTS=@IMPORTS.
"""
import fnmatch
import re
import sys

SUSPEND_IMPORT = "drops_web_suspend"
# The exception wrappers' entries into the program (dynCall_*), and the wrappers' own wasm
# halves where 64-bit operands are split for JavaScript (legalstub$, legalfunc$).
ALWAYS_SITES = ["dynCall_*", "legalstub$dynCall_*", "legalfunc$invoke_*"]


def unescape(name):
    """A function name as wasm-dis writes it ($ and \\hh escapes) in plain text."""
    raw = re.sub(rb"\\([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]), name.encode())
    return raw.decode("utf-8", "replace")


def read_program(path):
    """Functions with their direct callees, constant-slot wrapper callees and whether they
    make a call through a pointer; the table's slots; the import's internal names."""
    functions = {}
    table = {}
    imports = {}
    current = None
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    for number, line in enumerate(lines):
        if line.startswith(" (func $"):
            name = line[len(" (func $"):].split(" ", 1)[0].rstrip(")")
            current = {"calls": set(), "slots": set(), "through_pointer": False}
            functions[name] = current
            continue
        if line.startswith(" (import "):
            match = re.search(r'\(import "[^"]*" "([^"]*)" \(func \$(\S+)', line)
            if match:
                imports[match.group(1)] = match.group(2).rstrip(")")
            continue
        if line.startswith(" (elem "):
            match = re.match(r" \(elem (?:\$\S+ )?\(i32\.const (\d+)\) (.*)\)$", line)
            if match:
                first = int(match.group(1))
                for offset, entry in enumerate(match.group(2).split()):
                    table[first + offset] = entry.lstrip("$")
            continue
        if not line.startswith("  ") or current is None:
            if not line.startswith(" "):
                current = None
            continue
        stripped = line.strip()
        if stripped.startswith("(call_indirect"):
            current["through_pointer"] = True
        elif stripped.startswith("(call $"):
            target = stripped[len("(call $"):].split(" ", 1)[0].rstrip(")")
            # A wrapper with 64-bit operands is called through a legalised form.
            wrapper = target.removeprefix("legalimport$").removeprefix("legalfunc$")
            if wrapper.startswith("invoke_"):
                # The wrapper's first operand is the table slot it calls.
                following = lines[number + 1].strip() if number + 1 < len(lines) else ""
                slot = re.match(r"\(i32\.const (\d+)\)", following)
                if slot:
                    current["slots"].add(int(slot.group(1)))
                else:
                    current["through_pointer"] = True
            else:
                current["calls"].add(target)
    return functions, table, imports


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: web_suspend_list.py PROGRAM.wat SITES ONLY IMPORTS")
    program, sites_path, output, imports_output = sys.argv[1:]
    sites = list(ALWAYS_SITES)
    required = []
    for line in open(sites_path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if line.startswith("!"):
            line = line[1:].strip()
            required.append(line)
        if line:
            sites.append(line)
    functions, table, imports = read_program(program)
    suspend = imports.get(SUSPEND_IMPORT)
    if suspend is None:
        sys.exit(f"web_suspend_list.py: {program} does not import {SUSPEND_IMPORT}")

    plain = {name: unescape(name) for name in functions}
    callers = {}
    for name, function in functions.items():
        callees = set(function["calls"]) | {table[s] for s in function["slots"] if s in table}
        for callee in callees:
            callers.setdefault(callee, set()).add(name)
    matched = set()
    for pattern in sites:
        # A pattern may match nothing where the compiler inlined the function, unless it is
        # required: a call through a pointer that the optimiser moved into the callers of a
        # required site would be missed, and the program would fail at its first stop.
        found_here = {name for name in functions if fnmatch.fnmatchcase(plain[name], pattern)}
        if pattern in required and not any(functions[n]["through_pointer"] for n in found_here):
            sys.exit(f"web_suspend_list.py: {program} has no function {pattern} calling through "
                     "a pointer: it was inlined, and its callers would be missed")
        matched |= found_here

    if not callers.get(suspend):
        sys.exit(f"web_suspend_list.py: nothing in {program} calls {SUSPEND_IMPORT}")
    found = set(callers[suspend])
    found |= {name for name in matched if functions[name]["through_pointer"]}
    pending = list(found)
    while pending:
        for caller in callers.get(pending.pop(), set()):
            if caller not in found and caller in functions:
                found.add(caller)
                pending.append(caller)
    with open(output, "w", encoding="utf-8") as out:
        for name in sorted(plain[name] for name in found):
            out.write(name + "\n")
    with open(imports_output, "w", encoding="utf-8") as out:
        for name in [SUSPEND_IMPORT] + sorted(i for i in imports if i.startswith("invoke_")):
            out.write(name + "\n")


if __name__ == "__main__":
    main()
