#!/usr/bin/env python3
"""qlrun running a real program from a project: its output, its exit code, and stopping it."""
import os
import re

import e2e


def group_members(pgid):
    """The live processes (zombies do not count) whose process group is pgid, from /proc."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold blanks and brackets: the fields after its closing one are fixed.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[2]) == pgid and fields[0] != "Z":
            members.append(int(entry))
    return members


class ExecuteProgram(e2e.QlrunTest):
    def shell(self, script):
        return self.run_qlrun(e2e.project("process_shell.qlp8"), "--var", "SCRIPT=" + script)

    def test_output_lines_appear_in_order(self):
        code, out, err = self.shell("for n in 1 2 3 4 5 6 7 8 9 10; do echo line $n; done; echo to stderr >&2")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(err, "")
        self.assert_all_lines_formatted(out)
        # Lines come in batches, one message each, which the console prints a line per line.
        shown = re.findall(r"INFO     \[Run the script\]  (line \d+)$", out, re.M)
        self.assertEqual(shown, ["line %d" % n for n in range(1, 11)])
        # Standard error has a pipe of its own: its lines are output too, in no fixed order with the rest.
        self.assertRegex(out, re.compile(r"INFO     \[Run the script\]  to stderr$", re.M))
        self.assertNotIn("ERROR", out)
        self.assertIn("[After the script]", out)

    def test_a_failing_exit_code_fails_the_run(self):
        code, out, err = self.shell("echo before the failure; exit 3")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("before the failure", out)
        self.assertRegex(out, re.compile(r"ERROR    \[Run the script\]  \S+:\d+:\d+: Program returned code  : 3$", re.M))
        self.assertNotIn("[After the script]", out)
        self.assertIn("ERROR    Build failed", out.splitlines()[-1])

    def test_arguments_with_shell_syntax_arrive_intact(self):
        # The whole script reaches the shell as one argument: nothing before it splits at the blanks or
        # the ';', or expands the '$'.
        code, out, err = self.shell("echo '<a  b;$HOME>'; echo second")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("]  <a  b;$HOME>\n", out)
        self.assertIn("]  second\n", out)

    def test_interrupting_qlrun_leaves_no_process_of_the_childs_group(self):
        group = {}

        def child_started(match, proc):
            group["pgid"], sleeper = int(match.group(1)), int(match.group(2))
            self.assertIn(sleeper, group_members(group["pgid"]), "the grandchild runs in the child's group")
            self.assertNotEqual(group["pgid"], os.getpgid(proc.pid), "the child has a group of its own")

        # The grandchild ignores SIGTERM: only the kill that follows the grace period ends it. The
        # first interrupt asks the build to stop; the second ends the running program.
        code, out, err = self.interrupt(
            e2e.project("process_shell.qlp8"), [(r"group (\d+) sleeper (\d+)", child_started), "Stop signalled."],
            "--var", "SCRIPT=(trap '' TERM; exec sleep 60) & echo group $$ sleeper $!; wait")
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertIn("WARNING  Build stopped", out.splitlines()[-1])
        self.assertNotIn("[After the script]", out)
        self.assertEqual(group_members(group["pgid"]), [], "no process of the child's group outlives qlrun")

if __name__ == "__main__":
    e2e.main()
