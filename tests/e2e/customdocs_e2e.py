#!/usr/bin/env python3
"""The worked examples of docs/custom-actions.md, built from the page's own code blocks (a block's
file name follows its language word): the script kind, the object kind (a plug-in compiled with
g++), the .NET kind (a class compiled with mcs against the interop assembly), each project run
through qlrun with the lines the page shows."""
import os
import re
import shutil
import subprocess
import unittest

import e2e

PAGE = "docs/custom-actions.md"
FOLDER = "/home/you/team"  # where the page's examples live
RC_VALIDATIONERROR = 11


def blocks():
    """The page's fenced blocks that name a file: file name -> text."""
    with open(os.path.join(e2e.SOURCE, PAGE), encoding="utf-8") as f:
        text = f.read()
    return {name: body for name, body in re.findall(r"^```\w+ (\S+)\n(.*?)^```$", text, re.M | re.S)}


class DocumentedExamples(e2e.QlrunTest):
    @classmethod
    def setUpClass(cls):
        cls.blocks = blocks()

    def place(self, *names):
        """The page's files written into the case's folder, the page's folder replaced by it."""
        for name in names:
            with open(self.path(name), "w", encoding="utf-8") as f:
                f.write(self.blocks[name].replace(FOLDER, self.tmp))

    def path(self, name):
        return os.path.join(self.tmp, name)

    def use_ini(self, name):
        self.place(name)
        shutil.copy(self.path(name), os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"))

    def build(self, script, source, **env):
        self.place(script, source)
        subprocess.run(["sh", script], cwd=self.tmp, env=dict(self.env, **env), check=True)

    def shown(self, project, *args):
        code, out, err = self.run_qlrun(*args, self.path(project))
        return code, out + err

    def with_value(self, project, line, value):
        """The project with one value line changed."""
        with open(self.path(project), encoding="utf-8") as f:
            text = f.read()
        assert line in text, line
        changed = self.path("changed-" + project)
        with open(changed, "w", encoding="utf-8") as f:
            f.write(text.replace(line, value))
        return changed

    def check_runs(self, project, title, good, bad, validation):
        """The project succeeds showing good; BUILD=x fails it showing bad; the emptied value stops
        it before the build with the page's line (at the place of the block)."""
        code, out = self.shown(project)
        self.assertEqual(code, e2e.RC_OK, out)
        for line in good:
            self.assertIn(line, out)
        code, out = self.shown(project, "--var", "BUILD=x")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        # An action's ERROR line starts with the place of its block.
        self.assertIn("ERROR    [%s]  %s:9:7: %s" % (title, self.path(project), bad), out)
        line, message = validation
        changed = self.with_value(project, line, re.sub(r"= .*", '= ""', line))
        code, out, err = self.run_qlrun(changed)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        self.assertIn("%s:9:7: [%s] %s" % (changed, title, message), out + err)

    def test_the_script_kind(self):
        self.use_ini("scripts.ini")
        self.place("bump.qlap", "bump.qlp8")
        self.check_runs("bump.qlp8", "Bump Version",
                        ["[Bump Version]  Version 1.4.42", "[Show version]  Variable Shown set to: 1.4.42"],
                        "BUILD is not a build number: x",
                        ("as.prefix = 1.4", "Prefix: A version prefix is required"))

    @unittest.skipUnless(shutil.which("g++"), "g++")
    def test_the_object_kind(self):
        self.build("build-objects.sh", "TeamObjects.cpp", QL_SOURCE=e2e.SOURCE, QL_LIB=os.path.join(e2e.BUILD, "lib"))
        self.use_ini("objects.ini")
        self.place("checks.qlap", "checks.qlp8")
        code, out = self.shown("checks.qlp8")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertNotIn("[Check File]  Failed", out)
        self.assertIn("ERROR    [Check the image]  %s:15:7: Error executing action : %s/missing.iso is missing or "
                      "smaller than 1 bytes" % (self.path("checks.qlp8"), self.tmp), out)
        self.assertIn("[Check the image]  Failed", out)
        changed = self.with_value("checks.qlp8", "as.path = %s/checks.qlp8" % self.tmp, 'as.path = ""')
        code, out, err = self.run_qlrun(changed)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        self.assertIn("%s:9:7: [Check File] Path: A file is required" % changed, out + err)

    @unittest.skipUnless(shutil.which("mcs"), "mcs")
    def test_the_dotnet_kind(self):
        self.build("build-stamp.sh", "Stamp.cs", INTEROP=os.path.join(e2e.BUILD, "packages", "QL80CustomActionInterfaces.dll"))
        self.use_ini("dotnet.ini")
        self.place("stamp.qlap", "stamp.qlp8")
        self.check_runs("stamp.qlp8", "Stamp Version",
                        ["[Stamp Version]  Stamped 2.0.8", "[Show version]  Variable Shown set to: 2.0.8"],
                        "BUILD is not a build number: x",
                        ("as.variable = Version", "Variable: A variable to set is required"))


if __name__ == "__main__":
    e2e.main()
