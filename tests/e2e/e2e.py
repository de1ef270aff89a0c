#!/usr/bin/env python3
"""What every end-to-end suite shares: running qlrun with private folders, writing projects in the
text language, reading what it prints, and the entry point.

A suite (tests/e2e/<name>_e2e.py) imports this module as e2e, derives its cases from QlrunTest
(or PackageTest, which loads action packages) and ends with e2e.main(). ctest starts a suite as
    <suite> QLRUN SOURCE_DIR BUILD_DIR [unittest arguments, e.g. a class name]
Every run gets a private machine, user, home and temp folder, so nothing touches the real home.
"""
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
import uuid

QLRUN = SOURCE = BUILD = None

# Return codes of a console run.
RC_OK, RC_RUNFAILED, RC_INVALIDARGS, RC_FILENOTFOUND = 0, 1, 2, 3
RC_RUNABORTED, RC_PROJECTLOADERROR = 8, 9
# Seconds a qlrun run may take before it counts as stalled.
RUN_BOUND = 60

LINE = re.compile(r"^\d\d:\d\d:\d\d  (INFO   |SUCCESS|WARNING|ERROR  |DEBUG  )  ")


# The fake tool of tests/faketools that records its arguments and plays a tool Linux lacks.
FAKE_TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faketools", "record_argv.sh")


def fake_program(folder, name, steps):
    """A tool named name in folder, played by the fake tool of tests/faketools (FakeTool.cpp says
    what the steps do): a link to it, with the scenario beside it. Answers the tool's path."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    if not os.path.lexists(path):
        os.symlink(os.path.join(BUILD, "bin", "faketool"), path)
    with open(path + ".scenario", "w") as f:
        f.write("".join(step + "\n" for step in steps))
    return path


def fake_records(path):
    """The calls the fake tool recorded in path (its "record" step), oldest first; none when absent."""
    import json
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def var_args(**variables):
    """--var NAME=VALUE for each variable."""
    return [a for k, v in variables.items() for a in ("--var", "%s=%s" % (k, v))]


# ---- projects in the text language ----------------------------------------------------------------

def new_id():
    return "{%s}" % str(uuid.uuid4()).upper()


def quote(value):
    """A property value: booleans and numbers bare, "@word" a bare word (an enumeration value), any
    other text quoted."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if value.startswith("@"):  # an enumeration value or a bare word
        return value[1:]
    # The project language escapes \\ " + = > with a backslash; each line of a text is a quoted
    # string of its own, joined to the next one by a "+" at the end of the line.
    escaped = "".join("\\" + c if c in '\\"+=>' else c for c in value)
    return " +\n          ".join('"%s"' % line for line in escaped.split("\r\n"))


def action(type_id, children=(), scripts=(), language="JavaScript", **props):
    """One action block; a script is (event, text) in the given language or (event, language, text)."""
    lines = ["      %s" % type_id, "      begin"]
    lines += ["        %s = %s" % (k.lower(), quote(v)) for k, v in props.items()]
    lines.append("        id = %s" % new_id())
    for script in scripts:
        name, script_language, text = script if len(script) == 3 else (script[0], language, script[1])
        lines += ["        action.script", "        begin", "          name = %s" % name,
                  "          script = %s" % quote(text), "          scriptlanguage = %s" % script_language, "        end"]
    lines += list(children)
    lines.append("      end")
    return "\n".join(lines)


def variable(name, vtype="btString", default=None):
    body = ["  variable", "  begin", "    name = %s" % name, "    variabletype = %s" % vtype]
    if default is not None:
        body.append("    defaultvalue = %s" % default)
    return body + ["  end"]


def project_text(actions, variables=(), name="Project"):
    """A project whose one target, Default, runs the actions; a variable is a name or the arguments
    of variable()."""
    out = ["project", "begin", '  name = "%s"' % name, "  projectid = %s" % new_id(),
           "  target", "  begin", "    name = Default", "    targetid = %s" % new_id(),
           "    rootaction", "    begin"]
    out += list(actions)
    out += ["    end", "  end"]
    for v in variables:
        out += variable(*v) if isinstance(v, tuple) else variable(v)
    out.append("end")
    return "\n".join(out) + "\n"


def fileset(name, base, pattern="*.txt"):
    """A Define File Set action: the files below base that match the pattern, in every subfolder."""
    return "\n".join([
        "      action.fileset.define", "      begin", "        filesetname = %s" % name,
        "        id = %s" % new_id(), "        fileset", "        begin",
        "          basedirectory = %s" % quote(base), "          sortascending = true", "          sortby = fsNameASCII",
        "          fileset.patternlist", "          begin", "            name = PATTERNLIST", "            fileset.pattern",
        "            begin", "              includedattributes = FilesOnly", "              item = %s" % quote(pattern),
        "              recurse = true", "            end", "          end", "        end", "      end"])


# A project whose one Set Variable action runs an event script (BeforeAction) in the given
# language, optionally with a project global script: the suites on scripts and script objects
# write theirs through QlrunTest.write_script_project.
SCRIPT_PROJECT = """project
begin
  name = Scripts
  projectid = {{6A0F5B2E-3C41-4D8A-9E77-1B2C3D4E5F61}}
  target
  begin
    name = Default
    targetid = {{A1B2C3D4-1111-4222-8333-944455556667}}
    rootaction
    begin
      action.variable.set
      begin
        description = "Run the script"
        id = {{0C3B1D2E-0101-4A00-8000-000000000001}}
        newvalue = set
        variablename = Marker
        action.script
        begin
          name = BeforeAction
          script >
          beginscript
{script}
          endscript
          scriptlanguage = {language}
        end
      end
    end
  end
{globals}  variable
  begin
    name = Marker
    variabletype = btString
  end
end
"""

SCRIPT_GLOBAL = """  project.globalscript
  begin
    script >
    beginscript
{script}
    endscript
    scriptlanguage = {language}
  end
"""


def indented_block(text, indent):
    return textwrap.indent(textwrap.dedent(text).strip("\n"), " " * indent)


class At:
    """An error line that stands where a line of the project file does: the first line holding
    `line`, at the column where `column` starts in it (any column when None), then `text`."""

    def __init__(self, line, column, text):
        self.line, self.column, self.text = line, column, text

    def pattern(self, path):
        with open(path) as f:
            lines = f.read().splitlines()
        number = next(i for i, l in enumerate(lines, 1) if self.line in l)
        column = str(lines[number - 1].index(self.column) + 1) if self.column is not None else r"\d+"
        return r"%s:%d:%s: %s" % (re.escape(path), number, column, re.escape(self.text))


def assert_shown(test, out, path, expected):
    """Each expected text is in the output; an At stands at its place."""
    for text in expected:
        if isinstance(text, At):
            test.assertRegex(out, text.pattern(path))
        else:
            test.assertIn(text, out)


def project(name):
    return os.path.join(SOURCE, "tests", "e2e", "projects", name)


def example(name):
    return os.path.join(SOURCE, "examples", name)


def wait_until(condition, seconds, poll=0.02):
    """True once condition() holds, False when it still does not after the given seconds."""
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(poll)
    return True


def descendants(pid):
    """The processes below pid, each as (pid, its command line, its state)."""
    parents = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        parents.setdefault(int(fields[1]), []).append((int(entry), argv, fields[0]))
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


class StalledRun(AssertionError):
    """A qlrun run past its bound: what ran below it then, and qlrun's own threads, are in the text;
    the run and everything below it are ended."""

    def __init__(self, proc):
        below = descendants(proc.pid)
        self.children = [argv for _, argv, _ in below]
        stacks = ""
        if shutil.which("gdb"):
            try:
                stacks = subprocess.run(["gdb", "-p", str(proc.pid), "-batch", "-ex", "thread apply all bt 12"],
                                        capture_output=True, text=True, timeout=60).stdout
            except subprocess.TimeoutExpired:
                stacks = "(gdb took too long)"
        for pid, _, _ in below:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        proc.kill()
        self.output = ""
        self.text = "qlrun ran past %d s; below it:\n%s\nits threads:\n%s" % (
            RUN_BOUND, "\n".join("%d %s (%s)" % c for c in below) or "nothing", stacks)
        super().__init__(self.text)

    def __str__(self):
        return self.text + "\nits output:\n" + self.output


PROJECT_SUFFIXES = (".qlp8", ".qlx8", ".qlp", ".qlx", ".qlz8")


def keep_project(args):
    """With QL_E2E_CORPUS naming a folder, the project file among args is copied there under the hash of
    its bytes: scripts/collect_corpus.sh gathers the projects the suites write for e2e.plainpaths."""
    folder = os.environ.get("QL_E2E_CORPUS")
    if not folder:
        return
    import hashlib
    for arg in args:
        if isinstance(arg, str) and arg.lower().endswith(PROJECT_SUFFIXES) and os.path.isfile(arg):
            with open(arg, "rb") as f:
                data = f.read()
            name = hashlib.sha1(data).hexdigest()[:16] + os.path.splitext(arg)[1].lower()
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            return


class QlrunTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qlrun-e2e-")
        self.env = dict(os.environ)
        for var, sub in (("QL_MACHINE_DIR", "machine"), ("QL_USER_DIR", "user"), ("HOME", "home"),
                         ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state"), ("TMPDIR", "temp")):
            path = os.path.join(self.tmp, sub)
            os.makedirs(path)
            self.env[var] = path

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_qlrun(self, *args, program=None, log=False):
        """Without log, qlrun records no archive: none lands beside the projects of the source tree."""
        keep_project(args)
        with subprocess.Popen([program or QLRUN, *([] if log else ["--no-log"]), *args], env=self.env, cwd=self.tmp,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as proc:
            try:
                out, err = proc.communicate(timeout=RUN_BOUND)
            except subprocess.TimeoutExpired:
                stalled = StalledRun(proc)
                out, err = proc.communicate()
                stalled.output = out
                raise stalled
        return proc.returncode, out, err

    def write_script_project(self, script, language, global_script=None):
        globals_text = (SCRIPT_GLOBAL.format(script=indented_block(global_script, 6), language=language)
                        if global_script else "")
        path = os.path.join(self.tmp, "p.qlp8")
        with open(path, "w") as f:
            f.write(SCRIPT_PROJECT.format(script=indented_block(script, 12), globals=globals_text,
                                          language=language))
        return path

    def interrupt(self, path, steps, *args):
        """Runs qlrun on path (with args); at each step waits for a line holding its text, then sends SIGINT.

        A step is a text, or a pair (regular expression, check): the check gets the match and the
        process and runs before the interrupt is sent.
        """
        keep_project((path,))
        lines = []
        seen = threading.Condition()
        with subprocess.Popen([QLRUN, "--no-log", path, *args], env=self.env, cwd=self.tmp, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True) as proc:

            def read():
                for line in proc.stdout:
                    with seen:
                        lines.append(line)
                        seen.notify_all()

            def first_match(pattern):
                return next((m for m in (re.search(pattern, line) for line in lines) if m), None)

            reader = threading.Thread(target=read)
            reader.start()
            try:
                for step in steps:
                    pattern, check = step if isinstance(step, tuple) else (re.escape(step), None)
                    with seen:
                        self.assertTrue(seen.wait_for(lambda: first_match(pattern), 30), "".join(lines))
                        match = first_match(pattern)
                    if check:
                        check(match, proc)
                    proc.send_signal(signal.SIGINT)
                code = proc.wait(30)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                reader.join()
            return code, "".join(lines), proc.stderr.read()

    def assert_golden(self, out, name, path, shown):
        """out, its times and durations masked and path written as shown, is tests/e2e/golden/<name>."""
        masked = re.sub(r"^\d\d:\d\d:\d\d  ", "HH:MM:SS  ", out, flags=re.M).replace(path, shown)
        masked = re.sub(r" in \d+\.\d\d s,", " in N s,", masked)
        with open(os.path.join(SOURCE, "tests", "e2e", "golden", name)) as f:
            expected = f.read()
        self.assertEqual(masked, expected, "".join(difflib.unified_diff(
            expected.splitlines(True), masked.splitlines(True), "golden", "qlrun")))

    def assert_all_lines_formatted(self, out):
        for line in out.splitlines():
            self.assertRegex(line, LINE)


# The action packages by their plug-in's file name, as the machine INI lists them.
PACKAGES = {
    "filepack": "File actions",
    "pdfpack": "PDF actions",
    "propack": "Professional actions",
    "svnpack": "Subversion actions",
    "discpack": "Disc burning actions",
    "javapack": "Java Compiler Support",
    "helpauthpack": "Help and Manual",
    "dotnetpack": ".NET actions",
    "delphipack": "Delphi and C++ Builder actions",
}


class PackageTest(QlrunTest):
    """A case whose runs load action packages (PACKAGES_USED, from the build's packages folder) and
    write projects into the case's folder."""
    PACKAGES_USED = ("filepack",)
    PROJECT_NAME = "Project"

    def setUp(self):
        super().setUp()
        self.use_packages(*self.PACKAGES_USED)

    def use_packages(self, *names, more=""):
        """The machine INI that makes qlrun load these packages, and more sections after them."""
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n" + "".join("packages/%s.so=%s\n" % (n, PACKAGES.get(n, n)) for n in names))
            f.write(more)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)

    def write(self, name, data):
        """A file below the case's folder (a name may be bytes); a text is written as UTF-8."""
        path = self.path(name) if isinstance(name, str) else os.path.join(self.tmp.encode(), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write_project(self, actions, variables=()):
        path = self.path("p.qlp8")
        with open(path, "w") as f:
            f.write(project_text(actions, variables, self.PROJECT_NAME))
        return path

    def run_project(self, actions, variables=(), **vars):
        """Writes the project of these actions and runs it with the variables given as --var."""
        return self.run_qlrun(self.write_project(actions, variables), *var_args(**vars))


def sanitized():
    """Whether this build runs under a sanitizer, whose quarantine of freed memory swells the peak size."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        return any(line.startswith("QL_SANITIZE:STRING=") and line.strip() != "QL_SANITIZE:STRING=" for line in cache)


def main(module="__main__"):
    global QLRUN, SOURCE, BUILD
    QLRUN, SOURCE, BUILD = sys.argv[1:4]
    unittest.main(module=module, argv=[sys.argv[0]] + sys.argv[4:])
