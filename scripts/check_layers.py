#!/usr/bin/env python3
"""Fails when a product source includes a layer above its own, or is missing from its build list.

Usage: check_layers.py [ROOT]   (ROOT defaults to the checkout this script lives in)

Every "#include \"...\"" of a product source is looked up in LAYERS; a file may include its own
layer and those below. Tests (*_test.cpp, tests/), benchmarks (bench/) and fuzz targets (fuzz/) may
include anything. A path matches the longest prefix in the table; a file no entry covers is an error,
so a new folder must be given its layer here (and in CONTRIBUTING.md). Every .cpp under a folder of
LISTED_BY must be named in that CMakeLists.txt (the build lists sources explicitly).
"""
import os
import re
import sys

# Bottom up. An entry is a folder (ending in '/') or a file stem (matches STEM.h and STEM.cpp).
LAYERS = [
    ("base", ["base/"]),
    ("platform", ["platform/", "platform/tasks/"]),
    ("foundation", ["core/foundation/"]),
    ("reflection", ["core/foundation/Rtti", "core/serialization/", "core/project/ActionCtx",
                    "core/scripting/InterfacedDispatchWrapper", "core/scripting/MethodTable",
                    "core/scripting/RttiDispatch"]),
    ("services", ["core/appservices/", "core/scripting/ScriptingService", "core/scripting/DispatchWrapper",
                  "core/scripting/ClassInfo"]),
    ("variables", ["core/Interfaces", "core/MessageChannel", "core/HalyardContext",
                   "core/variables/"]),
    ("project", ["core/project/"]),
    ("engine", ["core/actions/", "core/engine/", "core/builtinactions/", "core/logging/",
                "core/scripting/", "core/customactions/", "core/integration/", "core/"]),
    ("outside", ["yaml/", "forms/", "packages/", "gitcred/", "hosts/"]),
]

# Folders whose sources one CMakeLists.txt lists by name.
LISTED_BY = {"core/CMakeLists.txt": ["base/", "platform/", "core/"]}

SOURCE_EXT = (".h", ".cpp")
EXEMPT_DIRS = ("tests/", "bench/", "fuzz/", "build", ".git/", "scripts/")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    best, best_len = None, -1
    for rank, (_, entries) in enumerate(LAYERS):
        for e in entries:
            hit = path.startswith(e) if e.endswith("/") else (
                path == e + ".h" or path == e + ".cpp" or path.startswith(e + "."))
            if hit and len(e) > best_len:
                best, best_len = rank, len(e)
    return best


def exempt(path):
    return path.startswith(EXEMPT_DIRS) or path.endswith("_test.cpp")


def check(root):
    errors = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        rel_dir = "" if rel_dir == "." else rel_dir + "/"
        dirnames[:] = sorted(d for d in dirnames if not (rel_dir + d + "/").startswith(EXEMPT_DIRS))
        for name in sorted(filenames):
            path = rel_dir + name
            if not name.endswith(SOURCE_EXT) or exempt(path):
                continue
            own = layer_of(path)
            if own is None:
                errors.append(f"{path}: no layer covers this file")
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # a system header or one beside the file
                    other = layer_of(target)
                    if other is not None and other > own:
                        errors.append(f"{path}:{lineno}: includes {target} "
                                      f"({LAYERS[other][0]}) from layer {LAYERS[own][0]}")
    return errors + check_listed(root)


def check_listed(root):
    errors = []
    for cmake, folders in LISTED_BY.items():
        try:
            with open(os.path.join(root, cmake), encoding="utf-8") as f:
                listed = set(re.findall(r"[\w./+-]+\.cpp", f.read()))
        except FileNotFoundError:
            continue
        for folder in folders:
            for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
                dirnames.sort()
                for name in sorted(filenames):
                    path = os.path.relpath(os.path.join(dirpath, name), root)
                    if name.endswith(".cpp") and path not in listed:
                        errors.append(f"{path}: not listed in {cmake}")
    return errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    errors = check(os.path.abspath(root))
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include(s) against the layer table")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
