#!/usr/bin/env python3
"""Black-box tests of qlrun: run it on small project files and check what it prints and returns.

Usage: qlrun_e2e.py QLRUN SOURCE_DIR BUILD_DIR [unittest arguments, e.g. a class name]

Every run gets a private machine, user, home and temp folder, so nothing touches the real home.
Other suites in this folder (*_e2e.py) import QlrunTest and the helpers from here and call main().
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
import unittest

QLRUN = SOURCE = BUILD = None

# Return codes of a console run.
RC_OK, RC_RUNFAILED, RC_INVALIDARGS, RC_FILENOTFOUND = 0, 1, 2, 3
RC_RUNABORTED, RC_PROJECTLOADERROR = 8, 9

LINE = re.compile(r"^\d\d:\d\d:\d\d  (INFO   |SUCCESS|WARNING|ERROR  |DEBUG  )  ")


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


def project(name):
    return os.path.join(SOURCE, "tests", "e2e", "projects", name)


def example(name):
    return os.path.join(SOURCE, "examples", name)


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
        done = subprocess.run([program or QLRUN, *([] if log else ["--no-log"]), *args], env=self.env, cwd=self.tmp, capture_output=True,
                              text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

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


class Runs(QlrunTest):
    def test_hello_prints_each_message_as_a_line_and_succeeds(self):
        before = sorted(os.listdir(os.path.dirname(example("hello.qlp8"))))
        code, out, err = self.run_qlrun(example("hello.qlp8"))
        self.assertEqual(sorted(os.listdir(os.path.dirname(example("hello.qlp8")))), before, "nothing written")
        self.assertEqual(code, RC_OK, err)
        self.assertEqual(err, "")
        self.assert_all_lines_formatted(out)
        self.assertIn("[Say hello]  Variable Greeting set to", out)
        self.assertIn("Hello, world!", out)
        self.assertIn("SUCCESS  Build succeeded", out.splitlines()[-1])
        self.assertNotIn("\033[", out, "no colours when stdout is not a terminal")

    def test_dependencies_loops_branches_and_caught_errors(self):
        code, out, err = self.run_qlrun(example("release.qlp8"))
        self.assertEqual(code, RC_OK, out + err)
        started = [line.split("Target started : ")[1] for line in out.splitlines() if "Target started : " in line]
        self.assertEqual(started, ["Prepare", "Default"])
        for part in ("part-1.o", "part-2.o", "part-3.o", "widget-1.4.2.tar.gz", "kept widget-1.4.2.tar.gz"):
            self.assertIn(part, out)
        self.assertNotIn("-debug.tar.gz", out)
        self.assertIn("No server to publish widget-1.4.2.tar.gz to", out)

        code, out, _ = self.run_qlrun(example("release.qlp8"), "--var", "MODE=debug")
        self.assertEqual(code, RC_OK)
        self.assertIn("widget-1.4.2-debug.tar.gz", out)

    def test_named_targets_run_instead_of_the_start_target(self):
        code, out, err = self.run_qlrun(example("release.qlp8"), "Prepare")
        self.assertEqual(code, RC_OK, err)
        self.assertIn("Target started : Prepare", out)
        self.assertNotIn("Target started : Default", out)

    def test_quiet_keeps_only_problems_and_verbose_adds_detail(self):
        _, normal, _ = self.run_qlrun(example("hello.qlp8"))
        code, quiet, _ = self.run_qlrun("--quiet", example("hello.qlp8"))
        self.assertEqual(code, RC_OK)
        self.assertEqual(quiet, "")
        _, verbose, _ = self.run_qlrun(example("hello.qlp8"), "--verbose")
        self.assertGreater(len(verbose.splitlines()), len(normal.splitlines()))
        self.assertIn("DEBUG", verbose)

    def test_load_warnings_are_printed_and_the_build_goes_on(self):
        with open(example("hello.qlp8")) as f:
            text = f.read().replace("      action.variable.set\n",
                                    "      action.nosuch.kind\n      begin\n      end\n      action.variable.set\n", 1)
        path = os.path.join(self.tmp, "unknown.qlp8")
        with open(path, "w") as f:
            f.write(text)
        code, out, err = self.run_qlrun(path, "--allow-unknown")
        self.assertEqual(code, RC_OK, err)
        self.assertRegex(out.splitlines()[0], r"WARNING  %s:\d+:\d+: .*action\.nosuch\.kind" % re.escape(path))
        self.assertIn("Hello, world!", out)
        with open(path) as f:
            self.assertEqual(f.read(), text)

    def test_help_and_version(self):
        code, out, _ = self.run_qlrun("--help")
        self.assertEqual(code, RC_OK)
        self.assertIn("Usage: qlrun [options] [--] <project file> [target ...]", out)
        self.assertIn(" 8    RUNABORTED", out)
        for option in ("var", "quiet", "verbose", "version"):
            self.assertIn(option, out)
        code, out, _ = self.run_qlrun("--version")
        self.assertEqual(code, RC_OK)
        self.assertRegex(out, r"^qlrun \d+\.\d+\.\d+\.\d+\n$")


class Variables(QlrunTest):
    def test_var_values_reach_expressions(self):
        path = project("vars.qlp8")
        # The value as the next argument, after "=" and after the library's own ":".
        for spelling in (["--var", "DECLARED=x=y"], ["--var=DECLARED=x=y"], ["-var:DECLARED=x=y"]):
            with self.subTest(spelling=spelling):
                code, out, err = self.run_qlrun("--var", "GIVEN=from the shell", *spelling, path)
                self.assertEqual(code, RC_OK, err)
                self.assertIn("declared=x=y given=from the shell", out)
        self.assertIn("dir=%s file=vars.qlp8" % os.path.dirname(path), out)

    def test_declared_default_holds_without_var(self):
        code, out, _ = self.run_qlrun(project("vars.qlp8"), "--var", "GIVEN=")
        self.assertEqual(code, RC_OK)
        self.assertIn("declared=default given= ", out)


class Failures(QlrunTest):
    def test_a_failing_action_fails_the_run_and_stops_the_target(self):
        code, out, err = self.run_qlrun(project("fails.qlp8"))
        self.assertEqual(code, RC_RUNFAILED, err)
        self.assertIn("broken on purpose", out)
        self.assertNotIn("Never reached", out)
        self.assertIn("ERROR    Build failed", out.splitlines()[-1])

    def test_sigint_during_a_delay_stops_the_build(self):
        code, out, err = self.interrupt(project("waits.qlp8"), ["[Wait a long time]  Running"])
        self.assertEqual(code, RC_RUNABORTED, out + err)
        self.assertIn("WARNING  Build stopped", out.splitlines()[-1])
        self.assertNotIn("After the wait", out)

    def test_a_second_sigint_terminates_a_program_that_outlives_the_stop(self):
        code, out, err = self.interrupt(project("sleeps.qlp8"), ["[Sleep long]  Parameters", "Stop signalled."])
        self.assertEqual(code, RC_RUNABORTED, out + err)
        self.assertIn("Process was terminated.", out)
        self.assertIn("WARNING  Build stopped", out.splitlines()[-1])


class BadInput(QlrunTest):
    def test_bad_arguments_name_the_argument(self):
        hello = example("hello.qlp8")
        cases = [
            (["--var", "NOEQUALS", hello], RC_INVALIDARGS, "NOEQUALS"),
            (["--var", "=value", hello], RC_INVALIDARGS, "=value"),
            (["--no-such-option", hello], RC_INVALIDARGS, "no-such-option"),
            ([], RC_INVALIDARGS, "No project file given"),
            ([hello, "NoSuchTarget"], RC_INVALIDARGS, "Target [NoSuchTarget] does not exist"),
        ]
        for args, rc, text in cases:
            with self.subTest(args=args):
                code, out, err = self.run_qlrun(*args)
                self.assertEqual(code, rc, err)
                self.assertIn(text, err)
                self.assertEqual(out, "")

    def test_a_missing_file(self):
        for path in (os.path.join(self.tmp, "nothere.qlp8"),):
            with self.subTest(path=path):
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, RC_FILENOTFOUND, err)
                self.assertEqual(err, "qlrun: File : %s - does not exist!\n" % path)
                self.assertEqual(out, "")

    def test_files_that_are_not_projects_are_refused_and_left_alone(self):
        with open(example("hello.qlp8"), "rb") as f:
            hello = f.read()
        cases = {
            "binary.qlp8": bytes(range(256)) * 4,
            "empty.qlp8": b"",
            "truncated.qlp8": hello[: len(hello) // 2],
            "other.qlp8": b'<?xml version="1.0"?>\n<configuration><item key="a"/></configuration>\n',
        }
        for name, content in cases.items():
            with self.subTest(file=name):
                path = os.path.join(self.tmp, name)
                with open(path, "wb") as f:
                    f.write(content)
                before = os.listdir(self.tmp)
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, RC_PROJECTLOADERROR, err)
                if name == "truncated.qlp8":
                    # A parse error: its place, then the line and a caret.
                    self.assertTrue(err.startswith(path + ":"), err)
                    self.assertEqual(len(err.strip().splitlines()), 3, err)
                else:
                    self.assertIn(path, err)
                    self.assertEqual(len(err.strip().splitlines()), 1, err)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(sorted(os.listdir(self.tmp)), sorted(before))

    def test_a_file_of_another_kind_says_so_in_one_printable_line(self):
        noise = bytes((i * 73 + 41) % 256 for i in range(600))  # every byte value, NUL and ESC among them
        script = b"#!/bin/sh\n# project\necho \"\x1b[31mred\"\nexit 0\n"
        json = b'{"project": {"name": "x", "targets": [1, 2]}}\n'
        cases = [
            ("noise.qlp8", b"\x7fELF\x02\x01\x1b[2J\xff\xfe\xc3" + noise, "Not a project file (line 1, column 1)"),
            ("script.qlp8", script, "Not a project file (line 1, column 1)"),
            ("data.qlp8", json, "Not a project file (line 1, column 1)"),
            ("data.qlx8", json, "Invalid project file"),
            ("noise.qlx8", b"<\x01\xff\x1b" + noise, "Invalid project file"),
            ("script.sh", script, "Invalid project file format"),
        ]
        for name, content, text in cases:
            with self.subTest(file=name):
                path = os.path.join(self.tmp, name)
                with open(path, "wb") as f:
                    f.write(content)
                done = subprocess.run([QLRUN, "--no-log", path], env=self.env, cwd=self.tmp, capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, RC_PROJECTLOADERROR, done.stderr)
                self.assertEqual(done.stdout, b"")
                err = done.stderr.decode("utf-8")  # raises on bytes that are no UTF-8
                self.assertTrue(err.endswith("\n") and err.count("\n") == 1, err)
                self.assertTrue(err[:-1].isprintable(), ascii(err))
                self.assertIn("Cannot load %s : %s" % (path, text), err)

    def test_a_package_that_is_no_library_is_disabled_and_the_build_goes_on(self):
        notes = os.path.join(self.tmp, "notes.so")
        with open(notes, "w") as f:
            f.write("just some text\n")
        good = os.path.join(BUILD, "testpackages", "qltestpackage_ok.so")
        known = "%s=Notes\n" % notes + ("%s=Good\n" % good if os.path.exists(good) else "")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n" + known)
        code, out, err = self.run_qlrun(example("hello.qlp8"))
        self.assertEqual(code, RC_OK, err)
        self.assertIn("Hello, world!", out)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn(notes, err)
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), encoding="utf-8-sig") as f:
            disabled = f.read()
        self.assertIn("[DisabledPackages]", disabled)
        self.assertIn("notes.so", disabled)
        self.assertNotIn("qltestpackage_ok", disabled)


class Install(QlrunTest):
    def test_the_installed_tree_runs_a_project(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        installed = os.path.join(prefix, "bin", "qlrun")
        self.assertTrue(os.path.isdir(os.path.join(prefix, "lib", "quillon8", "packages")))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "quillon8", "DefaultActionScripts.xml")))
        # Nothing of the build tree may be needed: it is hidden from the installed program.
        self.env.pop("LD_LIBRARY_PATH", None)
        code, out, err = self.run_qlrun(example("hello.qlp8"), program=installed)
        self.assertEqual(code, RC_OK, err)
        self.assertIn("Hello, world!", out)


def main(module="__main__"):
    global QLRUN, SOURCE, BUILD
    QLRUN, SOURCE, BUILD = sys.argv[1:4]
    unittest.main(module=module, argv=[sys.argv[0]] + sys.argv[4:])


if __name__ == "__main__":
    main()
