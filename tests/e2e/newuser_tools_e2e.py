#!/usr/bin/env python3
"""A new user's build with real tools, set up from docs/tools.md and docs/actions.md alone: a C#
library and its NUnit tests (one failing) with mcs and nunit-console, a Java project with Ant, and
an svn round trip on a file:// repository. The machine INI is the pages' own example blocks, every
property used is one the reference lists for its type, and the console must tell what happened:
the failing test, the test summary, the cause on the ERROR lines and closing counts that agree.

Usage: newuser_tools_e2e.py QLRUN SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

import e2e
from e2e import action

CSHARP, NUNIT, ANT = "action.donet.csharp", "action.nunit.execute", "action.ant.execute"
CHECKOUT, ADD, COMMIT = "action.svn.checkout", "action.svn.add", "action.svn.commit"
FRAMEWORK = "/usr/lib/cli/nunit.framework-2.6.3/nunit.framework.dll"
LINE = re.compile(r"^\d\d:\d\d:\d\d  (\S+) +(.*)$", re.M)
CLOSING = re.compile(r"Build (succeeded|failed) in [\d.]+ s, (\d+) errors?(?:, (\d+) warnings?)?")

CALC = "public class Calc { public int Add(int a, int b) { return a + b; } }\n"
CALC_TESTS = """using NUnit.Framework;
[TestFixture] public class CalcTests {
  [Test] public void Adds() { Assert.AreEqual(3, new Calc().Add(1, 2)); }
  [Test] public void AddsNegatives() { Assert.AreEqual(-3, new Calc().Add(-1, -2)); }
  [Test] public void Overflows() { Assert.AreEqual(5, new Calc().Add(2, 2), "two and two"); }
  [Test, Ignore("later")] public void Later() { }
}
"""
HELLO_JAVA = 'package hello; public class Hello { public static void main(String[] a) { System.out.println("hi"); } }\n'
BROKEN_JAVA = "package hello; public class Hello { int x = \"text\"; }\n"
BUILD_XML = """<project name="hello" default="jar">
  <target name="jar">
    <mkdir dir="classes"/>
    <javac srcdir="src" destdir="classes" includeantruntime="false"/>
    <jar destfile="hello.jar" basedir="classes"/>
  </target>
</project>
"""


def page(name):
    with open(os.path.join(e2e.SOURCE, "docs", name), encoding="utf-8") as f:
        return f.read()


def ini_block(section):
    """The example block of docs/tools.md that starts with that section line, as the page gives it."""
    for block in re.findall(r"(?:^    .*\n)+", page("tools.md"), re.M):
        lines = [line[4:] for line in block.splitlines()]
        if lines[0] == "[%s]" % section:
            return "\n".join(lines) + "\n"
    raise AssertionError("docs/tools.md has no example for [%s]" % section)


def documented_properties(type_id):
    text = page("actions.md")
    start = text.index("\n## %s\n" % type_id)
    end = text.find("\n## ", start + 1)
    return set(re.findall(r"^\| `([a-z0-9]+)` \|", text[start:end if end > 0 else None], re.M))


def lines_of(out, severity):
    return [text for sev, text in LINE.findall(out) if sev == severity]


HAVE_DOTNET = shutil.which("mcs") and shutil.which("nunit-console") and os.path.exists(FRAMEWORK)


class NewUserTools(e2e.PackageTest):
    PACKAGES_USED = ("dotnetpack", "javapack", "svnpack")
    RUNS = {}  # scenario name -> (code, out, files made): a scenario runs once for all the cases that read it
    MADE = ("calc/Calc.Tests.dll", "hello/hello.jar")

    def setUp(self):
        super().setUp()
        for var in ("ANT_HOME", "JAVA_HOME", "QL_MONO_PREFIX"):
            self.env.pop(var, None)
        self.use_packages(*self.PACKAGES_USED, more=ini_block("NUnit") + ini_block("ant"))

    def documented_action(self, type_id, **props):
        unknown = {name.lower() for name in props} - documented_properties(type_id)
        self.assertEqual(unknown, set(), "properties docs/actions.md does not list for " + type_id)
        return action(type_id, **props)

    def scenario(self, name):
        if name not in self.RUNS:
            code, out, err = getattr(self, "run_" + name)()
            made = {rel for rel in self.MADE if os.path.isfile(self.path(rel))}
            self.RUNS[name] = (code, out + err, made)
        return self.RUNS[name]

    # ---- the builds --------------------------------------------------------------------------

    def csharp(self, files, out_file):
        return self.documented_action(CSHARP, ProjectDir=self.path("calc"), Files=files, OutputFile=out_file,
                                      References="System.dll\r\n" + FRAMEWORK, NoLogo=True)

    def run_nunit(self):
        self.write("calc/Calc.cs", CALC)
        self.write("calc/CalcTests.cs", CALC_TESTS)
        project = self.write_project([
            self.csharp("Calc.cs;CalcTests.cs", "Calc.Tests.dll"),
            self.documented_action(NUNIT, UseProjectFile=False, Assemblies=self.path("calc", "Calc.Tests.dll"),
                                   NoLogo=True)])
        try:
            return self.run_qlrun(project)
        except e2e.StalledRun as stalled:
            # Mono's runner now and then hangs after its tests on a loaded machine (see dotnet_nunit_e2e):
            # that run is tried once more; a stall of qlrun itself fails the case.
            if not any("nunit-console" in argv for argv in stalled.children):
                raise
            sys.stderr.write("nunit-console stalled, its run is tried again:\n%s\n" % stalled)
            return self.run_qlrun(project)

    def run_csharp_error(self):
        self.write("calc/Bad.cs", 'public class Bad { int x = "text"; }\n')
        return self.run_project([self.csharp("Bad.cs", "Bad.dll")])

    def ant_project(self, source):
        self.write("hello/build.xml", BUILD_XML)
        self.write("hello/src/hello/Hello.java", source)
        return self.run_project([self.documented_action(ANT, BuildFile=self.path("hello", "build.xml"))])

    def run_ant(self):
        return self.ant_project(HELLO_JAVA)

    def run_ant_error(self):
        return self.ant_project(BROKEN_JAVA)

    def run_svn(self):
        repo = self.path("repo")
        subprocess.run(["svnadmin", "create", repo], check=True)
        code, out, err = self.run_project([
            self.documented_action(CHECKOUT, Source="file://" + repo, Destination="wc", WorkFolder=self.tmp)])
        if code != e2e.RC_OK:
            return code, out, err
        self.write("wc/notes.txt", "first\n")
        code, more, err2 = self.run_project([
            self.documented_action(ADD, Path="notes.txt", WorkFolder=self.path("wc")),
            self.documented_action(COMMIT, Comment="first notes", WorkFolder=self.path("wc"))])
        log = subprocess.run(["svn", "log", "file://" + repo], capture_output=True, text=True).stdout
        return code, out + more + "\n--- svn log ---\n" + log, err + err2

    # ---- what works from the docs ------------------------------------------------------------

    @unittest.skipUnless(HAVE_DOTNET, "mcs, nunit-console and the NUnit framework")
    def test_csharp_library_and_nunit_tests(self):
        code, out, made = self.scenario("nunit")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("calc/Calc.Tests.dll", made, out)
        self.assertRegex(out, r"Tests: 2 passed, 1 failed, 1 ignored \(\d+\.\d s\)")
        failed = [t for t in lines_of(out, "ERROR") if "Test failed: CalcTests.Overflows" in t]
        self.assertEqual(len(failed), 1, out)
        self.assertIn("two and two; Expected: 5; But was:  4", failed[0])

    def test_java_project_with_ant(self):
        code, out, made = self.scenario("ant")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("BUILD SUCCESSFUL", out)
        self.assertIn("ANT_HOME : /usr/share/ant", out)
        self.assertIn("hello/hello.jar", made, out)
        self.assertRegex(out, CLOSING)
        self.assertEqual(CLOSING.search(out).group(1, 2), ("succeeded", "0"))

    def test_svn_round_trip(self):
        code, out, _ = self.scenario("svn")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("Subversion checkout successful", out)
        self.assertIn("Subversion commit successful", out)
        self.assertIn("first notes", out.split("--- svn log ---")[1])

    def test_tools_on_the_path_need_no_key(self):
        """Without an [ant] or [NUnit] section Debian's programs on PATH are taken, and the log says
        which; with PATH holding neither, the check before the build names the INI key to set."""
        self.use_packages(*self.PACKAGES_USED)
        self.write("hello/build.xml", BUILD_XML)
        self.write("hello/src/hello/Hello.java", HELLO_JAVA)
        ant = self.documented_action(ANT, BuildFile=self.path("hello", "build.xml"))
        code, out, err = self.run_project([ant])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Ant Location not set: %s, found on PATH, is used" % shutil.which("ant"), out)
        self.assertIn("BUILD SUCCESSFUL", out)
        nunit = self.documented_action(NUNIT, UseProjectFile=False, Assemblies=self.path("none.dll"))
        self.env["PATH"] = self.path("empty")
        code, out, err = self.run_project([ant, nunit])
        self.assertEqual(code, 11, out + err)
        ini = os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini")
        self.assertIn("The Ant Location has not been set, please check Tools->Options -- set it in %s, section [ant], "
                      "key AntLocation" % ini, out + err)
        self.assertIn("Path to nunit-console.exe not defined for [NUnit 2.6] -- set it in %s, section [NUnit], "
                      "key NUnitLocation" % ini, out + err)
        self.assertRegex(out + err, r"Validation failed: 2 problems; nothing ran")

    # ---- what the console must say (the severity of output lines, the closing counts) ----------

    def assert_counts_agree(self, out):
        """The closing line counts the ERROR lines that tell a cause: not an action's "Failed" nor the
        target's and the build's own summaries."""
        closing = CLOSING.search(out)
        self.assertIsNotNone(closing, out)
        self.assertEqual(closing.group(1), "failed", out)
        causes = [re.sub(r"^\[.*?\]  ", "", text) for text in lines_of(out, "ERROR")]
        causes = [t for t in causes if t != "Failed" and not t.startswith(("Target failed : ", "Build failed in "))]
        self.assertEqual(int(closing.group(2)), len(causes), out)

    @unittest.skipUnless(HAVE_DOTNET, "mcs")
    def test_console_csharp_error_is_an_error_line_and_counted(self):
        code, out, _ = self.scenario("csharp_error")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertTrue(any("error CS0029" in t for t in lines_of(out, "ERROR")), out)
        self.assertFalse(any("error CS0029" in t for t in lines_of(out, "INFO")), out)
        self.assertIn("Compilation failed", out)
        self.assert_counts_agree(out)

    def test_console_javac_error_through_ant_is_an_error_line_and_counted(self):
        code, out, _ = self.scenario("ant_error")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertTrue(any("error: incompatible types" in t for t in lines_of(out, "ERROR")), out)
        self.assert_counts_agree(out)

    @unittest.skipUnless(HAVE_DOTNET, "mcs, nunit-console and the NUnit framework")
    def test_console_nunit_closing_counts_agree(self):
        code, out, _ = self.scenario("nunit")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assert_counts_agree(out)


if __name__ == "__main__":
    e2e.main()
