#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A Japanese manual page as groff can fill it: a break point (\\:) after each Japanese
character, since groff breaks lines only at spaces and Japanese has none; but none before
the punctuation that may not start a line, nor after the brackets that may not end one.

    man_breaks.py IN.6 OUT.6
"""
import sys

# Characters a line may not start with, or end with (the usual rules of Japanese text).
NO_START = set("、。，．・：；？！ー）」』】〕｝〉》゛゜ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ")
NO_END = set("（「『【〔｛〈《")


def wide(c: str) -> bool:
    return ord(c) >= 0x2E80


def with_breaks(line: str) -> str:
    out = []
    for i, c in enumerate(line):
        out.append(c)
        after = line[i + 1] if i + 1 < len(line) else ""
        if wide(c) and after and after != " " and after not in NO_START and c not in NO_END:
            out.append("\\:")
    return "".join(out)


def main() -> int:
    source, target = sys.argv[1:3]
    with open(source, encoding="utf-8") as file:
        lines = file.read().split("\n")
    out = [line if line.startswith('.\\"') else with_breaks(line) for line in lines]
    with open(target, "w", encoding="utf-8", newline="\n") as file:
        file.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
