#!/usr/bin/env python3
"""The Delphi package's further actions through qlrun: the resource compiler against a fake brcc32,
DUnit and DUnitX against fake test programs (with the CI server's import line), the project-group
iterator, Pascal Analyzer against a fake palcmd, and the package's global script functions."""
import os

import e2e

action = e2e.action

REPORT = ("<?xml version='1.0'?>\\n<test-results><test-suite name='All'><results>"
          "<test-case name='T.Passes' executed='True' success='True' time='0.0026'/>"
          "<test-case name='T.Fails' executed='True' success='False' time='0,5'>"
          "<failure><message> expected 1 </message><stack-trace>at T.Fails</stack-trace></failure></test-case>"
          "<test-case name='T.Skipped' executed='False'/>"
          "</results></test-suite></test-results>")

CONTEXT = """<?xml version="1.0"?>
<context context-major-version="2" context-minor-version="3">
  <build><id>1</id><build-number>7</build-number><started-at>2026-12-16 21:00:00</started-at></build>
</context>
"""


def show(name, value):
    return action("action.variable.set", description="show", variablename=name, newvalue=value)


class DelphiTools(e2e.PackageTest):
    PACKAGES_USED = ("delphipack",)

    def test_resource_compiler_runs_brcc32_in_the_script_folder(self):
        root = self.path("D7")
        program = e2e.fake_program(os.path.join(root, "bin"), "brcc32.exe",
                                   ["record calls.jsonl", "stdout Borland Resource Compiler", "exit 0"])
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "HKEY_LOCAL_MACHINE.reg"), "w") as f:
            f.write("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Borland\\Delphi\\7.0]\n"
                    '"RootDir"="%s"\n' % root)
        script = self.write("res files/app icons.rc", "1 ICON app.ico\n")
        code, out, err = self.run_project([action(
            "action.brcc32.execute", ScriptFile=script, CompilerVersion=4, ResCompiler="@rc", VerboseOutput=True,
            IncludePath=" inc ", OutputFileName="app.res", EnableMBCS=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('-v -m  -i"inc" -fo"app.res" "%s"' % script, out)
        self.assertIn("Borland Resource Compiler", out)
        [call] = e2e.fake_records(os.path.join(root, "bin", "calls.jsonl"))
        self.assertEqual(call["argv"], ["-v", "-m", '-iinc', '-foapp.res', script])
        self.assertEqual(call["cwd"], self.path("res files"))
        # The Delphi 10.3 root is not defined here; its compilers are not looked for.
        code, out, err = self.run_project([action("action.brcc32.execute", ScriptFile=script)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Unable to locate resource compiler", out)
        os.remove(program)
        code, out, err = self.run_project([action("action.brcc32.execute", ScriptFile=script, CompilerVersion=4)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("brcc32.exe not found at : " + os.path.join(root, "bin", "brcc32.exe"), out)

    def dunit(self, type_id, steps, **props):
        program = e2e.fake_program(self.path("bin"), "tests.exe", steps)
        props.setdefault("XMLReportFile", self.path("out", "report.xml"))
        return dict(TestExecutable=program, **props), type_id

    def test_dunit_counts_the_report_sets_variables_and_fails_on_failures(self):
        report = self.path("out", "report.xml")
        os.makedirs(self.path("out"))
        props, type_id = self.dunit("action.dunit.execute", ["record calls.jsonl", "create %s %s" % (report, REPORT)],
                                    PassedVariableName="Passed", FailedVariableName="Failed",
                                    TestTimeVariable="Took", HalyardRegisterResults=True, HalyardQuiet=True)
        run = [action(type_id, **props), show("Seen", "%Passed% %Failed% %Took%")]
        code, out, err = self.run_project(run, ["Passed", "Failed", "Took", "Seen"])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Fail if Failures is set and 1 tests failed", out)
        [call] = e2e.fake_records(self.path("bin", "calls.jsonl"))
        self.assertEqual(call["argv"], [report])
        self.assertNotIn("@@halyard", out)  # not under the CI server
        run[0] = action(type_id, FailIfTestFailures=False, **props)
        context = self.write("context.xml", CONTEXT)
        code, out, err = self.run_qlrun("--build-context", context, self.write_project(
            run, ["Passed", "Failed", "Took", "Seen"]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Variable Seen set to: 1 1 503", out)
        self.assertIn("@@halyard[importUnitTestResults type='nunit' filePatterns='%s' failIfTestFails='false' "
                      "failIfTestErrors='false' quiet='true' verbose='false']" % report, out)

    def test_no_ci_line_for_a_report_path_it_cannot_carry(self):
        report = self.path("out", "it's.xml")
        os.makedirs(self.path("out"))
        props, type_id = self.dunit("action.dunitx.execute", ["create %s <r/>" % report], XMLReportFile=report,
                                    HalyardRegisterResults=True)
        context = self.write("context.xml", CONTEXT)
        code, out, err = self.run_qlrun("--build-context", context, self.write_project([action(type_id, **props)]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertNotIn("@@halyard", out)
        self.assertIn("the results are not registered with the CI server", out)

    def test_dunit_bad_exit_codes_missing_and_broken_reports(self):
        report = self.path("out", "report.xml")
        os.makedirs(self.path("out"))
        cases = [
            ("action.dunit.execute", ["exit 3"], "Test executable returned non Zero [3]"),
            ("action.dunitx.execute", ["exit 2"], "Test executable returned exit code [2]"),
            ("action.dunit.execute", ["exit 0"], "Report File : [%s] not found." % report),
            ("action.dunit.execute", ["create %s <not xml" % report], "Error loading report file : " + report),
            ("action.dunit.execute", ["create %s <r><test-case executed='maybe'/></r>" % report],
             "Could not interpret DUnit results: "),
        ]
        for type_id, steps, message in cases:
            with open(report, "w") as f:
                f.write("<left from the previous run/>")
            props, _ = self.dunit(type_id, steps)
            code, out, err = self.run_project([action(type_id, **props)])
            self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
            self.assertIn(message, out)

    def test_dunitx_passes_the_report_as_xml_option_and_accepts_exit_code_one(self):
        report = self.path("out", "rx.xml")
        os.makedirs(self.path("out"))
        props, type_id = self.dunit("action.dunitx.execute", ["record calls.jsonl", "create %s %s" % (
            report, REPORT.replace("success='False'", "success='True'")), "exit 1"], XMLReportFile=report,
            PassedVariableName="Passed")
        code, out, err = self.run_project([action(type_id, **props), show("Seen", "%Passed%")], ["Passed", "Seen"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Variable Seen set to: 2", out)
        [call] = e2e.fake_records(self.path("bin", "calls.jsonl"))
        self.assertEqual(call["argv"], ["--xml:" + report])

    def test_bpg_iterator_yields_the_group_projects(self):
        group = self.write("grp/All.bpg", "#---\nVERSION = BWS.01\nPROJECTS = App.exe Lib.bpl \\\n  Tool.exe\n"
                                          "#---\ndefault: $(PROJECTS)\nApp.exe: App\\App.dpr\n  $(DCC)\n")
        code, out, err = self.run_project([action("action.bpg.iterator", BPGFile=group, Variable="P",
                                                  children=[show("Item", "[%P%]")])], ["P", "Item"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        items = [line.split("Variable Item set to: ", 1)[1] for line in out.splitlines() if "Variable Item" in line]
        self.assertEqual(items, ["[%s]" % self.path("grp", "App", "App.dpr"), "[Lib.bpl]", "[Tool.exe]"])
        for text in ("PROJECTS = One.exe \\\n", None):
            if text:
                self.write("grp/End.bpg", text)
            path = self.path("grp", "End.bpg" if text else "Missing.bpg")
            code, out, err = self.run_project([action("action.bpg.iterator", BPGFile=path, Variable="P",
                                                      children=[show("Item", "[%P%]")])], ["P", "Item"])
            if text:
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Variable Item set to: [One.exe]", out)
            else:
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn('Error while reading BPG File "%s": ' % path, out)

    def test_pascal_analyzer_fails_only_on_exit_code_99(self):
        folder = self.path("pal")
        self.use_packages("delphipack", more="[PAL]\nPALPath=%s\nPALVersion=9\n" % folder)
        for code_out, expected in (("98", e2e.RC_OK), ("99", e2e.RC_RUNFAILED)):
            e2e.fake_program(folder, "palcmd.exe", ["record calls.jsonl", "exit " + code_out])
            code, out, err = self.run_project([action(
                "action.pascal.analyzer.execute", ProjectFile=self.path("My App.pap"), ParseFiles="@poUsed",
                Compiler="@cvD8", ReportRoot=self.path("reports dir"), ExcludeFolders="a;b")])
            self.assertEqual(code, expected, out + err)
            self.assertIn("Pascal Analyzer Command = " + os.path.join(folder, "palcmd.exe"), out)
            self.assertIn("Pascal Analyzer successful" if code_out == "98" else "Pascal Analyzer Error: 99", out)
        calls = e2e.fake_records(os.path.join(folder, "calls.jsonl"))
        self.assertEqual(calls[-1]["argv"], [self.path("My App.pap"), "/A-", "/FR", "/CD7",
                                             "/R=" + self.path("reports dir"), "/X=a;b"])
        self.assertEqual(calls[-1]["cwd"], folder)

    def test_script_functions_in_every_language(self):
        scripts = [
            ("JavaScript", 'WScript.SendLogMessage("trove " + DelphiToTroveCompilerVersionString("Delphi10_4") + " " + '
                           'TroveCompilerToDelphiCompilerVersion("10.4") + " " + StringToDelphiPlatform("linux64") + '
                           '" " + Delphi10_4 + " " + usDirectories);'),
            ("VBScript", 'WScript.SendLogMessage "trove " & DelphiToTroveCompilerVersionString("Delphi10_4") & " " & '
                         'TroveCompilerToDelphiCompilerVersion("10.4") & " " & StringToDelphiPlatform("linux64") & '
                         '" " & Delphi10_4 & " " & usDirectories'),
        ]
        for language, script in scripts:
            code, out, err = self.run_project([action("action.variable.set", scripts=[("BeforeAction", language, script)],
                                                      description="trove", variablename="V", newvalue="x")], ["V"])
            self.assertEqual(code, e2e.RC_OK, language + out + err)
            self.assertIn("trove 10.4 27 4 27 8", out, language)
        script = ('var o = GetOptionsObject("Embarcadero Delphi"); var before = o.GetReadEnvironmentVars(cvDelphi7);'
                  'o.SetReadEnvironmentVars(cvDelphi7, true);'
                  'WScript.SendLogMessage("env " + before + " " + o.GetReadEnvironmentVars(cvDelphi7));')
        code, out, err = self.run_project([action("action.variable.set", scripts=[("BeforeAction", script)],
                                                  description="env", variablename="V", newvalue="x")], ["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("env false true", out)
        # Python sees the constants and the global functions; its own builtins keep their names.
        code, out, err = self.run_project([action("action.variable.set", scripts=[(
            "BeforeAction", "Python", 'print("consts", Delphi10_4, usDirectories, cvDelphi13, Linux64)\n'
            'print("trove", DelphiToTroveCompilerVersionString("Delphi10_4"), '
            'TroveCompilerToDelphiCompilerVersion("10.4"), StringToDelphiPlatform("linux64"), '
            'StringToDelphiCompilerVersion("Delphi13"), str(len("abc")))')],
            description="trove", variablename="V", newvalue="x")], ["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("consts 27 8 30 4", out)
        self.assertIn("trove 10.4 27 4 30 3", out)


if __name__ == "__main__":
    e2e.main()
