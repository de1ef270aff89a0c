#!/usr/bin/env python3
"""What a user meets first: mistakes that fail with their place in the file, bad command lines,
the action reference in docs/actions.md, and the console output of an example build.

Usage: usability_e2e.py QLRUN SOURCE_DIR BUILD_DIR
"""
import difflib
import os
import re
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402

RC_OK, RC_RUNFAILED, RC_INVALIDARGS, RC_FILENOTFOUND = 0, 1, 2, 3
RC_PROJECTLOADERROR, RC_VALIDATIONERROR = 9, 11
TIME = re.compile(r"^\d\d:\d\d:\d\d  ", re.M)
PROBLEM = re.compile(r"^\d\d:\d\d:\d\d  (WARNING|ERROR  )  (.*)$", re.M)

PREPARE_ID = "{A9C42079-C74E-450F-977F-DE9B480852FB}"


def edited(name, old, new):
    with open(e2e.example(name)) as f:
        text = f.read()
    assert old in text, old
    return text.replace(old, new, 1)


class Mistakes(e2e.QlrunTest):
    def write(self, text, name="mistake.qlp8"):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_each_mistake_says_where_it_is_and_ends_with_its_code(self):
        # (case, project text, extra arguments, stream, first line, exit code); {p} is the project path.
        cases = [
            ("misspelt action type", edited("hello.qlp8", "      action.variable.set\n", "      action.variable.sett\n"),
             [], "err", '{p}:16:7: Unknown action type "action.variable.sett": no loaded package registers it. '
             "--allow-unknown runs the build without it.", RC_VALIDATIONERROR),
            ("misspelt property", edited("hello.qlp8", "variablename = Greeting", "variablenam = Greeting"),
             [], "out", '{p}:21:9: Unknown property "variablenam" of "action.variable.set": the value is ignored',
             None),
            ("unknown target", edited("hello.qlp8", "", ""), ["Nope"], "err",
             "qlrun: Target [Nope] does not exist in {p}. The project's targets are: Default", RC_INVALIDARGS),
            ("unterminated quote", edited("hello.qlp8", 'newvalue = "Hello, %WHO%!"', 'newvalue = "Hello, %WHO%!'),
             [], "err", "{p}:20:20: [Expression Error]: Expected a closing quote before the end of the line.",
             RC_PROJECTLOADERROR),
            ("undefined variable", edited("hello.qlp8", "Hello, %WHO%!", "Hello, %WHOM%!"), [], "out",
             "[Say hello]  {p}:16:7: Unable to Set Variable : Greeting to : Hello, %WHOM%!", RC_RUNFAILED),
            ("dependency by name", edited("release.qlp8", "        targetid = " + PREPARE_ID + "\n      end",
                                          "        targetid = Prepare\n      end"),
             [], "out", '{p}:90:9: Target [Default] depends on "Prepare" by name: a dependency names its target '
             "by id, targetid = " + PREPARE_ID, None),
            ("undefined --var", edited("hello.qlp8", "", ""), ["--var", "WHOO=you"], "out",
             "--var WHOO : the project defines no variable WHOO; it is set all the same", RC_OK),
        ]
        for case, text, args, stream, first, rc in cases:
            with self.subTest(case=case):
                path = self.write(text)
                code, out, err = self.run_qlrun(path, *args)
                if stream == "err":
                    line = err.splitlines()[0] if err else ""
                else:
                    found = PROBLEM.search(out)
                    line = found.group(2) if found else ""
                self.assertEqual(line, first.replace("{p}", path), out + err)
                if rc is not None:
                    self.assertEqual(code, rc, out + err)

    def test_a_parse_error_shows_its_line_with_a_caret_under_the_place(self):
        path = self.write(edited("hello.qlp8", 'newvalue = "Hello, %WHO%!"', 'newvalue = "Hello, %WHO%!'))
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_PROJECTLOADERROR)
        self.assertEqual(out, "")
        self.assertEqual(err.splitlines()[1:], ['            newvalue = "Hello, %WHO%!',
                                                "                       ^"])

    def test_an_unknown_type_runs_with_allow_unknown_and_stays_in_the_file(self):
        text = edited("hello.qlp8", "      action.variable.set\n",
                      "      action.nosuch.kind\n      begin\n      end\n      action.variable.set\n")
        path = self.write(text)
        code, out, err = self.run_qlrun(path, "--allow-unknown")
        self.assertEqual(code, RC_OK, err)
        self.assertIn('WARNING  %s:16:7: Unknown object type "action.nosuch.kind": the block is kept as it is' % path,
                      out)
        self.assertIn("Hello, world!", out)
        self.assertRegex(out.splitlines()[-1], r"Build succeeded in \d+\.\d\d s, 0 errors, 1 warning$")
        with open(path) as f:
            self.assertEqual(f.read(), text)

    def test_a_failing_action_names_its_block(self):
        code, out, _ = self.run_qlrun(e2e.project("fails.qlp8"))
        self.assertEqual(code, RC_RUNFAILED)
        errors = [m.group(2) for m in PROBLEM.finditer(out) if m.group(1).startswith("ERROR")]
        self.assertTrue(errors, out)
        self.assertRegex(errors[0], r"^\[[^]]+\]  %s:\d+:\d+: " % re.escape(e2e.project("fails.qlp8")))
        self.assertRegex(out.splitlines()[-1], r"ERROR    Build failed in \d+\.\d\d s, [1-9]\d* errors?, 0 warnings$")


class CommandLine(e2e.QlrunTest):
    def test_bad_command_lines_get_one_line_and_the_usage_code(self):
        hello = e2e.example("hello.qlp8")
        fifo = os.path.join(self.tmp, "pipe.qlp8")
        os.mkfifo(fifo)
        folder = os.path.join(self.tmp, "folder.qlp8")
        os.makedirs(folder)
        cases = [
            (["--log", "a.qll8", "--log", "b.qll8", hello], RC_INVALIDARGS,
             "qlrun: The option --log is given more than once. Try 'qlrun --help'."),
            (["-q", "--quiet", hello], RC_INVALIDARGS,
             "qlrun: The option --quiet is given more than once. Try 'qlrun --help'."),
            ([hello, "--var"], RC_INVALIDARGS,
             "qlrun: The option --var needs a value (NAME=VALUE). Try 'qlrun --help'."),
            (["--target", "", hello], RC_INVALIDARGS, "qlrun: An empty target name is given. Try 'qlrun --help'."),
            ([hello, ""], RC_INVALIDARGS, "qlrun: An empty target name is given. Try 'qlrun --help'."),
            ([folder], RC_FILENOTFOUND, "qlrun: %s is a folder, not a project file." % folder),
            ([fifo], RC_FILENOTFOUND, "qlrun: %s is not a regular file, so not a project file." % fifo),
        ]
        for args, rc, line in cases:
            with self.subTest(args=args):
                code, out, err = self.run_qlrun(*args)
                self.assertEqual((code, out, err), (rc, "", line + "\n"))
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))

    def test_double_dash_ends_the_options(self):
        dashed = os.path.join(self.tmp, "-q.qlp8")
        with open(e2e.example("hello.qlp8")) as f, open(dashed, "w") as g:
            g.write(f.read())
        code, out, err = self.run_qlrun("--", "-q.qlp8")
        self.assertEqual(code, RC_OK, err)
        self.assertIn("Hello, world!", out)

    def test_help_lists_the_forms_and_every_exit_code(self):
        code, out, _ = self.run_qlrun("--help")
        self.assertEqual(code, RC_OK)
        # Made from the option table: a change to the table shows here as the text users read.
        self.assert_golden(out, "help.out", "\0", "\0")
        for form in ("--var NAME=VALUE", "--target T", "--log F", "--no-log", "-q", "-v, --verbose", "--version",
                     "--allow-unknown", "--  "):
            self.assertIn(form, out)
        codes = [int(c) for c in re.findall(r"^ (\d+) ", out, re.M)]
        # Every return statement of qlrun names one of these.
        self.assertEqual(codes, [0, 1, 2, 3, 6, 8, 9, 10, 11, 12, 14, 15, 23])
        code, out, _ = self.run_qlrun("-v", e2e.example("hello.qlp8"))
        self.assertEqual(code, RC_OK)
        self.assertIn("DEBUG", out)


class Conventions(e2e.QlrunTest):
    def test_execute_program_names_its_program_first(self):
        code, out, err = self.run_qlrun(e2e.project("process_shell.qlp8"), "--var", "SCRIPT=echo hi")
        self.assertEqual(code, RC_OK, out + err)
        lines = [line[10:] for line in out.splitlines() if "[Run the script]" in line]
        self.assertEqual(lines[:2], ["INFO     [Run the script]  Running",
                                     "INFO     [Run the script]  Executing external process: /bin/sh"])

    def test_catch_and_else_blocks_that_are_passed_over_print_nothing(self):
        code, out, _ = self.run_qlrun(e2e.example("release.qlp8"), "--var", "MODE=release")
        self.assertEqual(code, RC_OK)
        self.assertNotIn("[Otherwise]", out)
        code, out, _ = self.run_qlrun(e2e.example("release.qlp8"), "--var", "MODE=debug")
        self.assertEqual(code, RC_OK)
        self.assertIn("[Otherwise]  Running", out)


class Reference(e2e.QlrunTest):
    def test_docs_actions_md_is_what_the_registry_says(self):
        tool = os.path.join(e2e.BUILD, "bin", "qlactionsdoc")
        written = os.path.join(self.tmp, "actions.md")
        done = subprocess.run([tool, written, os.path.join(e2e.BUILD, "packages", "filepack.so")], env=self.env,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(written) as f:
            fresh = f.read()
        with open(os.path.join(e2e.SOURCE, "docs", "actions.md")) as f:
            committed = f.read()

        def entries(md):
            found, section = set(), None
            for line in md.splitlines():
                if line.startswith("## "):
                    section = line[3:]
                    found.add(section)
                elif section and line.startswith("| `"):
                    found.add(section + " " + line.split("`")[1])
            return found

        missing = sorted(entries(fresh) - entries(committed))
        self.assertEqual(missing, [], "types or properties missing from docs/actions.md")
        self.assertIn("## action.variable.set", fresh)
        self.assertIn("## action.files.copy", fresh)
        self.assertEqual(committed, fresh, "".join(difflib.unified_diff(
            committed.splitlines(True), fresh.splitlines(True), "docs/actions.md", "registry")))

    def test_the_examples_use_type_ids_of_the_reference(self):
        with open(os.path.join(e2e.SOURCE, "docs", "actions.md")) as f:
            types = set(re.findall(r"^## (\S+)$", f.read(), re.M))
        for name in sorted(n for n in os.listdir(os.path.join(e2e.SOURCE, "examples")) if n.endswith(".qlp8")):
            with open(e2e.example(name)) as f:
                used = set(re.findall(r"^\s*(action\.\S+)\s*$", f.read(), re.M)) - {"action.script"}  # a script
            self.assertTrue(used)
            self.assertEqual(used - types, set(), name)


class Golden(e2e.QlrunTest):
    def test_release_example_prints_as_recorded(self):
        code, out, err = self.run_qlrun(e2e.example("release.qlp8"))
        self.assertEqual((code, err), (RC_OK, ""))
        self.assert_golden(out, "release.out", e2e.example("release.qlp8"), "examples/release.qlp8")


if __name__ == "__main__":
    e2e.main()
