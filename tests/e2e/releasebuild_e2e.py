#!/usr/bin/env python3
"""A release build as a user writes it from README.md and docs/ alone, run through qlrun with the real
tools: an svn checkout, the version from a script, AssemblyInfo, a C# library with a resource and a
program with mcs and resgen, NUnit with one failing test inside try/catch, Ant and the spell check
in a parallel group, RTF to PDF, an ISO image and its MD5, an svn tag and a .NET custom action from
docs/custom-actions.md. The console must tell what happened: every step's lines, the failing test as
an ERROR line, and closing counts that agree with the lines printed."""
import os
import re
import shutil
import subprocess
import sys
import unittest

import e2e
from e2e import action
from customdocs_e2e import blocks

FRAMEWORK = "/usr/lib/cli/nunit.framework-2.6.3/nunit.framework.dll"
LINE = re.compile(r"^\d\d:\d\d:\d\d  (\S+) +(.*)$", re.M)
CLOSING = re.compile(r"Build (succeeded|failed) in [\d.]+ s, (\d+) errors?(?:, (\d+) errors? ignored)?"
                     r"(?:, (\d+) warnings?)?")
TOOLS = ("svn", "svnadmin", "mcs", "resgen", "nunit-console", "ant", "javac", "unrtf")

SOURCES = {
    "src/Calc.cs": "namespace Team { public class Calc { public int Add(int a, int b) { return a + b; } } }\n",
    "src/AssemblyInfo.cs": "using System.Reflection;\n[assembly: AssemblyTitle(\"Calc\")]\n"
                           "[assembly: AssemblyVersion(\"0.0.0.0\")]\n",
    "src/Strings.txt": "Greeting=Hello from the resources\n",
    "src/Program.cs": """using System.Resources;
class Program {
  static void Main() {
    var strings = new ResourceManager("Strings", typeof(Team.Calc).Assembly);
    System.Console.WriteLine(strings.GetString("Greeting") + " " + new Team.Calc().Add(2, 3));
  }
}
""",
    "tests/CalcTests.cs": """using NUnit.Framework;
[TestFixture] public class CalcTests {
  [Test] public void Adds() { Assert.AreEqual(3, new Team.Calc().Add(1, 2)); }
  [Test] public void Overflows() { Assert.AreEqual(5, new Team.Calc().Add(2, 2), "two and two"); }
}
""",
    "java/build.xml": """<project name="hello" default="jar">
  <target name="jar">
    <mkdir dir="classes"/>
    <javac srcdir="src" destdir="classes" includeantruntime="false"/>
    <jar destfile="hello.jar" basedir="classes"/>
  </target>
</project>
""",
    "java/src/hello/Hello.java": "package hello; public class Hello { public static void main(String[] a) { } }\n",
    "docs/notes.rtf": "{\\rtf1\\ansi\\pard Release notes for the calculator.\\par}",
}


def lines_of(out, severity):
    return [text for sev, text in LINE.findall(out) if sev == severity]


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS) and os.path.exists(FRAMEWORK), "the release tools")
class ReleaseBuild(e2e.PackageTest):
    PACKAGES_USED = ("filepack", "dotnetpack", "javapack", "svnpack", "discpack", "pdfpack", "propack")
    RUN = None  # (code, out, folder): the build runs once for every case that reads it

    @classmethod
    def tearDownClass(cls):
        if cls.RUN:
            shutil.rmtree(cls.RUN[2], ignore_errors=True)

    def tearDown(self):
        if not ReleaseBuild.RUN or ReleaseBuild.RUN[2] != self.tmp:  # the one run's folder stays for the cases after it
            super().tearDown()

    def repository(self):
        repo = self.path("repo")
        subprocess.run(["svnadmin", "create", repo], check=True)
        for name, text in SOURCES.items():
            self.write(os.path.join("import", name), text)
        subprocess.run(["svn", "import", "-q", "-m", "sources", self.path("import"), "file://%s/trunk" % repo],
                       check=True)
        subprocess.run(["svn", "mkdir", "-q", "-m", "tags", "file://%s/tags" % repo], check=True)
        return "file://" + repo

    def custom_action(self):
        """The .NET example of docs/custom-actions.md, built as the page says."""
        page = blocks()
        for name in ("Stamp.cs", "build-stamp.sh", "stamp.qlap"):
            self.write(os.path.join("team", name), page[name].replace("/home/you/team", self.path("team")))
        interop = os.path.join(e2e.BUILD, "packages", "QL80CustomActionInterfaces.dll")
        subprocess.run(["sh", "build-stamp.sh"], cwd=self.path("team"), env=dict(self.env, INTEROP=interop), check=True)
        return self.path("team", "stamp.qlap")

    def release(self):
        if ReleaseBuild.RUN:
            return ReleaseBuild.RUN
        url = self.repository()
        qlap = self.custom_action()
        self.use_packages(*self.PACKAGES_USED, more="%s=Team .NET\n" % qlap)
        wc = self.path("wc")
        csharp = dict(ProjectDir=os.path.join(wc, "src"), NoLogo=True)
        stamp = ("      team.stamp\n      begin\n        actiontypeid = {6A0D3C22-5B1E-4C5B-9C31-2D7F0C1E9A03}\n"
                 "        as.prefix = 1.2\n        as.variable = Stamp\n      end")
        iso_files = '"FILE","","%s","","NO","\\","NO"\r\n"FILE","","%s","","NO","\\","NO"' % (
            os.path.join(wc, "src", "release.exe"), os.path.join(wc, "docs", "notes.pdf"))
        actions = [
            action("action.svn.checkout", Source=url + "/trunk", Destination="wc", WorkFolder=self.tmp),
            action("action.script.run", description="Version", scripts=[
                ("OnExecute", "VERSION = '1.2.0.' + BUILD;")]),
            action("action.assemblyinfo.update", Selection=os.path.join(wc, "src", "AssemblyInfo.cs"),
                   BackupFiles=False, Attributes="AssemblyVersion=%VERSION%"),
            action("action.dotnet.resgen", InputFiles="Strings.txt", OutputFile="Strings.resources",
                   WorkingDirectory=os.path.join(wc, "src")),
            action("action.donet.csharp", description="Library", Files="Calc.cs;AssemblyInfo.cs",
                   Resources="Strings.resources", OutputFile="Calc.dll", Target="Lib", **csharp),
            action("action.donet.csharp", description="Program", Files="Program.cs", References="Calc.dll",
                   OutputFile="release.exe", Target="Exe", **csharp),
            action("action.donet.csharp", description="Tests", Files="../tests/CalcTests.cs",
                   References="Calc.dll\r\n" + FRAMEWORK, OutputFile="Calc.Tests.dll", **csharp),
            action("action.try", children=[
                action("action.nunit.execute", UseProjectFile=False, NoLogo=True,
                       Assemblies=os.path.join(wc, "src", "Calc.Tests.dll"))]),
            action("action.catch", children=[
                action("action.variable.set", description="Tests failed", VariableName="TESTS", NewValue="failed")]),
            action("action.end"),
            action("action.group.parallel", description="Side work", children=[
                action("action.ant.execute", BuildFile=os.path.join(wc, "java", "build.xml")),
                action("action.spellcheck", Source="@scText", SourceText="The release notes for the calculator")]),
            action("action.pdf.convert.to", SourceFile=os.path.join(wc, "docs", "notes.rtf"),
                   OutputPDFFile=os.path.join(wc, "docs", "notes.pdf")),
            action("action.iso.create", ISOFile=self.path("release.iso"), VolumeLabel="RELEASE", FileListStr=iso_files),
            action("action.file.hash", FileName=self.path("release.iso"), Algorithm="MD5", Variable="ISOMD5"),
            stamp,
            action("action.svn.copy", Source=url + "/trunk", Destination=url + "/tags/%VERSION%",
                   Comment="Release %VERSION%", WorkFolder=self.tmp),
        ]
        project = self.write_project(actions, variables=[("BUILD", "btString", "42"), "VERSION", "TESTS", "ISOMD5",
                                                         "Stamp"])
        code, out, err = self.run_qlrun(project)
        ReleaseBuild.RUN = (code, out + err, self.tmp)
        return ReleaseBuild.RUN

    def test_every_step_ran_with_the_real_tools(self):
        code, out, folder = self.release()
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("Subversion checkout successful", out)
        with open(os.path.join(folder, "wc", "src", "AssemblyInfo.cs")) as f:
            self.assertIn('AssemblyVersion("1.2.0.42")', f.read())
        program = subprocess.run(["mono", os.path.join(folder, "wc", "src", "release.exe")], capture_output=True,
                                 text=True)
        self.assertEqual(program.stdout.strip(), "Hello from the resources 5", program.stderr)
        self.assertIn("BUILD SUCCESSFUL", out)
        self.assertTrue(os.path.isfile(os.path.join(folder, "wc", "java", "hello.jar")), out)
        self.assertTrue(os.path.isfile(os.path.join(folder, "wc", "docs", "notes.pdf")), out)
        with open(os.path.join(folder, "release.iso"), "rb") as f:
            import hashlib
            self.assertIn(hashlib.md5(f.read()).hexdigest(), out.lower())
        self.assertIn("[Stamp Version]  Stamped 1.2.43", out)
        tags = subprocess.run(["svn", "ls", "file://%s/repo/tags" % folder], capture_output=True, text=True).stdout
        self.assertEqual(tags.split(), ["1.2.0.42/"])

    def test_the_failing_test_is_an_error_line_and_the_catch_takes_it(self):
        code, out, _ = self.release()
        failed = [t for t in lines_of(out, "ERROR") if "Test failed: CalcTests.Overflows" in t]
        self.assertEqual(len(failed), 1, out)
        self.assertRegex(out, r"Tests: 1 passed, 1 failed, 0 ignored \(\d+\.\d s\)")
        self.assertEqual(out.count("NUnitLocation not set: "), 1, out)  # said once, though asked again
        self.assertIn("[Tests failed]  Variable TESTS set to: failed", out)

    def test_closing_counts_agree_with_the_lines(self):
        code, out, _ = self.release()
        closing = CLOSING.search(out)
        self.assertIsNotNone(closing, out)
        errors = [re.sub(r"^\[.*?\]  ", "", t) for t in lines_of(out, "ERROR")]
        causes = [t for t in errors if t != "Failed" and not t.startswith(("Target failed : ", "Build failed in "))]
        counted = int(closing.group(2)) + int(closing.group(3) or 0)
        self.assertEqual(counted, len(causes), out)


if __name__ == "__main__":
    e2e.main()
