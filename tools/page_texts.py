#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The page's fixed texts for the catalogue's template, as gettext's .pot entries.

    page_texts.py web/index.html web/manifest.webmanifest > OUT.pot

In the HTML: the content of every element marked data-tr (its inner HTML, white space
collapsed, as page_language.js reads it) and the attributes that data-tr-attrs names; in
the manifest its name, short name and description.
"""
import html
import json
import re
import sys

START = re.compile(r"<([a-zA-Z][a-zA-Z0-9]*)\b([^>]*)>")
ATTRIBUTE = re.compile(r'([a-zA-Z-]+)="([^"]*)"')


def normal(text: str) -> str:
    return " ".join(text.split())


def element_content(text: str, tag: str, start: int) -> str:
    """The inner HTML from `start` (after the start tag) to the matching end tag."""
    depth, at = 1, start
    pattern = re.compile(rf"<(/?){tag}\b[^>]*>")
    while True:
        found = pattern.search(text, at)
        if not found:
            raise SystemExit(f"no </{tag}> for the element at {start}")
        depth += -1 if found.group(1) else 1
        if depth == 0:
            return text[start:found.start()]
        at = found.end()


def html_texts(path: str):
    text = open(path, encoding="utf-8").read()
    for found in START.finditer(text):
        tag, attributes = found.group(1), found.group(2)
        line = text.count("\n", 0, found.start()) + 1
        values = dict(ATTRIBUTE.findall(attributes))
        if re.search(r"\bdata-tr\b(?!-)", attributes):
            yield line, normal(element_content(text, tag, found.end()))
        for name in values.get("data-tr-attrs", "").split():
            if name in values:
                yield line, html.unescape(values[name])


def manifest_texts(path: str):
    manifest = json.load(open(path, encoding="utf-8"))
    for key in ("name", "short_name", "description"):
        if manifest.get(key) and manifest[key] != "drops":
            yield 1, manifest[key]


def quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main() -> int:
    seen = {}
    for path in sys.argv[1:]:
        texts = manifest_texts(path) if path.endswith(".webmanifest") else html_texts(path)
        for line, text in texts:
            seen.setdefault(text, []).append(f"{path}:{line}")
    out = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ""]
    for text, places in seen.items():
        out += ["#: " + " ".join(places), "#, no-c-format", "msgid " + quoted(text), 'msgstr ""', ""]
    sys.stdout.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
