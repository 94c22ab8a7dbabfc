#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The texts of the page and the desktop files for the catalogue's template, as gettext's
.pot entries; and the check that the files' own Japanese is the catalogue's.

    file_texts.py FILE... > OUT.pot
    file_texts.py --check LANG.po FILE...    each Key[LANG] / xml:lang="LANG" text of a
                                             desktop entry or AppStream file is the
                                             catalogue's translation of its English one

In the page's HTML: the content of every element marked data-tr (its inner HTML, white
space collapsed, as page_language.js reads it) and the attributes that data-tr-attrs
names; in the manifest its name, short name and description; in a desktop entry its
GenericName, Comment and Keywords; in an AppStream file its summary, the paragraphs of its
description and its keywords (joined by ";" as the desktop entry writes them).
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


DESKTOP_KEYS = ("GenericName", "Comment", "Keywords")


def desktop_texts(path: str, lang: str | None = None):
    """(line, English) of each translatable key, or with `lang` (English, translation)."""
    lines = open(path, encoding="utf-8").read().splitlines()
    values = {}
    for number, line in enumerate(lines, 1):
        key, _, value = line.partition("=")
        values[key] = (number, value)
    for key in DESKTOP_KEYS:
        if key not in values:
            continue
        number, english = values[key]
        if lang is None:
            yield number, english
        else:
            yield english, values.get(f"{key}[{lang}]", (0, None))[1]


def metainfo_texts(path: str, lang: str | None = None):
    """(line, English) of the summary, each paragraph and the keywords; with `lang`
    (English, translation) pairs."""
    text = open(path, encoding="utf-8").read()
    line_of = lambda at: text.count("\n", 0, at) + 1
    def elements(tag):
        for found in re.finditer(rf'<{tag}( xml:lang="([a-z_A-Z]+)")?>(.*?)</{tag}>', text, re.S):
            yield found.group(2), normal(found.group(3)), line_of(found.start())
    for tag in ("summary", "p"):
        english = [(t, n) for l, t, n in elements(tag) if l is None]
        translated = [t for l, t, n in elements(tag) if l == lang]
        for index, (english_text, number) in enumerate(english):
            if lang is None:
                yield number, html.unescape(english_text)
            else:
                yield english_text, translated[index] if index < len(translated) else None
    keywords = [(l, t, n) for l, t, n in elements("keyword")]
    english = ";".join(t for l, t, n in keywords if l is None) + ";"
    if lang is None:
        yield keywords[0][2], english
    else:
        yield english, ";".join(t for l, t, n in keywords if l == lang) + ";"


def texts_of(path: str, lang: str | None = None):
    if path.endswith(".webmanifest"):
        return manifest_texts(path)
    if path.endswith(".desktop"):
        return desktop_texts(path, lang)
    if path.endswith(".xml"):
        return metainfo_texts(path, lang)
    return html_texts(path)


def check(catalogue_path: str, paths: list[str]) -> int:
    sys.path.insert(0, __import__("os").path.dirname(__file__))
    import po_catalogue
    table = po_catalogue.translations(catalogue_path)
    lang = catalogue_path.rsplit("/", 1)[-1].split(".")[0]
    wrong = 0
    for path in paths:
        for english, translated in texts_of(path, lang):
            # Keywords a desktop entry has in the language beyond the English ones are the
            # file's own (the catalogue's translation of the English keywords comes first).
            want = table.get(english)
            ok = want is not None and translated is not None and (
                translated == want or (english.endswith(";") and translated.startswith(want)))
            if not ok:
                print(f"{path}: the {lang} text of {english!r} is {translated!r}, the catalogue's "
                      f"{want!r}", file=sys.stderr)
                wrong += 1
    return 1 if wrong else 0


def quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main() -> int:
    if sys.argv[1] == "--check":
        return check(sys.argv[2], sys.argv[3:])
    seen = {}
    for path in sys.argv[1:]:
        for line, text in texts_of(path):
            seen.setdefault(text, []).append(f"{path}:{line}")
    out = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ""]
    for text, places in seen.items():
        out += ["#: " + " ".join(places), "#, no-c-format", "msgid " + quoted(text), 'msgstr ""', ""]
    sys.stdout.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
