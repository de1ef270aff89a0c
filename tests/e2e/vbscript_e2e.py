#!/usr/bin/env python3
"""VBScript event scripts and conditions run by qlrun: what they read and write, by-reference
parameters, how their errors are reported, and how a script that never ends is stopped."""
import os

import e2e

class VBScripts(e2e.QlrunTest):
    def write_project(self, script, global_script=None):
        return self.write_script_project(script, "VBScript", global_script)

    def test_scripts_write_variables_log_and_skip_actions_by_condition_and_by_reference(self):
        code, out, err = self.run_qlrun(e2e.project("scripts_vbs.qlp8"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("sent from the script, hello from VBScript", out)
        self.assertIn("Action Skipped because Condition evaluated to False", out)
        self.assertNotIn("no action object", out)
        self.assertIn("Variable Shown set to: greeting=hello from VBScript counter=42 skipped=no byscript=no", out)

    def test_a_script_uses_the_classes_of_the_global_script_and_resumes_after_errors(self):
        global_script = """
            Class Greeter
              Public Name
              Public Function Greet()
                Greet = "hi " & Name
              End Function
            End Class
            """
        script = """
            Set g = New Greeter
            g.Name = "there"
            On Error Resume Next
            x = 1 / 0
            WScript.SendLogMessage g.Greet() & ", error " & Err.Number & ": " & Err.Description
            """
        code, out, err = self.run_qlrun(self.write_project(script, global_script))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("hi there, error 11: Division by zero", out)

    def test_global_functions_answer_null_and_a_wrong_argument_count_is_error_450(self):
        # As the action members do: a procedure's result is Null; a call with no arguments at all
        # reaches the function and fails there; any other wrong count is VBScript's error 450.
        wrong = "450: Wrong number of arguments or invalid property assignment"
        cases = (
            ("no arguments", 'ExtractFileExt()', "Parameter count mismatch"),
            ("one of two", 'ChangeFileExt("a.txt")', wrong),
            ("one too many", 'ExtractFileExt("a.txt", 2)', wrong),
        )
        lines = ['x = QLSetCaption("y")', 'WScript.SendLogMessage "caption " & VarType(x)', "On Error Resume Next"]
        for name, call, _ in cases:
            lines += ["Err.Clear", "e = " + call,
                      'WScript.SendLogMessage "%s=" & Err.Number & ": " & Err.Description' % name]
        code, out, err = self.run_qlrun(self.write_project("\n".join(lines)))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("caption 1", out)
        for name, _, expected in cases:
            with self.subTest(name):
                got = [l.split(name + "=", 1)[1] for l in out.splitlines() if name + "=" in l]
                self.assertEqual(len(got), 1, out)
                self.assertIn(expected, got[0])
                if expected != wrong:
                    self.assertNotIn("450", got[0])

    def test_script_failures_end_as_the_error_messages_of_their_action(self):
        ten_line_procedure = "\n".join("a%d = %d" % (i, i) for i in range(8))
        cases = (
            ("a run-time error in the global script", ten_line_procedure,
             "g = 1\nh = 2\nx = 1 / 0",
             [e2e.At("x = 1 / 0", "x", "VBScript runtime error: Division by zero")]),
            # One line, where the script's line stands in the project file.
            ("a syntax error", "ok = 1\nbroken = ", None,
             [e2e.At("broken =", None, "VBScript compilation error: Expected expression")]),
            ("a procedure nobody defined", "NotDefinedAnywhere 1", None, ["Type mismatch: 'NotDefinedAnywhere'"]),
            ("a raised error", 'Err.Raise vbObjectError + 7, "Mine", "raised on purpose"', None,
             ["raised on purpose"]),
            ("a missing member", "WScript.NoSuchThing 1", None,
             ["Object doesn't support this property or method: 'NoSuchThing'"]),
            ("deep recursion", "F 0", "Function F(n)\n  F = F(n + 1)\nEnd Function", ["Out of stack space"]),
            ("an object nobody makes", 'Set d = CreateObject("No.Such.Class")', None,
             ["ActiveX component can't create object: 'No.Such.Class'"]),
        )
        for name, script, global_script, expected in cases:
            with self.subTest(name):
                path = self.write_project(script, global_script)
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("Error Executing script : BeforeAction", out)
                e2e.assert_shown(self, out, path, expected)
                self.assertIn("Error in BeforeScript : VBScript, This Action did not execute.", out)

    def test_a_dictionary_and_the_file_system_object_write_read_and_list_files(self):
        script = """
            Set fso = CreateObject("Scripting.FileSystemObject")
            Set d = CreateObject("Scripting.Dictionary")
            folder = fso.GetAbsolutePathName("vbsfiles")
            If Not fso.FolderExists(folder) Then fso.CreateFolder folder
            d.Add "a.txt", "alpha"
            d.Add "b.txt", "beta"
            For Each k In d.Keys
              Set ts = fso.CreateTextFile(fso.BuildPath(folder, k), True)
              ts.WriteLine d(k)
              ts.Close
            Next
            names = ""
            For Each f In fso.GetFolder(folder).Files
              names = names & "[" & f.Name & "]"
            Next
            Set ts = fso.OpenTextFile(fso.BuildPath(folder, "b.txt"), 1)
            WScript.SendLogMessage "read " & ts.ReadLine & ", count " & d.Count & ", has a " & d.Exists("a.txt")
            ts.Close
            WScript.SendLogMessage "listed " & names
            """
        code, out, err = self.run_qlrun(self.write_project(script))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("read beta, count 2, has a True", out)
        self.assertIn("[a.txt]", out)
        self.assertIn("[b.txt]", out)
        with open(os.path.join(self.tmp, "vbsfiles", "a.txt")) as f:
            self.assertEqual(f.read().strip(), "alpha")

    def test_ctrl_c_interrupts_a_script_that_never_ends(self):
        path = self.write_project('WScript.SendLogMessage "looping"\nDo : Loop')
        code, out, err = self.interrupt(path, ["looping"])
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertIn("Script execution interrupted.", out)


if __name__ == "__main__":
    e2e.main()
