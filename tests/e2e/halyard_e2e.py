#!/usr/bin/env python3
"""qlrun --build-context: the CI server's build context reaches JavaScript as "Halyard", the trigger
files come from its change sets, its variables load when it asks, and a file that is no usable
context stops the run before it starts."""
import os

import e2e

PROJECT = """project
begin
  name = CIContext
  projectid = {{6A0F5B2E-3C41-4D8A-9E77-1B2C3D4E5F72}}
  target
  begin
    name = Default
    targetid = {{A1B2C3D4-1111-4222-8333-944455556678}}
    rootaction
    begin
      action.variable.set
      begin
        description = "Read the context"
        id = {{0C3B1D2E-0101-4A00-8000-000000000011}}
        newvalue = "files\\=%QLTriggerFiles.Count% first\\=%QLTriggerFiles.File(0).FileName% by\\=%QLTriggerFiles.File(0).UserName%"
        variablename = Marker
        action.script
        begin
          name = BeforeAction
          script >
          beginscript
            WScript.SendLogMessage("running=" + Halyard.isrunningunderhalyard + " build=" + Halyard.build.buildnumber +
                " changesets=" + Halyard.build.changesets.count + " project=" + Halyard.build.project.name +
                " first=" + (Halyard.build.changesets.count > 0 ? Halyard.build.changesets[0].comment : "-"));
          endscript
          scriptlanguage = JavaScript
        end
      end
    end
  end
  variable
  begin
    name = Marker
    variabletype = btString
  end
  variable
  begin
    name = FromServer
    variabletype = btString
  end
end
"""

CONTEXT = """<?xml version="1.0"?>
<context context-major-version="2" context-minor-version="3">
  <build>
    <id>4711</id>
    <build-number>77</build-number>
    <version>1.2.3.4</version>
    <started-at>2026-12-16 21:00:00</started-at>
    <project><id>9</id><name>Widgets</name><slug>widgets</slug></project>
    <changesets>
      <changeset>
        <repo-changeset-id>abc123</repo-changeset-id>
        <comment><![CDATA[Fix the frobnicator]]></comment>
        <created>2026-12-16 20:00:00</created>
        <changeset-user><name>ann</name><fullname>Ann Smith</fullname></changeset-user>
        <files>
          <file><relative-path-to-file>src/a.c</relative-path-to-file><action-name>modified</action-name>
            <date>2026-12-16</date></file>
          <file><relative-path-to-file>src/b.c</relative-path-to-file><action-name>added</action-name>
            <date>2026-12-16</date></file>
        </files>
      </changeset>
      <changeset>
        <repo-changeset-id>def456</repo-changeset-id>
        <created>2026-12-16</created>
        <files><file><relative-path-to-file>README</relative-path-to-file></file></files>
      </changeset>
    </changesets>
  </build>
  <variables autoLoadVariables="{autoload}">
    <variable name="FromServer">semi@@SEMICOLON@@colon</variable>
  </variables>
</context>
"""


class Halyard(e2e.QlrunTest):
    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_scripts_and_expressions_read_the_context(self):
        project = self.write("p.qlp8", PROJECT)
        context = self.write("context.xml", CONTEXT.format(autoload="false"))
        code, out, err = self.run_qlrun("--build-context", context, project)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("running=true build=77 changesets=2 project=Widgets first=Fix the frobnicator", out)
        self.assertIn("Variable Marker set to: files=3 first=src/a.c by=Ann Smith", out)

    def test_without_a_context_the_tree_is_there_and_empty(self):
        code, out, err = self.run_qlrun(self.write("p.qlp8", PROJECT))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("running=false build=0 changesets=0 project= first=-", out)
        self.assertIn("Variable Marker set to: files=0 first= by=", out)

    def test_the_context_variables_load_when_it_asks_and_var_still_wins(self):
        project = PROJECT.replace('"files\\=%QLTriggerFiles.Count%', '"server\\=%FromServer% files\\=%QLTriggerFiles.Count%')
        self.assertNotEqual(project, PROJECT)
        path = self.write("p.qlp8", project)
        context = self.write("context.xml", CONTEXT.format(autoload="true"))
        code, out, err = self.run_qlrun("--build-context=" + context, path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Variable Marker set to: server=semi;colon files=3", out)
        code, out, err = self.run_qlrun("--build-context", context, "--var", "FromServer=mine", path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Variable Marker set to: server=mine files=3", out)

    def test_a_file_that_is_no_usable_context_stops_the_run(self):
        project = self.write("p.qlp8", PROJECT)
        cases = (
            ("missing", os.path.join(self.tmp, "nothing.xml"), "does not exist"),
            ("not XML", self.write("bad.xml", "<context context-major-version=\"2\">"),
             "is not XML with the root element \"context\""),
            ("another root", self.write("other.xml", "<project/>"), "is not XML with the root element \"context\""),
            ("another version", self.write("v3.xml", "<context context-major-version=\"3\"/>"),
             "cannot be used : Expected Halyard Context version [2] but file is version [3]."),
            ("a variable without a name",
             self.write("noname.xml", "<context context-major-version=\"2\"><variables><variable>1</variable>"
                                      "</variables></context>"),
             "cannot be read : name attribute missing from variable"),
        )
        for name, path, text in cases:
            with self.subTest(name):
                code, out, err = self.run_qlrun("--build-context", path, project)
                self.assertEqual(code, e2e.RC_INVALIDARGS, out + err)
                self.assertIn(text, err)
                self.assertNotIn("running=", out)
        code, out, err = self.run_qlrun(project, "--build-context")
        self.assertEqual(code, e2e.RC_INVALIDARGS, out + err)
        self.assertIn("The option --build-context needs a value (a file name).", err)


if __name__ == "__main__":
    e2e.main()
