#!/usr/bin/env python3
"""Every project of the corpus through qlrun with its fast paths on and with QL_PLAIN_PATHS=1: the
console lines, the project as read (--write-project) and the log archive's rows must be the same
bytes once the run's times, its folder and its new ids are taken out.

The corpus: examples/ and tests/e2e/projects/ are run for real, each in a copy of its folder (the
include and library projects beside it); the projects the e2e suites write (tests/corpus/e2e,
gathered by scripts/collect_corpus.sh) are read, listed and written back only: they name files,
tools and folders of suite cases that no longer exist, which a run could create or look for at
random places. The project reader's fuzz seeds (fuzz/corpus/dsl) run for real: they hold groups,
calls and a disabled export only. Suite projects that wait for a timer, a signal or a store are
read only too (LOAD_ONLY says which and why).
"""
import concurrent.futures
import difflib
import glob
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

import e2e

# Run projects that are only read here, and why.
LOAD_ONLY = {
    "sleeps.qlp8": "sleeps for seconds, for the stop suites",
    "waits.qlp8": "waits for a signal, for the stop suites",
    "log_waits.qlp8": "waits for a file another process writes",
    "log_many.qlp8": "thousands of actions, for the log's benchmark",
    "credentials_store.qlp8": "needs a credential store the suite sets up",
}

GUID = re.compile(r"\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}")
CLOCK = re.compile(r"^\d\d:\d\d:\d\d  ", re.M)
DURATION = re.compile(r"\b\d+\.\d\d s\b")
# A date property's default, the time the project was read, as the written project holds it.
READ_TIME = re.compile(r"^(\s*\w+ = )4\d{4}\.\d+(?=\r?$)", re.M)
# The projects whose branches run at once: their lines and rows are compared as sets.
UNORDERED = {"actions_parallel.qlp8"}
# The log's columns that hold a time.
TIME_COLUMNS = {"StartTime", "EndTime"}


def decode(data):
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", "replace")
    if data.startswith(b"\xfe\xff"):
        return data[2:].decode("utf-16-be", "replace")
    return data.decode("utf-8", "replace")


def log_rows(path):
    """Every row of every table of the archive, its times left out, in the order of its key."""
    if not os.path.exists(path):
        return "(no archive)\n"
    out = []
    connection = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        tables = [n for (n,) in connection.execute(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")]
        for table in tables:
            cursor = connection.execute('SELECT * FROM "%s" ORDER BY rowid' % table.replace('"', '""'))
            columns = [c[0] for c in cursor.description]
            keep = [i for i, c in enumerate(columns) if c not in TIME_COLUMNS]
            out.append("== %s (%s)\n" % (table, ", ".join(columns[i] for i in keep)))
            out.extend(repr(tuple(row[i] for i in keep)) + "\n" for row in cursor)
    finally:
        connection.close()
    return "".join(out)


class Outcome:
    """What one way made of one project, as text, with the parts that differ from run to run masked."""

    def __init__(self, folder, parts, unordered=False):
        ids = {}

        def mask(text):
            text = text.replace(folder, "<folder>")
            text = CLOCK.sub("HH:MM:SS  ", text)
            text = DURATION.sub("N s", text)
            text = READ_TIME.sub(r"\1<read time>", text)
            return GUID.sub(lambda m: ids.setdefault(m.group(0).upper(), "{id-%d}" % len(ids)), text)

        # One numbering of the new ids through all parts, so that an id the console shows is the
        # same one the archive holds.
        self.parts = [(name, mask(text)) for name, text in parts]
        if unordered:
            # The rows' own and parent keys follow the order the branches ran in.
            self.parts = [(name, "".join(sorted(re.sub(r"^\((\d+|None), (\d+|None), ", "(", text, flags=re.M)
                                                .splitlines(True))))
                          if name in ("run", "quiet", "log") else (name, text) for name, text in self.parts]

    def diff(self, other):
        out = []
        for (name, mine), (_, theirs) in zip(self.parts, other.parts):
            if mine != theirs:
                out.extend(difflib.unified_diff(mine.splitlines(True), theirs.splitlines(True),
                                                "%s fast" % name, "%s plain" % name))
        return "".join(out)


class BothWays(e2e.QlrunTest):
    def setUp(self):
        super().setUp()
        # Every shipped package is known, so that the caches' deferral has something to defer.
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n" + "".join("packages/%s.so=%s\n" % item for item in e2e.PACKAGES.items()))

    def one_way(self, source_folder, name, plain, run):
        """Copies the folder and gives project `name` in it to qlrun, on the plain paths or not."""
        folder = tempfile.mkdtemp(prefix="way-", dir=self.tmp)
        home = os.path.join(folder, "home")
        work = os.path.join(folder, "work")
        env = dict(self.env)
        for var, sub in (("QL_USER_DIR", "user"), ("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_STATE_HOME", "state"), ("TMPDIR", "temp")):
            env[var] = os.path.join(home, sub)
            os.makedirs(env[var])
        env.pop("QL_PLAIN_PATHS", None)
        env.pop("QL_PLAIN_COPY", None)
        env.pop("QL_VBS_PLAIN", None)
        if plain:
            env["QL_PLAIN_PATHS"] = "1"
        if os.path.isdir(source_folder):
            shutil.copytree(source_folder, work, symlinks=True)
        else:
            os.makedirs(work)
            shutil.copy(source_folder, os.path.join(work, name))
        project = os.path.join(work, name)
        written = os.path.join(folder, "written" + os.path.splitext(name)[1])
        parts = []

        def qlrun(*args):
            done = subprocess.run([e2e.QLRUN, *args], env=env, cwd=work, capture_output=True,
                                  timeout=e2e.RUN_BOUND)
            return "rc %d\n--- stdout\n%s--- stderr\n%s" % (done.returncode, decode(done.stdout), decode(done.stderr))

        parts.append(("load", qlrun("--list-targets", "--write-project", written, project)))
        if os.path.exists(written):
            with open(written, "rb") as f:
                parts.append(("written", decode(f.read())))
        else:
            parts.append(("written", "(none)\n"))
        if run:
            log = os.path.join(folder, "build.qll8")
            parts.append(("run", qlrun("--log", log, project)))
            parts.append(("quiet", qlrun("--no-log", "--quiet", project)))
            parts.append(("log", log_rows(log)))
        return Outcome(folder, parts, name in UNORDERED)

    def compare(self, cases):
        """cases: (label, folder or file, project name, run). Each both ways, in parallel; every
        difference is reported together."""
        def both(case):
            label, source, name, run = case
            fast = self.one_way(source, name, False, run)
            plain = self.one_way(source, name, True, run)
            return label, fast.diff(plain)

        self.assertTrue(cases)
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(both, cases))
        failures = ["%s:\n%s" % (label, d) for label, d in results if d]
        self.assertFalse(failures, "\n".join(failures)[:20000])

    def test_examples_and_suite_projects_run_the_same(self):
        cases = []
        for folder in (e2e.example(""), e2e.project("")):
            for path in sorted(glob.glob(os.path.join(folder, "*.qlp8"))):
                name = os.path.basename(path)
                cases.append((os.path.relpath(path, e2e.SOURCE), folder, name, name not in LOAD_ONLY))
        self.compare(cases)

    def test_written_projects_read_the_same_and_seeds_run_the_same(self):
        cases = []
        for pattern, run in ((os.path.join(e2e.SOURCE, "tests", "corpus", "e2e", "*"), False),
                             (os.path.join(e2e.SOURCE, "fuzz", "corpus", "dsl", "*"), True)):
            for path in sorted(glob.glob(pattern)):
                name = os.path.basename(path)
                if not os.path.splitext(name)[1]:
                    name += ".qlp8"
                cases.append((os.path.relpath(path, e2e.SOURCE), path, name, run))
        self.compare(cases)


class CoreTypeNames(e2e.QlrunTest):
    """Every stored name of every core type, the older ones among them (the core's registration
    cache lists them; docs/actions.md the current ones), loads in any order of its blocks, with the
    fast paths on (each type registered when its name is first met) and off (every type at start)."""

    def names(self):
        names = set()
        with open(os.path.join(e2e.SOURCE, "docs", "actions.md"), encoding="utf-8") as f:
            for line in f:
                row = [cell.strip() for cell in line.split("|")]
                if len(row) > 5 and row[4] == "Core" and row[1].startswith("`"):
                    names.add(row[1].strip("`"))
        self.assertGreater(len(names), 50)
        with open(os.path.join(e2e.BUILD, "lib", "libqlcore.so.qlcache"), encoding="utf-8") as f:
            cached = {line.split(" ", 2)[2] for line in f.read().splitlines() if line.startswith("type ")}
        # The Run Target action's older stored name.
        return sorted(names | cached | {"action.actionlist.run"})

    def project(self, types):
        blocks = "".join("      %s\r\n      begin\r\n      end\r\n" % t for t in types)
        return ("project\r\nbegin\r\n  name = Names\r\n"
                "  target\r\n  begin\r\n    name = Default\r\n    rootaction\r\n    begin\r\n"
                "      action.delay\r\n      begin\r\n        delay = 0\r\n      end\r\n"
                "    end\r\n  end\r\n"
                "  target\r\n  begin\r\n    name = Types\r\n    rootaction\r\n    begin\r\n%s"
                "    end\r\n  end\r\nend\r\n" % blocks)

    def test_every_stored_name_loads_in_any_order_both_ways(self):
        names = self.names()
        half = len(names) // 2
        orders = {"sorted": names, "reversed": names[::-1], "rotated": names[half:] + names[:half],
                  "interleaved": names[::2] + names[1::2]}
        for label, order in orders.items():
            path = os.path.join(self.tmp, label + ".qlp8")
            with open(path, "w", newline="") as f:
                f.write(self.project(order))
            written = {}
            for plain in (False, True):
                env = dict(self.env)
                env["QL_PLAIN_PATHS"] = "1" if plain else "0"
                copy = os.path.join(self.tmp, "%s-%d.qlp8" % (label, plain))
                done = subprocess.run([e2e.QLRUN, "--no-log", path], env=env, cwd=self.tmp, capture_output=True,
                                      text=True, timeout=e2e.RUN_BOUND)
                self.assertEqual((done.returncode, done.stderr), (0, ""), (label, plain, done.stdout))
                self.assertNotIn("Unknown", done.stdout, (label, plain))
                done = subprocess.run([e2e.QLRUN, "--write-project", copy, path], env=env, cwd=self.tmp,
                                      capture_output=True, text=True, timeout=e2e.RUN_BOUND)
                self.assertEqual(done.returncode, 0, (label, plain, done.stdout, done.stderr))
                with open(copy, "rb") as f:
                    written[plain] = GUID.sub("{id}", decode(f.read()))
            self.assertEqual(written[False], written[True], label)


if __name__ == "__main__":
    e2e.main()
