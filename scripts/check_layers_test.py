#!/usr/bin/env python3
"""Runs check_layers over small planted trees: a clean tree passes, each kind of fault is named."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import check_layers  # noqa: E402


def tree(files):
    root = tempfile.mkdtemp(prefix="layers-")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    return root


CLEAN = {
    "base/Text.h": "#pragma once\n#include <string>\n",
    "platform/rtl/SysUtils.h": '#include "base/Text.h"\n',
    "core/foundation/Strings.cpp": '#include "platform/rtl/SysUtils.h"\n#include "base/Text.h"\n',
    "core/variables/Variable.cpp": '#include "core/Interfaces.h"\n#include "core/serialization/Common.h"\n',
    "core/Interfaces.h": '#include "core/variables/Variable.h"\n',
    "core/variables/Variable.h": "",
    "core/serialization/Common.h": "",
    "core/project/Project_test.cpp": '#include "core/engine/Runner.h"\n',
    "core/engine/Runner.h": '#include "core/project/Project.h"\n',
    "core/project/Project.h": "",
    "bench/x_bench.cpp": '#include "core/engine/Runner.h"\n',
    "core/CMakeLists.txt": "core/foundation/Strings.cpp core/variables/Variable.cpp\n"
                           "core/project/Project_test.cpp\n",
}

CASES = [
    # (what is planted, the text the check must print)
    ({"platform/win/Registry.cpp": '#include "base/Text.h"\n  #  include "core/foundation/FileMutex.h"\n',
      "core/foundation/FileMutex.h": ""},
     "platform/win/Registry.cpp:2: includes core/foundation/FileMutex.h (foundation) from layer platform"),
    ({"core/variables/Namespace.cpp": '#include "core/engine/Runner.h"\n'},
     "core/variables/Namespace.cpp:1: includes core/engine/Runner.h (engine) from layer variables"),
    ({"core/serialization/Common.cpp": '#include "core/appservices/IoC.h"\n', "core/appservices/IoC.h": ""},
     "includes core/appservices/IoC.h (services) from layer reflection"),
    ({"misc/Odd.h": ""}, "misc/Odd.h: no layer covers this file"),
    ({"core/foundation/New.cpp": ""}, "core/foundation/New.cpp: not listed in core/CMakeLists.txt"),
]


def main():
    failures = []
    errors = check_layers.check(tree(CLEAN))
    if errors:
        failures.append(f"clean tree reported {errors}")
    for planted, expected in CASES:
        files = dict(CLEAN)
        for path, text in planted.items():
            files[path] = text
            if path.endswith(".cpp") and "not listed" not in expected:
                files["core/CMakeLists.txt"] += path + "\n"
        errors = check_layers.check(tree(files))
        if not any(expected in e for e in errors):
            failures.append(f"expected '{expected}', got {errors}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
