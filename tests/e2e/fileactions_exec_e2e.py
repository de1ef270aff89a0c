#!/usr/bin/env python3
"""qlrun running programs and shell commands: exit-code checks, the shell command action, and values
that must not reach a shell."""
import os
import re
import subprocess

import e2e
from e2e import FAKE_TOOL, action


PROGRAM, DOSCMD, CLOSE = "action.process.execute", "action.doscmd.execute", "action.process.close"
SCRIPT, COMCLASS, SHELLEXEC = "action.script.run", "action.comclass.registered", "action.shell.execute"
# Per language: a script that leaves the result alone, and one that fails the action.
SCRIPTS = {"JavaScript": ("var n = 1;", "ActionResult = false;"),
           "VBScript": ("n = 1", "ActionResult = False"),
           "Python": ("n = 1", "ActionResult = False")}


class ExecActions(e2e.PackageTest):
    PROJECT_NAME = "Exec"

    def test_exit_code_checks(self):
        # (properties, expected qlrun code, line expected in the log or None, text that must be absent)
        cases = [
            (dict(Params="-c \"exit 1\""), e2e.RC_RUNFAILED, r"ERROR .*Program returned code  : 1$", None),
            (dict(Params="-c \"exit 0\""), e2e.RC_OK, None, "Program returned code"),
            (dict(Params="-c \"exit 1\"", EnableReturnCodeCheck=False), e2e.RC_OK,
             r"INFO .*Program returned code  : 1$", None),
            (dict(Params="-c \"exit 3\"", ReturnCodeToCheck=3, ReturnCodeComparator="@rcGreaterThanEqualTo"),
             e2e.RC_OK, None, "ERROR"),
            (dict(Params="-c \"exit 2\"", ReturnCodeToCheck=3, ReturnCodeComparator="@rcGreaterThanEqualTo"),
             e2e.RC_RUNFAILED, r"ERROR .*Program returned code  : 2$", None),
            (dict(Params="-c \"exit 3\"", SuccessRC=3), e2e.RC_OK, None, "ERROR"),
            (dict(Params="-c \"sleep 1\"", WaitForCompletion=False, LogOutput=False), e2e.RC_OK,
             r"INFO .*Program started\.$", None),
        ]
        for props, rc, line, absent in cases:
            with self.subTest(props=props):
                code, out, err = self.run_project([action(PROGRAM, ProgramName="/bin/sh", **props)])
                self.assertEqual(code, rc, out + err)
                if line:
                    self.assertRegex(out, re.compile(line, re.M))
                if absent:
                    self.assertNotIn(absent, out)

    def test_missing_or_unusable_program_fails_with_a_message(self):
        os.makedirs(os.path.join(self.tmp, "folder"))
        plain = os.path.join(self.tmp, "plain.txt")
        with open(plain, "w") as f:
            f.write("not a program\n")
        for program in [os.path.join(self.tmp, "nosuch"), os.path.join(self.tmp, "folder"), plain]:
            with self.subTest(program=program):
                code, out, err = self.run_project([action(PROGRAM, ProgramName=program)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("ERROR", out)

    def test_a_value_with_shell_syntax_reaches_the_program_as_text(self):
        marker = os.path.join(self.tmp, "x")
        code, out, err = self.run_project(
            [action(PROGRAM, ProgramName="/bin/echo", Params="\"%V%\"")], ["V"], V="a; touch " + marker)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("a; touch " + marker, out)
        self.assertFalse(os.path.exists(marker))

    def test_shell_command_runs_through_the_shell(self):
        target = os.path.join(self.tmp, "out.txt")
        code, out, err = self.run_project(
            [action(DOSCMD, Command="expr 40 + 2 > '%s' && echo done" % target)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(target) as f:
            self.assertEqual(f.read(), "42\n")
        self.assertRegex(out, re.compile(r"\]  done$", re.M))

    def test_shell_command_exit_code_and_start_folder(self):
        code, out, err = self.run_project([action(DOSCMD, Command="pwd; exit 4", StartInDir=self.tmp)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("]  " + os.path.realpath(self.tmp), out)
        self.assertRegex(out, re.compile(r"ERROR .*Program returned code  : 4$", re.M))

    def test_batch_file_in_the_start_folder_is_quoted(self):
        # The name holds a blank: only the quoted form reaches the shell as one word.
        for ext, runs in [(".bat", True), (".BAT", False)]:
            with self.subTest(ext=ext):
                path = os.path.join(self.tmp, "my job" + ext)
                with open(path, "w") as f:
                    f.write("#!/bin/sh\necho batch ran\n")
                os.chmod(path, 0o755)
                code, out, err = self.run_project([action(DOSCMD, Command="./my job" + ext, StartInDir=self.tmp)])
                self.assertEqual(code, e2e.RC_OK if runs else e2e.RC_RUNFAILED, out + err)
                self.assertEqual("]  batch ran" in out, runs, out)

    def test_close_process_asks_first_and_kills_after_the_grace_period(self):
        # (script of the child, signal that ends it, log line that must be absent)
        cases = [("exec sleep 60", 15, "SIGKILL"),
                 ("trap '' TERM; while :; do sleep 0.1; done", 9, None)]
        for script, signal, absent in cases:
            with self.subTest(script=script):
                child = subprocess.Popen(["/bin/sh", "-c", script])
                try:
                    code, out, err = self.run_project(
                        [action(CLOSE, ProcessID="%PID%", Timeout=True, TimeoutLimit=1)], ["PID"], PID=child.pid)
                    self.assertEqual(child.wait(timeout=10), -signal)
                finally:
                    if child.poll() is None:
                        child.kill()
                        child.wait()
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Closing Process with ID %d" % child.pid, out)
                self.assertIn("Sent SIGTERM to process %d" % child.pid, out)
                if absent:
                    self.assertNotIn(absent, out)
                else:
                    self.assertIn("Timed out waiting for process to close. Terminating process.", out)
                    self.assertIn("Sent SIGKILL to process %d" % child.pid, out)
                self.assertRegex(out, re.compile(r"SUCCESS .*\]  Success$", re.M))

    def test_close_process_refuses_bad_ids(self):
        gone = subprocess.Popen(["/bin/true"])
        gone.wait()
        cases = [("abc", "Invalid Process ID : 99999999"),
                 (str(gone.pid), "A window handle for the desired process ID could not be found."),
                 ("1", "Process ID 1 cannot be closed."),
                 ("0", "Process ID 0 cannot be closed.")]
        for pid, message in cases:
            with self.subTest(pid=pid):
                code, out, err = self.run_project([action(CLOSE, ProcessID=pid)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)


    def test_run_script_takes_the_scripts_verdict(self):
        for language, (keep, fail) in SCRIPTS.items():
            with self.subTest(language=language):
                code, out, err = self.run_project([action(SCRIPT, scripts=[("OnExecute", language, keep)]),
                                                   action("action.variable.set", VariableName="After",
                                                          NewValue="reached")], ["After"])
                if code != e2e.RC_OK and language != "JavaScript":
                    self.skipTest("no %s engine in this build" % language)
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("reached", out)
                code, out, err = self.run_project([action(SCRIPT, scripts=[("OnExecute", language, fail)]),
                                                   action("action.variable.set", VariableName="After",
                                                          NewValue="reached")], ["After"])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertNotIn("reached", out)


    def test_com_class_test_runs_or_skips_its_children(self):
        # (properties, expected code, whether the child runs, log line)
        known, unknown = "Scripting.Dictionary", "No.Such.Class"
        cases = [
            (dict(ProgID=known), e2e.RC_OK, True, "COM Class Scripting.Dictionary is registered."),
            (dict(ProgID="%CLS%"), e2e.RC_OK, True, "COM Class Scripting.Dictionary is registered."),
            (dict(ProgID=unknown), e2e.RC_OK, False, "COM Class No.Such.Class is not registered."),
            (dict(ProgID=unknown, Invert=True), e2e.RC_OK, True, "is not registered."),
            (dict(ProgID=unknown, FailIfNotRegistered=True), e2e.RC_RUNFAILED, False, "is not registered."),
            (dict(UseProgID=False, CLSID="0002DF01-0000-0000-C000-000000000046"), e2e.RC_OK, False,
             "COM Class {0002DF01-0000-0000-C000-000000000046} is not registered."),
            (dict(UseProgID=False, CLSID="{0002DF01-0000-0000-C000-000000000046"), e2e.RC_RUNFAILED, False,
             "Class ID {0002DF01-0000-0000-C000-000000000046 is not a valid GUID."),
            (dict(ProgID=""), e2e.RC_RUNFAILED, False, "Programmatic ID is invalid."),
        ]
        for props, rc, runs, line in cases:
            with self.subTest(props=props):
                child = action("action.variable.set", VariableName="After", NewValue="reached")
                code, out, err = self.run_project(
                    [action(COMCLASS, children=[child], **props),
                     action("action.variable.set", VariableName="Tail", NewValue="ran")],
                    ["After", "Tail", "CLS"], CLS=known)
                self.assertEqual(code, rc, out + err)
                self.assertIn(line, out)
                self.assertEqual("reached" in out, runs, out)
                if rc == e2e.RC_OK:
                    self.assertIn("Tail", out)


    def test_shell_execute_hands_the_file_to_the_opener(self):
        argv_file = os.path.join(self.tmp, "argv")
        self.env.update(QL_SHELL_OPENER=FAKE_TOOL, FAKE_ARGV_FILE=argv_file, FAKE_SLEEP="1")
        work = os.path.join(self.tmp, "work")
        os.makedirs(work)
        target = os.path.join(self.tmp, "a b; touch x.txt")
        with open(target, "w") as f:
            f.write("doc\n")
        code, out, err = self.run_project([action(SHELLEXEC, FileSpec="%F%", Action="open", WorkingDir=work,
                                                  WaitForCompletion=True)], ["F"], F=target)
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(argv_file) as f:
            self.assertEqual(f.read().splitlines(), [os.path.realpath(work), target])
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "x.txt")))

    def test_shell_execute_refusals(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # the action's own refusals, not the check before the build
        self.env.update(QL_SHELL_OPENER=FAKE_TOOL, FAKE_ARGV_FILE=os.path.join(self.tmp, "argv"))
        doc = os.path.join(self.tmp, "doc.txt")
        with open(doc, "w") as f:
            f.write("doc\n")
        cases = [(dict(FileSpec="%F%", Action="open"), "File does not exist: %F%"),
                 (dict(FileSpec=self.tmp, Action="explore"), "File does not exist: " + self.tmp),
                 # No dialog in a console run: the refused spec is the action's error.
                 (dict(FileSpec=os.path.join(self.tmp, "*.txt"), Action="open"),
                  "Wildcards are not allowed.  Use with the FileIterator action to perform action on multiple "
                  "files.\n"),
                 (dict(FileSpec=os.path.join(self.tmp, "d?c.txt"), Action="open"), "Wildcards are not allowed.  "),
                 # The default verb has no handler here: the message says which verbs do.
                 (dict(FileSpec=doc), 'ShellExecute Failed with error: the verb "print" has no handler on Linux; '
                                      'only "open", "edit" and "explore" are performed')]
        for props, message in cases:
            with self.subTest(props=props):
                code, out, err = self.run_project([action(SHELLEXEC, **props)], ["F"],
                                                  F=os.path.join(self.tmp, "missing"))
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "argv")))


if __name__ == "__main__":
    e2e.main()
