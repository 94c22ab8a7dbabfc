#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns a gettext catalogue (po/LANG.po) into what a build compiles in.

    po_catalogue.py --cpp  LANG.po OUT.cpp FUNCTION [SOURCE...]
                                                      a sorted C++ table (host/system/catalogue.h),
                                                      with SOURCE only the texts those files use
    po_catalogue.py --check LANG.po OUT.txt          each translation has its English text's
                                                      {} places (in any order, as {0} {1})
    po_catalogue.py --json LANG.po OUT.json [FOLDER]  {"English": "translation", ...}, only the
                                                      texts of the files in FOLDER (web: the page's)

    po_catalogue.py --manifest LANG.po OUT MANIFEST LANG
                                                      the page's manifest, its name and
                                                      description translated

Fuzzy, untranslated and obsolete entries are left out: the English text shows instead.
"""
import json
import sys


def unquote(text: str) -> str:
    """The value of one C string literal as a .po file writes it."""
    assert text.startswith('"') and text.endswith('"'), text
    out, i, body = [], 0, text[1:-1]
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r", "a": "\a", "b": "\b",
               "f": "\f", "v": "\v"}
    while i < len(body):
        c = body[i]
        if c == "\\":
            i += 1
            out.append(escapes[body[i]])
        else:
            out.append(c)
        i += 1
    return "".join(out)


def entries(path: str, with_references: bool = False):
    """(msgid, msgstr, flags) of every live entry, the header's included (and with
    `with_references` the files that use it, from its #: lines)."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    entry = {"flags": set(), "files": set()}
    field = None

    def finish():
        if "msgid" in entry:
            found = (entry["msgid"], entry.get("msgstr", ""), entry["flags"])
            yield found + (entry["files"],) if with_references else found

    for line in lines + [""]:
        line = line.strip()
        if not line:
            yield from finish()
            entry, field = {"flags": set(), "files": set()}, None
        elif line.startswith("#,"):
            entry["flags"].update(flag.strip() for flag in line[2:].split(","))
        elif line.startswith("#:"):
            entry["files"].update(place.rsplit(":", 1)[0] for place in line[2:].split())
        elif line.startswith("#"):
            continue  # comments and obsolete (#~) entries
        elif line.startswith('"'):
            entry[field] += unquote(line)
        else:
            keyword, _, value = line.partition(" ")
            if keyword == "msgstr[0]":
                keyword = "msgstr"
            if keyword not in ("msgid", "msgstr", "msgctxt", "msgid_plural"):
                raise SystemExit(f"{path}: cannot read {line!r}")
            field = keyword
            entry[field] = unquote(value)


def translations(path: str) -> dict[str, str]:
    return {msgid: msgstr for msgid, msgstr, flags in entries(path)
            if msgid and msgstr and "fuzzy" not in flags}


def places(text: str) -> list[str] | None:
    """The {} places of a format text as [INDEX:SPEC, ...] sorted; None when it mixes the
    automatic and the numbered forms (which fmt refuses)."""
    found, automatic, numbered, i = [], 0, False, 0
    while i < len(text):
        if text.startswith("{{", i) or text.startswith("}}", i):
            i += 2
            continue
        if text[i] == "{":
            end = text.index("}", i)
            name, _, spec = text[i + 1:end].partition(":")
            if name == "":
                if numbered:
                    return None
                name = str(automatic)
                automatic += 1
            else:
                if automatic:
                    return None
                numbered = True
            found.append(name + ":" + spec)
            i = end + 1
        else:
            i += 1
    return sorted(found)


def c_literal(text: str) -> str:
    out = []
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif ord(c) < 0x20 or c == "\x7f":
            out.append(f"\\{ord(c):03o}")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def main() -> int:
    mode, source, target = sys.argv[1:4]
    table = translations(source)
    if mode == "--cpp":
        function = sys.argv[4]
        if len(sys.argv) > 5:
            # Only the texts of the sources named (the browser's program: its key scripts').
            sources = set(sys.argv[5:])
            wanted = {msgid for msgid, _, _, files in entries(source, True) if files & sources}
            table = {msgid: msgstr for msgid, msgstr in table.items() if msgid in wanted}
        rows = sorted(table.items(), key=lambda item: item[0].encode("utf-8"))
        text = ["// Generated by tools/po_catalogue.py from " + source.rsplit("/", 1)[-1] +
                "; do not edit.",
                '#include "host/system/catalogue.h"', "",
                "namespace drops::host::system {", "", "namespace {", "",
                "constexpr CatalogueEntry kEntries[] = {"]
        text += [f"    {{{c_literal(msgid)},\n     {c_literal(msgstr)}}}," for msgid, msgstr in rows]
        text += ["    {nullptr, nullptr},  // none: an array is never empty", "};", "",
                 "}  // namespace", "",
                 f"std::span<const CatalogueEntry> {function}() {{",
                 f"  return std::span(kEntries, {len(rows)});", "}",
                 "", "}  // namespace drops::host::system", ""]
        output = "\n".join(text)
    elif mode == "--check":
        wrong = []
        for msgid, msgstr in table.items():
            want, got = places(msgid), places(msgstr)
            # A translation may leave a value out (a word Japanese has no need of).
            if got is None or not set(got) <= set(want):
                wrong.append(f"{source}: {msgid!r}: the translation's {{}} places {got} are not "
                             f"the English text's {want}")
        for line in wrong:
            print(line, file=sys.stderr)
        output = "".join(line + "\n" for line in wrong)
        if wrong:
            return 1
    elif mode == "--json":
        if len(sys.argv) > 4:
            # Only the texts of files under the folder named (the page's: web/).
            folder = sys.argv[4].rstrip("/") + "/"
            wanted = {msgid for msgid, _, _, files in entries(source, True)
                      if any(file.startswith(folder) for file in files)}
            table = {msgid: msgstr for msgid, msgstr in table.items() if msgid in wanted}
        output = json.dumps(table, ensure_ascii=False, sort_keys=True, separators=(",", ":")) + "\n"
    elif mode == "--manifest":
        # The page's manifest with its name and description translated.
        with open(sys.argv[4], encoding="utf-8") as file:
            manifest = json.load(file)
        for key in ("name", "short_name", "description"):
            if key in manifest:
                manifest[key] = table.get(manifest[key], manifest[key])
        manifest["lang"] = sys.argv[5]
        output = json.dumps(manifest, ensure_ascii=False, indent=2) + "\n"
    else:
        raise SystemExit(__doc__)
    with open(target, "w", encoding="utf-8", newline="\n") as file:
        file.write(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
