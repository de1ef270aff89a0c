#!/usr/bin/env python3
"""qlrun with the NUnit action: Debian's nunit-console 2.6 on a tiny test assembly that mcs builds
in the test (metrics from its result file, the temporary file removed, a failing test failing the
action, the CI service line under a build context), and the 3.0 runner played by the fake tool
writing a "test-run" result; the command lines of both dialects; validation and unreadable results.
The NDoc action against the fake NDocConsole.exe in its three input modes."""
import glob
import os
import shutil
import subprocess
import sys
import unittest

import e2e
from e2e import action

NUNIT = "action.nunit.execute"
NUNIT_CONSOLE = shutil.which("nunit-console")
FRAMEWORK = "/usr/lib/cli/nunit.framework-2.6.3/nunit.framework.dll"
CONTEXT = '<context context-major-version="2" context-minor-version="3"></context>\n'
TESTS = """using NUnit.Framework;
[TestFixture] public class Sample {
  [Test] public void Passes() { Assert.AreEqual(2, 1 + 1); }
  [Test] public void AlsoPasses() { Assert.IsTrue(true); }
  [Test, Category("Slow")] public void Fails() { Assert.AreEqual(3, 1 + 1, "sum is off"); }
  [Test, Ignore("later")] public void Later() { }
}
"""
RUN30 = ('<test-run start-time="2026-12-17 09:00:00Z">'
         '<test-case name="A" runstate="Runnable" result="Passed" duration="0.25"/>'
         '<test-case name="B" runstate="Runnable" result="Skipped" duration="0.5"/>'
         '<test-case name="C" runstate="Ignored" result="Skipped"/></test-run>')


class NUnitTest(e2e.PackageTest):
    PACKAGES_USED = ("dotnetpack",)

    def setUp(self):
        super().setUp()
        self.record = self.path("calls.json")

    def use_runners(self, v26="", v30=""):
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w", encoding="utf-8") as f:
            f.write("[NUnit]\nNUnitLocation=%s\nNUnit30Location=%s\n" % (v26, v30))

    def temp_results(self):
        folder = self.env.get("TMPDIR", "/tmp")
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "**", "QLN*"), recursive=True))

    def context(self):
        return self.write("context.xml", CONTEXT)


@unittest.skipUnless(NUNIT_CONSOLE and shutil.which("mcs") and os.path.exists(FRAMEWORK), "nunit-console and mcs")
class RealRunner(NUnitTest):
    def setUp(self):
        super().setUp()
        self.use_runners(v26=NUNIT_CONSOLE)
        self.dll = self.path("tests dir", "Sample.Tests.dll")
        os.makedirs(os.path.dirname(self.dll), exist_ok=True)
        subprocess.run(["mcs", "-target:library", "-r:" + FRAMEWORK, "-out:" + self.dll, self.write("t.cs", TESTS)],
                       check=True, capture_output=True)

    def run_nunit(self, *args, **props):
        props.setdefault("UseProjectFile", False)
        props.setdefault("Assemblies", self.dll)
        props.setdefault("NoLogo", True)
        if props.get("XMLOutputFile"):
            os.makedirs(os.path.dirname(props["XMLOutputFile"]), exist_ok=True)
        project = self.write_project([action(NUNIT, **props)])
        try:
            return self.run_qlrun(project, "-v", *args)
        except e2e.StalledRun as stalled:
            # Mono's runner now and then hangs after its tests under a loaded machine while qlrun rightly
            # waits for it: that run is tried once more. A stall of qlrun itself fails the case.
            if not any("nunit-console" in argv for argv in stalled.children):
                raise
            sys.stderr.write("nunit-console stalled, its run is tried again:\n%s\n" % stalled)
            return self.run_qlrun(project, "-v", *args)

    def test_passing_tests_give_metrics_and_the_temporary_file_goes(self):
        before = self.temp_results()
        code, out, err = self.run_nunit(CategoryMaskType="@Exclude", CategoryMask="Slow")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Metric Unit_Tests/Tests_Successful = 2", out)
        self.assertIn("Metric Unit_Tests/Tests_Failed = 0", out)
        self.assertIn("Metric Unit_Tests/Tests_Not_Run = 1", out)
        self.assertIn("Metric Unit_Tests/Test_Run_Name = NUnit [ Sample.Tests.dll ]", out)
        self.assertIn("Command Line: ", out)
        self.assertEqual(self.temp_results(), before)

    def test_a_failing_test_fails_the_action_after_its_report(self):
        code, out, err = self.run_nunit(XMLOutputFile=self.path("out", "r.xml"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Metric Unit_Tests/Tests_Failed = 1", out)
        self.assertIn("Metric Unit_Tests/Tests_Successful = 2", out)
        self.assertIn("sum is off", out)
        self.assertTrue(os.path.isfile(self.path("out", "r.xml")))  # a file the user named stays

    def test_under_a_build_context_the_service_line_or_the_warning(self):
        result = self.path("out", "r.xml")
        code, out, err = self.run_nunit("--build-context", self.context(), XMLOutputFile=result,
                                        HalyardRegisterResults=True, HalyardQuiet=True, CategoryMaskType="@Exclude",
                                        CategoryMask="Slow")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("@@halyard[importUnitTestResults type='nunit' filePatterns='%s' failIfTestFails='true' "
                      "failIfTestErrors='true' quiet='true' verbose='false']" % result, out)
        quoted = self.path("it's", "r.xml")
        code, out, err = self.run_nunit("--build-context", self.context(), XMLOutputFile=quoted,
                                        HalyardRegisterResults=True, CategoryMaskType="@Exclude", CategoryMask="Slow")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertNotIn("@@halyard", out)
        self.assertIn("Result file path cannot be passed to Halyard CI, it holds a quote, a bracket or a line break: "
                      + quoted, out)
        self.assertIn("Metric Unit_Tests/Tests_Successful = 2", out)
        code, out, err = self.run_nunit("--build-context", self.context(), HalyardRegisterResults=True,
                                        CategoryMaskType="@Exclude", CategoryMask="Slow")
        self.assertIn("Action using temporary file for results, cannot register with Halyard CI", out)
        self.assertNotIn("@@halyard", out)
        # Without a context no line and no warning.
        code, out, err = self.run_nunit(XMLOutputFile=result, HalyardRegisterResults=True)
        self.assertNotIn("@@halyard", out)


class FakeRunners(NUnitTest):
    def setUp(self):
        super().setUp()
        self.result = self.path("res", "r.xml")
        os.makedirs(self.path("res"), exist_ok=True)
        self.v30 = e2e.fake_program(self.path("n3"), "nunit3-console.exe",
                                    ["record " + self.record, "create %s %s" % (self.result, RUN30)])
        self.v26 = e2e.fake_program(self.path("n2"), "nunit-console.exe", ["record " + self.record])
        self.use_runners(self.v26, self.v30)

    def test_command_lines_of_both_dialects(self):
        project = self.write("my proj/t.nunit", "<NUnitProject/>")
        common = dict(ProjectFile=project, Fixture="Sample", TransformFile="t.xslt", ProjectConfig="Debug",
                      NoLogo=True, XMLToConsole=True, NoThread=True, SetFrameworkVer=True, FrameworkVer="V4.0",
                      CategoryMask="Fast", CategoryMaskType="@Include", WhereExpression="cat==Fast",
                      XMLOutputFile=self.result)
        cases = [
            (dict(common, NUnitVersion="@Version30"),
             [project, "--framework:net-4.0", "--test=Sample", "--result=%s;transform=t.xslt" % self.result,
              "--config=Debug", "--noheader", "--shadowcopy", "--where=cat==Fast", "--trace=Verbose"]),
            (dict(common, NUnitVersion="@Version30", NoShadow=True, TransformFile=""),
             [project, "--framework:net-4.0", "--test=Sample", "--result=" + self.result, "--config=Debug",
              "--noheader", "--where=cat==Fast", "--trace=Verbose"]),
            (dict(common, NoShadow=True),
             [project, "-framework:net-4.0", "-fixture=Sample", "-xml=" + self.result, "-transform=t.xslt",
              "-config=Debug", "-nologo", "-xmlConsole", "-nothread", "-noshadow", "-Include:Fast"]),
        ]
        for props, argv in cases:
            with self.subTest(props=props.get("NUnitVersion"), shadow=props.get("NoShadow")):
                if os.path.exists(self.record):
                    os.remove(self.record)
                self.run_qlrun(self.write_project([action(NUNIT, **props)]))
                (call,) = e2e.fake_records(self.record)
                self.assertEqual(call["argv"], argv)
                self.assertEqual(call["cwd"], self.path("my proj"))

    def test_an_assembly_that_begins_with_a_dash_stays_an_assembly(self):
        # Neither runner has an end of its switches: the assembly goes as "./-...".
        for version in ("@Version26", "@Version30"):
            with self.subTest(version):
                if os.path.exists(self.record):
                    os.remove(self.record)
                self.run_qlrun(self.write_project([action(NUNIT, NUnitVersion=version, UseProjectFile=False,
                                                          Assemblies="-t.dll", XMLOutputFile=self.result)]))
                (call,) = e2e.fake_records(self.record)
                self.assertEqual(call["argv"][0], "./-t.dll")

    def test_a_version_30_result(self):
        one = self.write("a/One.dll", "")
        code, out, err = self.run_qlrun(self.write_project([action(
            NUNIT, UseProjectFile=False, Assemblies=one + "\r\nb/Two.dll", NUnitVersion="@Version30",
            XMLOutputFile=self.result)]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Metric Unit_Tests/Tests_Successful = 1", out)
        self.assertIn("Metric Unit_Tests/Tests_Failed = 1", out)
        self.assertIn("Metric Unit_Tests/Tests_Not_Run = 1", out)
        self.assertIn("Metric Unit_Tests/Tests_Run_Time = 750", out)
        self.assertIn("NUnit [ One.dll, Two.dll ]", out)

    def test_results_that_do_not_read(self):
        cases = [
            # A runner that wrote no results has not shown that the tests pass, whatever it returned.
            ("missing", [], {}, e2e.RC_RUNFAILED, "Could not interpret NUnit results: the test runner wrote no results"),
            ("empty", ["create %s " % self.result], {}, e2e.RC_RUNFAILED,
             "Could not interpret NUnit results: the test runner wrote no results"),
            ("truncated", ["create %s <test-results><test-case" % self.result], {}, e2e.RC_OK, None),
            ("no tests", ["create %s <test-results/>" % self.result], dict(FailIfNoTests=True), e2e.RC_RUNFAILED,
             None),
            ("another format", ['create %s <testsuites><test-case name="a"/></testsuites>' % self.result], {},
             e2e.RC_RUNFAILED, "Could not interpret NUnit results: "),
            ("not a Boolean", ['create %s <test-results><test-case name="a" executed="maybe"/></test-results>'
                               % self.result], {}, e2e.RC_RUNFAILED, "Could not interpret NUnit results: "),
        ]
        for name, steps, props, rc, message in cases:
            with self.subTest(name):
                if os.path.exists(self.result):
                    os.remove(self.result)
                e2e.fake_program(self.path("n2" + name.replace(" ", "")), "nunit-console.exe", steps)
                self.use_runners(self.path("n2" + name.replace(" ", ""), "nunit-console.exe"))
                code, out, err = self.run_qlrun(self.write_project([action(
                    NUNIT, ProjectFile=self.write("t.nunit", "x"), XMLOutputFile=self.result, **props)]), "-v")
                self.assertEqual(code, rc, out + err)
                if message:
                    self.assertIn(message, out)
                    self.assertIn("NUnit test results file: " + self.result, out)
                    self.assertNotIn("Metric Unit_Tests", out)
                else:
                    self.assertIn("Metric Unit_Tests/Tests_Successful = 0", out)

    def test_an_empty_26_location_is_found_from_the_registered_gui(self):
        folder = self.path("NUnit 2.6", "bin")
        runner = e2e.fake_program(folder, "nunit-console.exe", ["record " + self.record,
                                                                "create %s <test-results/>" % self.result])
        self.write("NUnit 2.6/bin/nunit.exe", "")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "HKEY_CLASSES_ROOT.reg"), "w", encoding="utf-8") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CLASSES_ROOT\\NUnitTestProject\\shell\\Open\\command]\r\n"
                    '@="\\"%s/nunit.exe\\" \\"%%1\\""\r\n' % folder)
        self.use_runners("", "")
        project = self.write("t.nunit", "x")
        code, out, err = self.run_qlrun(self.write_project([action(NUNIT, ProjectFile=project,
                                                                   XMLOutputFile=self.result)]), "-v")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Executing external process: " + runner, out)
        self.assertEqual(len(e2e.fake_records(self.record)), 1)

    def test_validation(self):
        self.use_runners(self.v26, "")
        code, out, err = self.run_project([action(NUNIT, NUnitVersion="@Version30")])
        self.assertIn("Path to nunit-console.exe not defined for [NUnit 3.0]", out + err)
        self.assertIn("Project file has not been set", out + err)
        code, out, err = self.run_project([action(NUNIT, UseProjectFile=False)])
        self.assertIn("No assemblies have been specified", out + err)
        self.assertNotIn("not defined for [NUnit 2.6]", out + err)
        self.assertEqual(e2e.fake_records(self.record), [])


NDOC = "action.ndoc.execute"


class NDoc(NUnitTest):
    def setUp(self):
        super().setUp()
        self.console = e2e.fake_program(self.path("ndoc"), "NDocConsole.exe", ["record " + self.record])
        self.use_console(self.console)

    def use_console(self, path):
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w", encoding="utf-8") as f:
            f.write("[NDoc]\nNDocLocation=\nNDoc13Location=%s\nDefaultVersion=1\n" % path)

    def test_the_three_input_modes(self):
        a, x = self.path("b", "a.dll"), self.path("b", "a.xml")
        project = self.write("doc dir/api.ndoc", "<project/>")
        os.makedirs(self.path("src"), exist_ok=True)
        cases = [
            # A stored list keeps its own names first; the documenter's missing names follow, empty.
            (dict(NDocMode="@ndocAssemblies", Assemblies="%s=%s\r\n%s=" % (a, x, a), Documenter="@docMSDN",
                  MSDNProps="Custom=1\r\nTitle=My API", Verbose=True, NamespaceSummFile="ns.txt"),
             [a + "," + x, a, "-documenter=MSDN", "-Custom=1", "-Title=My API", "-verbose",
              "-namespacesummaries=ns.txt"], None),
            (dict(NDocMode="@ndocFindAssemblies", FindDirectory=self.path("src") + "/", MaximumDepth="2",
                  XMLProps="OutputFile=out.xml"),
             ["-recurse=%s,2" % self.path("src")], self.path("src")),
            (dict(ProjectFile=project, Documenter="@docXML", XMLProps="OutputFile=out.xml", Verbose=True,
                  NamespaceSummFile="ns.txt"),
             ["-documenter=XML", "-project=" + project, "-verbose"], self.path("doc dir")),
            # An assembly that begins with "-" stays an assembly.
            (dict(NDocMode="@ndocAssemblies", Assemblies="-a.dll=", Documenter="@docMSDN"),
             ["./-a.dll", "-documenter=MSDN"], None),
        ]
        for props, argv, cwd in cases:
            with self.subTest(argv=argv[0]):
                if os.path.exists(self.record):
                    os.remove(self.record)
                code, out, err = self.run_qlrun(self.write_project([action(NDOC, NDocVersion="@NDoc13", **props)]))
                self.assertEqual(code, e2e.RC_OK, out + err)
                (call,) = e2e.fake_records(self.record)
                self.assertEqual(call["argv"], argv)
                if cwd:
                    self.assertEqual(call["cwd"], cwd)

    def test_validation(self):
        cases = [(dict(NDocVersion="@NDoc13"), "Project file has not been set"),
                 (dict(NDocVersion="@NDoc13", NDocMode="@ndocAssemblies"), "Please specify at least one assembly"),
                 (dict(NDocVersion="@NDoc13", NDocMode="@ndocFindAssemblies"), "Search directory has not been set"),
                 (dict(ProjectFile="a.ndoc"), "Path to NDocConsole.exe not defined")]
        for props, message in cases:
            with self.subTest(message):
                code, out, err = self.run_project([action(NDOC, **props)])
                self.assertNotEqual(code, e2e.RC_OK)
                self.assertIn(message, out + err)
        self.assertEqual(e2e.fake_records(self.record), [])


if __name__ == "__main__":
    e2e.main()
