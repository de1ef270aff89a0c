#!/usr/bin/env python3
"""Black-box tests of qlrun: run it on small project files and check what it prints and returns.

Usage: qlrun_e2e.py QLRUN SOURCE_DIR BUILD_DIR [unittest arguments, e.g. a class name]

The shared pieces (private folders, project writing, the entry point) are in e2e.py.
"""
import difflib
import os
import re
import subprocess
import sys

import e2e
from e2e import (RC_FILENOTFOUND, RC_INVALIDARGS, RC_OK, RC_PROJECTLOADERROR, RC_RUNABORTED, RC_RUNFAILED, QlrunTest,
                 example, project)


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

    def test_quiet_prints_the_warnings_and_errors_of_a_normal_run_titled_alike(self):
        # Quiet leaves out the records of what went right; the start of an action that goes wrong
        # still comes ahead of its trouble, so its lines carry the title (here an expanded one).
        text = """project
begin
  name = Quiet
  target
  begin
    name = Default
    rootaction
    begin
      action.variable.set
      begin
        description = "Fine"
        newvalue = 7
        variablename = N
      end
      action.raise
      begin
        actionlogtitle = "Step %N% breaks"
        exceptionmessage = "broken on purpose"
      end
    end
  end
  variable
  begin
    name = N
    variabletype = btString
  end
end
"""
        path = os.path.join(self.tmp, "quiet.qlp8")
        with open(path, "w") as f:
            f.write(text)
        troubles = lambda out: [l.split("  ", 1)[1] for l in out.splitlines()
                                if re.match(r"\S+  (WARNING|ERROR) ", l) and "Build failed" not in l]
        code, normal, err = self.run_qlrun(path)
        self.assertEqual(code, RC_RUNFAILED, normal + err)
        code, quiet, err = self.run_qlrun("--quiet", path)
        self.assertEqual(code, RC_RUNFAILED, quiet + err)
        self.assertRegex(quiet, r"\[Step 7 breaks\]  (\S+:\d+:\d+: )?broken on purpose")
        self.assertEqual(troubles(quiet), troubles(normal))
        self.assertIn("ERROR    Build failed", quiet.splitlines()[-1])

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

    def test_a_build_checks_the_targets_it_reaches_and_no_others(self):
        # Default calls Called through Run Target; Unreached is neither run nor called. A value a
        # property does not take stops the build only in a target it reaches.
        called = e2e.new_id()

        def target(name, tid, actions):
            return ["  target", "  begin", "    name = %s" % name, "    targetid = %s" % tid,
                    "    rootaction", "    begin", *actions, "    end", "  end"]

        def set_variable(title, enabled="True"):
            return ["      action.variable.set", "      begin", '        description = "%s"' % title,
                    "        enabled = %s" % enabled, "        newvalue = x", "        variablename = V", "      end"]

        text = "\n".join(["project", "begin", "  name = Reach",
                          *target("Default", e2e.new_id(), ["      action.target.execute", "      begin",
                                                            "        actionlistid = %s" % called, "      end"]),
                          *target("Called", called, set_variable("In called", "Perhaps")),
                          *target("Unreached", e2e.new_id(), set_variable("In unreached", "Sometimes")),
                          "  variable", "  begin", "    name = V", "  end", "end", ""])
        path = os.path.join(self.tmp, "reach.qlp8")
        with open(path, "w") as f:
            f.write(text)
        for args, stops, silent in ((["Unreached"], "Sometimes", "Perhaps"), ([], "Perhaps", "Sometimes")):
            code, out, err = self.run_qlrun(path, *args)
            self.assertEqual(code, 11, out + err)
            self.assertRegex(err, r"%s:\d+:\d+: .*%s" % (re.escape(path), stops))
            self.assertNotIn(silent, out + err)
        code, out, err = self.run_qlrun(path, "--allow-unknown")
        self.assertEqual(code, RC_OK, out + err)
        self.assertIn("Target started : Called", out)
        self.assertIn("[In called]  Success", out)
        code, out, err = self.run_qlrun("--list-targets", path)
        self.assertEqual(code, RC_OK, err)
        self.assertEqual(out.split(), ["Default", "(start", "target)", "Called", "Unreached"])

    def test_a_target_a_script_names_is_refused_when_it_holds_a_value_a_property_does_not_take(self):
        # Which target the Run Target action runs is set by its script during the build: qlrun
        # cannot make it before, so the value it does not take is found when the target is made,
        # and the Run Target fails before any of its actions runs; --allow-unknown runs it with the
        # default, saying so when it starts.
        text = "\n".join(["project", "begin", "  name = Scripted",
                          "  target", "  begin", "    name = Default", "    rootaction", "    begin",
                          "      action.target.execute", "      begin", "        actionlistid = Nothing",
                          "        action.script", "        begin", "          name = BeforeAction",
                          "          script >", "          beginscript",
                          "            Action.SetActionListByName('Later');", "          endscript",
                          "          scriptlanguage = JavaScript", "        end", "      end", "    end", "  end",
                          "  target", "  begin", "    name = Later", "    rootaction", "    begin",
                          "      action.variable.set", "      begin", '        description = "In later"',
                          "        enabled = Perhaps", "        newvalue = x", "        variablename = V",
                          "      end", "    end", "  end",
                          "  variable", "  begin", "    name = V", "  end", "end", ""])
        path = os.path.join(self.tmp, "scripted.qlp8")
        with open(path, "w") as f:
            f.write(text)
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_RUNFAILED, out + err)
        self.assertRegex(out, r"ERROR .*\[32\],\[9\] Unknown value \"Perhaps\" of \"enabled\"")
        self.assertIn("Target [Later] not run: it holds what the project does not take", out)
        self.assertNotIn("Target started : Later", out)
        self.assertNotIn("In later", out)
        code, out, err = self.run_qlrun(path, "--allow-unknown")
        self.assertEqual(code, RC_OK, out + err)
        lines = out.splitlines()
        started = next(i for i, line in enumerate(lines) if "Target started : Later" in line)
        self.assertRegex(lines[started + 1], r"WARNING .*\[32\],\[9\] Unknown value \"Perhaps\" of \"enabled\"")
        self.assertIn("[In later]  Success", out)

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

    def test_text_set_into_a_string_variable_stays_text(self):
        for given in ("$CBF43926", "007", "1e3", "TRUE"):
            with self.subTest(given=given):
                code, out, err = self.run_qlrun(project("vars_set.qlp8"), "--var", "GIVEN=" + given)
                self.assertEqual(code, RC_OK, out + err)
                self.assertIn("Variable Shown set to: [%s]" % given, out)

    def test_a_var_value_is_in_place_before_the_variables_reset(self):
        # An integer variable without a default of its own, and one whose default refers to it.
        code, out, err = self.run_qlrun(project("vars_reset.qlp8"), "--var", "Count=42")
        self.assertEqual(code, RC_OK, out + err)
        self.assertIn("Variable Count set to: 43", out)
        self.assertIn("Variable Shown set to: [42] [42]", out)  # the reset gives the value back

    def test_a_default_its_variable_cannot_hold_is_a_placed_problem_before_the_build(self):
        # An Integer variable's empty default does not convert; neither does a word.
        for default in (None, "abc"):
            with self.subTest(default=default):
                text = e2e.project_text([e2e.action("action.variable.set", variablename="Shown", newvalue="ran")],
                                        ["Shown", ("N", "btInteger", default)])
                path = os.path.join(self.tmp, "integer.qlp8")
                with open(path, "w") as f:
                    f.write(text)
                lines = text.splitlines()
                line = next(i for i, l in enumerate(lines) if l == "    name = N") - 1  # its block, 1-based
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, 11, out + err)
                self.assertIn('%s:%d:3: variable N: its default value "%s" is no Integer value (' %
                              (path, line, default or ""), err)
                self.assertIn("Validation failed: 1 problem; nothing ran", err)
                self.assertNotIn("Cannot reset", out + err)
                self.assertNotIn("Variable Shown set to", out)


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
            # Text is answered with its first word, binary input with the place alone.
            ("script.qlp8", script, 'Expected project but got "#!/bin/sh".'),
            ("data.qlp8", json, 'Expected project but got "{"project":".'),
            ("minified.qlp8", b"\x1b" + b"w" * 5000, 'Expected project but got "?%s...".' % ("w" * 39)),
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
        # The core's registration cache, written for the installed library as the packages' are.
        self.assertTrue(os.path.isfile(os.path.join(prefix, "lib", "libqlcore.so.qlcache")))
        # Nothing of the build tree may be needed: it is hidden from the installed program.
        self.env.pop("LD_LIBRARY_PATH", None)
        code, out, err = self.run_qlrun(example("hello.qlp8"), program=installed)
        self.assertEqual(code, RC_OK, err)
        self.assertIn("Hello, world!", out)


if __name__ == "__main__":
    QLRUN, SOURCE, BUILD = sys.argv[1:4]
    e2e.main()
