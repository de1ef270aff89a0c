#!/usr/bin/env python3
"""qlrun on projects whose run goes wrong in its flow: a try block that keeps failing, targets that
depend on each other in a circle, and a project without a start target of its own."""
import re
import subprocess

import e2e

RC_EMPTYMAINACTIONLIST = 23


class Flow(e2e.QlrunTest):
    def test_a_try_block_that_always_fails_runs_once_per_attempt_then_fails_the_build(self):
        # A short limit: a block retried without end would keep the run going.
        done = subprocess.run([e2e.QLRUN, "--no-log", e2e.project("flow_retry.qlp8")], env=self.env, cwd=self.tmp,
                              capture_output=True, text=True, timeout=20)
        out = done.stdout
        self.assertEqual(done.returncode, e2e.RC_RUNFAILED, out + done.stderr)
        self.assertEqual(len(re.findall(r"\[Always broken\]  \S+:\d+:\d+: broken again", out)), 3, out)
        retries = [e2e.LINE.sub("", line) for line in out.splitlines() if "Retrying Try block" in line]
        self.assertEqual(retries, ["[Try three times]  Retrying Try block (try 2 of 3)...",
                                   "[Try three times]  Retrying Try block (try 3 of 3)..."])
        self.assertNotIn("Never reached", out)
        self.assertIn("ERROR    Build failed", out.splitlines()[-1])

    def test_a_dependency_cycle_fails_the_build_at_any_level(self):
        path = e2e.project("flow_cycle.qlp8")
        # A as the requested target; A called by Default's run-target action; and with --quiet.
        for args in ([path, "A"], [path], ["--quiet", path, "A"]):
            with self.subTest(args=args):
                code, out, err = self.run_qlrun(*args)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertRegex(out, r"(?m)ERROR    Circular reference found in Target \[A\]$")
                for never in ("A ran", "B ran", "C ran", "After the call"):
                    self.assertNotIn(never, out)
                self.assertIn("ERROR    Build failed", out.splitlines()[-1])

    def test_a_project_without_a_start_target_names_its_targets_and_runs_nothing(self):
        path = e2e.project("flow_nostart.qlp8")
        cases = (
            ([path], RC_EMPTYMAINACTIONLIST, "qlrun: The project has no start target (a target named Default): name "
                                             "the targets to run after the project file. "),
            ([path, "Default"], e2e.RC_INVALIDARGS, "qlrun: Target [Default] does not exist in %s. " % path),
        )
        for args, code_wanted, head in cases:
            with self.subTest(args=args):
                code, out, err = self.run_qlrun(*args)
                self.assertEqual(code, code_wanted, out + err)
                self.assertEqual(out, "")
                self.assertEqual(err, head + "The project's targets are: Alpha, Beta\n")
        code, out, err = self.run_qlrun(path, "Beta")
        self.assertEqual(code, e2e.RC_OK, err)
        self.assertIn("[Beta ran]", out)


if __name__ == "__main__":
    e2e.main()
