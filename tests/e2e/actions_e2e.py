#!/usr/bin/env python3
"""qlrun on projects that run actions side by side, call other targets and include other projects.

The projects are copied into the private folder first: an included project writes its side file
beside itself.
"""
import os
import re
import shutil

import e2e


class Actions(e2e.QlrunTest):
    def copy(self, *names):
        for name in names:
            shutil.copy(e2e.project(name), self.tmp)
        return os.path.join(self.tmp, names[0])

    def test_a_parallel_group_runs_every_child_and_then_goes_on(self):
        code, out, err = self.run_qlrun(self.copy("actions_parallel.qlp8"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        for part in ("Part one", "Part two", "Part three"):
            self.assertEqual(out.count("[%s]  Delay expired, continuing run" % part), 1, out)
        self.assertIn("[Part four]  Variable Four set to", out)
        lines = out.splitlines()
        last_child = max(i for i, line in enumerate(lines) if re.search(r"\[Part (one|two|three|four)\]", line))
        after = next(i for i, line in enumerate(lines) if "[After the group]" in line)
        self.assertGreater(after, last_child, "the group ends when its last child has ended")
        self.assertIn("SUCCESS  Build succeeded", lines[-1])

    def test_run_target_runs_the_dependencies_first(self):
        code, out, err = self.run_qlrun(self.copy("actions_calls.qlp8"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Running Dependencies For [Package]", out)
        self.assertIn("1. Compile", out)
        started = [line.split("Target started : ")[1] for line in out.splitlines() if "Target started : " in line]
        self.assertEqual(started, ["Default", "Compile", "Package"])
        self.assertIn("packed objects", out)

    def test_an_included_project_runs_its_named_target_in_the_shared_namespace(self):
        host = self.copy("actions_include.qlp8", "actions_library.qlp8")
        code, out, err = self.run_qlrun(host)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Including Project: %s" % os.path.join(self.tmp, "actions_library.qlp8"), out)
        self.assertIn("[Greet from the library]", out)
        self.assertNotIn("Never the start target", out)
        self.assertIn("Included project successfully run", out)
        self.assertIn("host saw hello from the library", out)

    def test_a_project_that_includes_itself_fails_the_run(self):
        code, out, err = self.run_qlrun(self.copy("actions_self.qlp8"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Recursion detected, a project cannot include itself. Use Run Target to run a different "
                      "target.", out)
        self.assertNotIn("Never reached", out)
        self.assertIn("ERROR    Build failed", out.splitlines()[-1])


if __name__ == "__main__":
    e2e.main()
