#!/usr/bin/env python3
"""Fails when a product source includes a layer above its own, or is missing from its build list.

Usage: check_layers.py [ROOT]   (ROOT defaults to the checkout this script lives in)

Every include of one of our own headers ("..." or <...>) is looked up in LAYERS; a file may include
its own layer and those below. Tests (*_test.cpp, tests/), benchmarks (bench/) and fuzz targets
(fuzz/) may include anything. A path belongs to the layer of the longest folder that holds it; a
file no folder covers is an error, so a new folder must be given its layer here and in
CONTRIBUTING.md. Hosts and packages sit on the public headers alone: of the core (core/) they may
include only PUBLIC_HEADERS, besides base/, platform/ and their own folder. Every .cpp under a
folder of LISTED_BY must be named in that CMakeLists.txt (the build lists sources explicitly), and
every .cpp of a package (packages/<name>/) in the package's own CMakeLists.txt.
CONTRIBUTING.md's layer table and public-header list must say what this file says, and every
folder they name must exist.
"""
import os
import re
import sys

# Bottom up: (layer, folders). Layers named "group: part" are the sub-layers of one group; they are
# ordered like any other layer.
LAYERS = [
    ("base", ["base/"]),
    ("platform: rtl", ["platform/rtl/"]),
    ("platform: com", ["platform/com/"]),
    ("platform: tasks", ["platform/tasks/"]),
    ("platform: win", ["platform/win/"]),
    ("platform: vcl", ["platform/vcl/"]),
    ("platform: activescript", ["platform/activescript/"]),
    ("foundation", ["core/foundation/"]),
    ("reflection", ["core/reflection/", "core/serialization/"]),
    ("services", ["core/appservices/"]),
    ("model: interfaces", ["core/interfaces/"]),
    ("model: variables", ["core/variables/"]),
    ("project", ["core/project/"]),
    ("engine: messaging", ["core/messaging/"]),
    ("engine: logging", ["core/logging/"]),
    ("engine: process", ["core/process/"]),
    ("engine: actions", ["core/actions/"]),
    ("engine: engine", ["core/engine/"]),
    ("engine: builtinactions", ["core/builtinactions/"]),
    ("engine: scripting", ["core/scripting/"]),
    ("engine: customactions", ["core/customactions/"]),
    ("engine: clr", ["core/clr/"]),
    ("engine: integration", ["core/integration/"]),
    ("engine: design", ["core/design/"]),
    ("engine: startup", ["core/startup/"]),
    ("outside", ["forms/", "packages/", "hosts/", "gitcred/", "yaml/"]),
]

# The core's headers that hosts and packages may include.
PUBLIC_HEADERS = [
    "core/startup/CoreStartup.h",
    "core/startup/BuildContext.h",
    "core/startup/Application.h",
    "core/startup/ActionReference.h",
    "core/engine/Stepping.Project.Runner.h",
    "core/engine/ProjectRunnerMessageService.h",
    "core/interfaces/Stepping.h",
    "core/interfaces/Application.h",
    "core/interfaces/Project.h",
    "core/interfaces/Targets.h",
    "core/interfaces/Validation.h",
    "core/interfaces/HalyardContext.h",
    "core/messaging/Messages.h",
    "core/appservices/ReturnCodes.h",
    "core/appservices/commandline/Options.h",
    "core/appservices/commandline/Utils.h",
    "core/appservices/ioc/IoC.h",
    "core/appservices/ioc/Register.h",
    "core/appservices/options/Def.h",
    "core/appservices/options/General.h",
    "core/appservices/options/Options.h",
    "core/appservices/options/SettingHint.h",
    "core/appservices/options/UserOptionsDef.h",
    "core/appservices/packages/Context.h",
    "core/appservices/packages/LoaderService.h",
    "core/appservices/scripting/ScriptingService.h",
    "core/appservices/scripting/DispatchWrapper.h",
    "core/reflection/MethodTable.h",
    "core/logging/Options.h",
    "core/foundation/BuildVersion.h",
    "core/foundation/DateTime.h",
    "core/foundation/Files.h",
    "core/foundation/Hash.h",
    "core/foundation/Path.h",
    "core/foundation/RegularExpression.h",
    "core/foundation/SecretValues.h",
    "core/foundation/Strings.h",
    "core/foundation/Utils.h",
    "core/foundation/VersionInfo.h",
    "core/foundation/Unicode.h",
    "core/foundation/UnitTestXML.h",
    "core/foundation/XML.h",
    "core/actions/Base.h",
    "core/actions/Service.h",
    "core/actions/ExecuteBaseAction.h",
    "core/process/Spawn.h",
    "core/serialization/Common.h",
    "core/builtinactions/BaseIterator.h",
    "core/builtinactions/PropertySetActions.h",
    "core/appservices/WizardService.h",
    "core/process/Event.h",
    "core/process/RunProcess.h",
    "core/variables/ProjectObjects.h",
    "core/interfaces/ProjectObjects.h",
    "core/variables/filesets/Objects.h",
    "core/customactions/PackageEncryption.h",
    "core/customactions/DotNetBackedAction.h",
    "core/variables/propertysets/Interfaces.h",
    "core/variables/propertysets/VersionInfoLoader.h",
    "core/scripting/DotNetFrameWork.h",
    "core/scripting/CLRHost.h",
]
# Deliverables on top of the core: each may include its own folder, base/, platform/, the shared
# forms (forms/) and the above.
DELIVERABLES = ("forms/", "hosts/", "packages/", "yaml/")

# Folders whose sources one CMakeLists.txt lists by name.
LISTED_BY = {"core/CMakeLists.txt": ["base/", "platform/", "core/"], "yaml/CMakeLists.txt": ["yaml/"]}

SOURCE_EXT = (".h", ".cpp")
EXEMPT_DIRS = ("tests/", "bench/", "fuzz/", "build", ".git/", "scripts/")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
GENERATED = ("core/foundation/BuildVersion.h",)  # made by the build, not in the tree


def layer_of(path):
    best, best_len = None, -1
    for rank, (_, folders) in enumerate(LAYERS):
        for folder in folders:
            if path.startswith(folder) and len(folder) > best_len:
                best, best_len = rank, len(folder)
    return best


def exempt(path):
    return path.startswith(EXEMPT_DIRS) or path.endswith("_test.cpp")


def own_header(root, target):
    return target in GENERATED or os.path.isfile(os.path.join(root, target))


def deliverable_of(path):
    """hosts/qlrun/Main.cpp -> hosts/qlrun/, packages/files/X.h -> packages/files/."""
    for top in DELIVERABLES:
        if path.startswith(top):
            parts = path.split("/")
            return "/".join(parts[:2]) + "/" if len(parts) > 2 else top
    return None


def check_deliverable(path, lineno, target):
    home = deliverable_of(path)
    if target.startswith(("base/", "platform/", "forms/")) or target.startswith(home):
        return None
    if target.startswith("core/"):
        if target in PUBLIC_HEADERS:
            return None
        return f"{path}:{lineno}: includes {target}, which is not a public header of the core"
    return f"{path}:{lineno}: includes {target} of another deliverable"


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
                    target = m.group(1) or m.group(2)
                    if not own_header(root, target):
                        continue  # a system header or one beside the file
                    other = layer_of(target)
                    if deliverable_of(path):
                        problem = check_deliverable(path, lineno, target)
                        if problem:
                            errors.append(problem)
                    elif other is not None and other > own:
                        errors.append(f"{path}:{lineno}: includes {target} "
                                      f"({LAYERS[other][0]}) from layer {LAYERS[own][0]}")
    return errors + check_listed(root) + check_documented(root)


def listed_by(root):
    """LISTED_BY, and each package's own CMakeLists.txt for the sources of its folder."""
    lists = dict(LISTED_BY)
    packages = os.path.join(root, "packages")
    for name in sorted(os.listdir(packages)) if os.path.isdir(packages) else []:
        if os.path.isfile(os.path.join(packages, name, "CMakeLists.txt")):
            lists["packages/%s/CMakeLists.txt" % name] = ["packages/%s/" % name]
    return lists


def check_listed(root):
    errors = []
    for cmake, folders in listed_by(root).items():
        try:
            with open(os.path.join(root, cmake), encoding="utf-8") as f:
                listed = set(re.findall(r"[\w./+-]+\.cpp", f.read()))
            # A package's list names its sources relative to its own folder.
            if cmake.startswith(("packages/", "yaml/")):
                listed |= {os.path.dirname(cmake) + "/" + name for name in listed}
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


def documented(text):
    """The layer table and the public-header list of CONTRIBUTING.md."""
    rows, headers = [], []
    section = None
    for line in text.splitlines():
        if line.startswith("## "):
            section = line[3:].strip()
            continue
        if section == "Layers" and line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) >= 2 and cells[0] not in ("layer", "") and not set(cells[0]) <= set("-: "):
                rows.append((cells[0], re.findall(r"`([^`]+)`", cells[1])))
        if section == "Public headers" and line.lstrip().startswith("- "):
            headers += re.findall(r"`([^`]+\.h)`", line)
    return rows, headers


def check_documented(root):
    try:
        with open(os.path.join(root, "CONTRIBUTING.md"), encoding="utf-8") as f:
            rows, headers = documented(f.read())
    except FileNotFoundError:
        return []
    errors = []
    if rows != [(name, folders) for name, folders in LAYERS]:
        errors.append(f"CONTRIBUTING.md: the layer table says {rows}, the check says {LAYERS}")
    for _, folders in LAYERS:
        for folder in folders:
            if not os.path.isdir(os.path.join(root, folder)):
                errors.append(f"{folder}: a layer names this folder, which does not exist")
    if sorted(headers) != sorted(PUBLIC_HEADERS):
        errors.append(f"CONTRIBUTING.md: the public headers listed differ from the check's: "
                      f"{sorted(set(headers) ^ set(PUBLIC_HEADERS))}")
    for header in PUBLIC_HEADERS:
        if not own_header(root, header):
            errors.append(f"{header}: listed as a public header, does not exist")
    return errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    errors = check(os.path.abspath(root))
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} problem(s) against the layer table")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
