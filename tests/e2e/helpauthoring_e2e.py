#!/usr/bin/env python3
"""The help-authoring package through qlrun, the help compiler played by the fake tool: the
parameters file and the two arguments it gets, the exit codes, the compiler's summary output, the
"OnGenerateParametersFile" script and the faults the action reports."""
import os

import e2e
from e2e import action

HM3, HM4 = "action.helpandmanual.3", "action.helpandmanual.4"
RC_VALIDATIONERROR = 11
SUMMARY = [
    "Microsoft HTML Help Compiler 4.74.8702",
    "Compiling c:\\\\out\\\\Guide.chm",
    "Compile time: 0 minutes, 1 second",
    "22\\tTopics",
    "1,234\\tLocal links",
    "Created c:\\\\out\\\\Guide.chm, 305,612 bytes",
]


class HelpCompiler(e2e.PackageTest):
    PACKAGES_USED = ("helpauthpack",)
    PROJECT_NAME = "Help"

    def setUp(self):
        super().setUp()
        self.records = self.path("calls.jsonl")
        self.project = self.write("My Docs/Guide.hmxz", "project")
        self.ini = self.path("My Docs", "GuideQL.ini")

    def compiler(self, *steps, exit_code=0):
        tool = e2e.fake_program(self.path("hm"), "HelpMan.exe",
                                ["record " + self.records, "cat " + self.ini, *steps, "exit %d" % exit_code])
        self.use_packages("helpauthpack", more="[HM3]\nHM3Location=%s\nHM10Location=%s\n" % (tool, tool))
        return tool

    def run_help(self, type_id=HM4, scripts=(), **props):
        props.setdefault("ProjectFile", self.project)
        if type_id == HM4:
            props.setdefault("HMVersion", "@hm10")
        code, out, err = self.run_project([action(type_id, scripts=scripts, **props)])
        return code, out + err

    def parameters(self):
        with open(self.ini, "rb") as f:
            return f.read().decode("utf-8").split("\r\n")

    def test_the_compiler_gets_the_project_and_the_parameters_file(self):
        self.compiler(*("stdout " + line for line in SUMMARY))
        code, out = self.run_help(CompileHTMLHelp=True, ErrorLogFile="  %s  " % self.path("hm.log"))
        self.assertEqual(code, e2e.RC_OK, out)
        calls = e2e.fake_records(self.records)
        self.assertEqual(len(calls), 1)
        self.assertEqual(calls[0]["argv"], [self.project, self.ini])
        self.assertEqual(self.parameters(), ["CHM", "I=CHM", "O=", "L=" + self.path("hm.log"), ""])
        self.assertIn("22\tTopics", out)
        self.assertIn("Created c:\\out\\Guide.chm, 305,612 bytes", out)

    def test_version_3_writes_its_mask(self):
        self.compiler()
        code, out = self.run_help(HM3, CompileHTMLHelp=True, CompilePDF=True, PDFOpt=0, KeepTemp=True)
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertEqual(self.parameters(), ["chm", "I=4", "pdf", "/keeptemp", ""])

    def test_an_existing_parameters_file_is_replaced(self):
        self.compiler()
        self.write("My Docs/GuideQL.ini", "old line\r\n" * 50)
        code, out = self.run_help(CompilePDF=True)
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertEqual(self.parameters(), ["PDF", "I=PDF", ""])

    def test_exit_codes(self):
        cases = [
            (2, "WARNING", "A serious warning occurred, compilation might be finished but the result is not ok"),
            (3, "WARNING", "An error occurred, compilation could be completed but the resulting help file"),
            (1, "ERROR", "An error occurred, compilation could not be finished."),
            (7, "ERROR", "An unknown error occured, compiled exit code : 7"),
        ]
        for exit_code, severity, text in cases:
            with self.subTest(exit_code=exit_code):
                self.compiler(exit_code=exit_code)
                code, out = self.run_help(CompileHTMLHelp=True)
                self.assertEqual(code, e2e.RC_RUNFAILED, out)
                line = next((l for l in out.splitlines() if text in l), "")
                self.assertIn(severity, line, out)

    def test_the_script_edits_the_parameters(self):
        self.compiler()
        script = ("OnGenerateParametersFile",
                  'Settings.Add("X=from script " + Action.CompileHTMLHelp); Settings.Delete(0);')
        code, out = self.run_help(CompileHTMLHelp=True, scripts=[script])
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertEqual(self.parameters(), ["I=CHM", "O=", "X=from script true", ""])
        self.assertIn("X=from script true", out)  # the compiler read it

    def test_warnings_across_output_batches_fail_the_action(self):
        lines = ["stdout line %d" % i for i in range(7)] + ["stdout [Warning] one", "sleep 80",
                                                            "stdout [Warning] two", "stdout tail"]
        self.compiler(*lines)
        code, out = self.run_help(CompileHTMLHelp=True, FailOnWarnings=True)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Warnings found - failing", out)
        code, out = self.run_help(CompileHTMLHelp=True)
        self.assertEqual(code, e2e.RC_OK, out)

    def test_faults_stop_before_the_compiler_runs(self):
        tool = self.compiler()
        cases = [
            (dict(ProjectFile=self.path("missing.hmxz")),
             "Project File : %s - does not exist!" % self.path("missing.hmxz"), None),
            (dict(), "HM location not set, please check options.", "[HM3]\nHM10Location=%s\n" % self.path("hm")),
            (dict(HMVersion="@hm8"), "Help & Manual Options: Path to HelpMan.exe not defined", None),
            (dict(ErrorLogFile="%Undefined%"), "Error expanding ErrorLogFile", None),
        ]
        for props, text, ini in cases:
            with self.subTest(text=text, props=props):
                if ini:
                    self.use_packages("helpauthpack", more=ini)
                code, out = self.run_help(CompileHTMLHelp=True, **props)
                self.assertEqual(code, RC_VALIDATIONERROR if "HMVersion" in props else e2e.RC_RUNFAILED, out)
                self.assertIn(text, out)
                self.assertEqual(e2e.fake_records(self.records), [])
                self.use_packages("helpauthpack", more="[HM3]\nHM3Location=%s\nHM10Location=%s\n" % (tool, tool))


    def test_a_parameters_file_that_cannot_be_written_stops_the_run(self):
        self.compiler()
        os.makedirs(self.ini)  # a folder where the file goes
        code, out = self.run_help(CompileHTMLHelp=True)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn(self.ini, out)
        self.assertEqual(e2e.fake_records(self.records), [])
        self.assertEqual(sorted(os.listdir(self.path("My Docs"))), ["Guide.hmxz", "GuideQL.ini"])  # no temporary left

if __name__ == "__main__":
    e2e.main()
