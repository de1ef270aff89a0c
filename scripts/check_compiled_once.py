#!/usr/bin/env python3
"""Fails when a source of the tree is compiled into more than one target (or twice into one).

Usage: check_compiled_once.py BUILD_DIR

Reads BUILD_DIR/compile_commands.json; a unity source of a batch build stands for the sources it
includes. A source that two programs need belongs in an object library both link.
"""
import collections
import json
import os
import re
import sys

UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def sources_of(entry):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if os.path.basename(os.path.dirname(path)) != "Unity":
        return [path]
    with open(path, encoding="utf-8") as f:
        return [os.path.normpath(m.group(1)) for m in map(UNITY_INCLUDE.match, f) if m]


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    seen = collections.defaultdict(list)
    for entry in entries:
        output = entry.get("output") or entry["command"].split(" -o ", 1)[1].split()[0]
        for source in sources_of(entry):
            seen[source].append(output)
    twice = {s: outs for s, outs in seen.items() if len(outs) > 1}
    for source, outs in sorted(twice.items()):
        print("%s: compiled %d times: %s" % (source, len(outs), ", ".join(outs)))
    return 1 if twice else 0


if __name__ == "__main__":
    sys.exit(main())
