#!/usr/bin/env python3
"""Runs check_layers over small planted trees: a clean tree passes, each kind of fault is named."""
import contextlib
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import check_layers  # noqa: E402


@contextlib.contextmanager
def tree(files):
    root = tempfile.mkdtemp(prefix="layers-")
    try:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        yield root
    finally:
        shutil.rmtree(root)


def check(files):
    with tree(files) as root:
        return check_layers.check(root)


CLEAN = {
    "base/Text.h": "#pragma once\n#include <string>\n",
    "platform/rtl/SysUtils.h": '#include "base/Text.h"\n',
    "platform/win/Registry.h": '#include <platform/rtl/SysUtils.h>\n',
    "core/foundation/Strings.cpp": '#include "platform/rtl/SysUtils.h"\n#include "base/Text.h"\n',
    "core/variables/Variable.cpp": '#include "core/interfaces/Interfaces.h"\n#include "core/serialization/Common.h"\n',
    "core/interfaces/Interfaces.h": '#include "core/serialization/Common.h"\n',
    "core/variables/Variable.h": "",
    "core/serialization/Common.h": "",
    "core/project/Project_test.cpp": '#include "core/engine/Runner.h"\n',
    "core/engine/Runner.h": '#include "core/project/Project.h"\n#include "core/actions/Base.h"\n',
    "core/actions/Base.h": '#include "core/messaging/Messages.h"\n',
    "core/messaging/Messages.h": "",
    "core/builtinactions/Group.h": '#include "core/engine/Runner.h"\n',
    "core/project/Project.h": "",
    "core/startup/CoreStartup.h": "",
    "hosts/qlrun/Main.cpp": '#include "core/startup/CoreStartup.h"\n#include "hosts/qlrun/Out.h"\n'
                            '#include "platform/rtl/SysUtils.h"\n',
    "hosts/qlrun/Out.h": "",
    "bench/x_bench.cpp": '#include "core/engine/Runner.h"\n',
    "core/CMakeLists.txt": "core/foundation/Strings.cpp core/variables/Variable.cpp\n"
                           "core/project/Project_test.cpp\n",
}

CASES = [
    # (what is planted, the text the check must print)
    ({"platform/win/Registry.cpp": '#include "base/Text.h"\n  #  include "core/foundation/FileMutex.h"\n',
      "core/foundation/FileMutex.h": ""},
     "platform/win/Registry.cpp:2: includes core/foundation/FileMutex.h (foundation) from layer platform: win"),
    ({"platform/rtl/Streams.cpp": '#include "platform/win/Registry.h"\n'},
     "platform/rtl/Streams.cpp:1: includes platform/win/Registry.h (platform: win) from layer platform: rtl"),
    ({"core/variables/Namespace.cpp": '#include <core/engine/Runner.h>\n'},
     "core/variables/Namespace.cpp:1: includes core/engine/Runner.h (engine: engine) from layer model: variables"),
    ({"core/interfaces/Actions.h": '#include "core/variables/Variable.h"\n'},
     "core/interfaces/Actions.h:1: includes core/variables/Variable.h (model: variables) from layer model: interfaces"),
    ({"core/actions/Base.cpp": '#include "core/builtinactions/Group.h"\n'},
     "includes core/builtinactions/Group.h (engine: builtinactions) from layer engine: actions"),
    ({"core/logging/Receiver.cpp": '#include "core/actions/Base.h"\n'},
     "includes core/actions/Base.h (engine: actions) from layer engine: logging"),
    ({"core/serialization/Common.cpp": '#include "core/appservices/IoC.h"\n', "core/appservices/IoC.h": ""},
     "includes core/appservices/IoC.h (services) from layer reflection"),
    ({"hosts/qlrun/Run.cpp": '#include "core/engine/Runner.h"\n'},
     "hosts/qlrun/Run.cpp:1: includes core/engine/Runner.h, which is not a public header of the core"),
    ({"packages/files/Copy.cpp": '#include "hosts/qlrun/Out.h"\n'},
     "packages/files/Copy.cpp:1: includes hosts/qlrun/Out.h of another deliverable"),
    ({"misc/Odd.h": ""}, "misc/Odd.h: no layer covers this file"),
    ({"core/foundation/New.cpp": ""}, "core/foundation/New.cpp: not listed in core/CMakeLists.txt"),
    ({"CONTRIBUTING.md": "## Layers\n| layer | folders | what |\n|---|---|---|\n| base | `base/` | text |\n"},
     "CONTRIBUTING.md: the layer table says"),
]


def documented_tree():
    """A CONTRIBUTING.md that says what the check says, and every folder it names."""
    lines = ["## Layers", "| layer | folders | what |", "|---|---|---|"]
    lines += [f"| {name} | {' '.join('`' + f + '`' for f in folders)} | x |" for name, folders in check_layers.LAYERS]
    lines += ["", "## Public headers", ""] + [f"- `{h}`" for h in check_layers.PUBLIC_HEADERS]
    files = {"CONTRIBUTING.md": "\n".join(lines) + "\n"}
    for _, folders in check_layers.LAYERS:
        for folder in folders:
            files[folder + ".keep"] = ""
    for header in check_layers.PUBLIC_HEADERS:
        files[header] = ""
    return files


def main():
    # The planted trees go into a folder of this run's own, which must be empty again at the end.
    scratch = tempfile.mkdtemp(prefix="layers-selftest-")
    tempfile.tempdir = scratch
    try:
        failures = run_cases()
        left = os.listdir(scratch)
        if left:
            failures.append(f"left behind {sorted(left)}")
    finally:
        tempfile.tempdir = None
        shutil.rmtree(scratch)
    for f in failures:
        print(f)
    return 1 if failures else 0


def run_cases():
    failures = []
    errors = check(CLEAN)
    if errors:
        failures.append(f"clean tree reported {errors}")
    for planted, expected in CASES:
        files = dict(CLEAN)
        for path, text in planted.items():
            files[path] = text
            if path.endswith(".cpp") and "not listed" not in expected:
                files["core/CMakeLists.txt"] += path + "\n"
        errors = check(files)
        if not any(expected in e for e in errors):
            failures.append(f"expected '{expected}', got {errors}")
    errors = check(documented_tree())
    if errors:
        failures.append(f"a documented tree reported {errors}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
