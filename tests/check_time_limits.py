#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a test of the build folder has no time limit (ctest's TIMEOUT property),
naming it: a test added without one would hang the run instead of failing."""
import json
import subprocess
import sys

ctest, build = sys.argv[1:3]
shown = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                       check=True, capture_output=True, text=True).stdout
tests = json.loads(shown)["tests"]
unlimited = [test["name"] for test in tests
             if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0
                        for p in test.get("properties", []))]
for name in unlimited:
    print(f"no time limit: {name}", file=sys.stderr)
print(f"{len(tests) - len(unlimited)} of {len(tests)} tests have a time limit")
sys.exit(1 if unlimited or not tests else 0)
