#!/usr/bin/env python3
"""JavaScript event scripts and conditions run by qlrun: what they read and write, how their errors
are reported, and how a script that never ends is stopped."""
import os

import e2e

class Scripts(e2e.QlrunTest):
    def write_project(self, script, global_script=None):
        return self.write_script_project(script, "JavaScript", global_script)

    def test_a_script_writes_variables_and_logs_and_a_false_condition_skips_its_action(self):
        code, out, err = self.run_qlrun(e2e.project("scripts_js.qlp8"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("sent from the script, hello from JavaScript", out)
        self.assertIn("Action Skipped because Condition evaluated to False", out)
        self.assertIn("Variable Shown set to: greeting=hello from JavaScript counter=42 skipped=no", out)

    def test_the_script_object_members_the_docs_show_work_in_every_language(self):
        # docs/project-format.md: QLVariables.GetVariable and SetVariable and WScript.SendLogMessage
        # in every language; variables by name in JavaScript and VBScript.
        scripts = {
            "JavaScript": ('QLVariables.SetVariable("Marker", "a");\n'
                           'WScript.SendLogMessage("members " + QLVariables.GetVariable("Marker"));\n'
                           'WScript.SendLogMessage("by name " + Marker);\n'
                           'Marker = "b";\n'
                           'WScript.SendLogMessage("then " + QLVariables.GetVariable("Marker"));'),
            "VBScript": ('QLVariables.SetVariable "Marker", "a"\n'
                         'WScript.SendLogMessage "members " & QLVariables.GetVariable("Marker")\n'
                         'WScript.SendLogMessage "by name " & Marker\n'
                         'Marker = "b"\n'
                         'WScript.SendLogMessage "then " & QLVariables.GetVariable("Marker")'),
            "Python": ('QLVariables.SetVariable("Marker", "a")\n'
                       'WScript.SendLogMessage("members " + QLVariables.GetVariable("Marker"))'),
        }
        for language, script in scripts.items():
            with self.subTest(language):
                code, out, err = self.run_qlrun(self.write_script_project(script, language))
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("members a", out)
                if language != "Python":
                    self.assertIn("by name a", out)
                    self.assertIn("then b", out)

    def test_script_failures_end_as_the_error_messages_of_their_action(self):
        ten_line_procedure = "\n".join("var a%d = %d;" % (i, i) for i in range(8))
        cases = (
            ("a run-time error in the global script", ten_line_procedure,
             "var g = 1;\nvar h = 2;\nnotDefinedAnywhere();",
             [e2e.At("notDefinedAnywhere();", "notDefinedAnywhere", "JavaScript runtime error: ReferenceError: "
                     "notDefinedAnywhere is not defined")]),
            # One line, where the script's line stands in the project file.
            ("a syntax error", "var ok = 1;\nvar broken = ;", None,
             [e2e.At("var broken = ;", ";", "JavaScript compilation error: SyntaxError")]),
            ("a thrown text", 'throw "boom";', None, ["uncaught exception: boom"]),
            ("deep recursion", "function f() { f(); }\nf();", None, ["too much recursion"]),
            ("a missing unit", "//USEUNIT missing_unit.js", None, ["Unabled to load file : missing_unit.js"]),
            ("endless allocation", "var all = [];\nwhile (true) all.push({n: all.length});", None,
             ["Out of memory"]),
        )
        for name, script, global_script, expected in cases:
            with self.subTest(name):
                path = self.write_project(script, global_script)
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("Error Executing script : BeforeAction", out)
                e2e.assert_shown(self, out, path, expected)
                self.assertIn("Error in BeforeScript : JavaScript, This Action did not execute.", out)

    def test_a_unit_is_included_once_even_when_it_names_itself(self):
        with open(os.path.join(self.tmp, "unit.js"), "w") as f:
            f.write("//USEUNIT unit.js\nfunction fromUnit() { return 'unit says hi'; }\n")
        code, out, err = self.run_qlrun(self.write_project(
            "//USEUNIT unit.js\nWScript.SendLogMessage(fromUnit());"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("unit says hi", out)

    def test_eight_parallel_branches_run_their_scripts_each_with_its_own_values(self):
        # Each branch sets its own variable from a condition and a BeforeAction script several
        # times over: engines are taken, run and given back on eight threads at once.
        def branch(n):
            steps = "".join(f"""
          action.variable.set
          begin
            description = "B{n} step {k}"
            id = {{00000000-0000-4000-8000-0000000{n:02d}{k:03d}}}
            newvalue = "%V{n}%"
            variablename = V{n}
            action.script
            begin
              name = Condition
              script >
              beginscript
                {k} >= 0
              endscript
              scriptlanguage = JavaScript
            end
            action.script
            begin
              name = BeforeAction
              script >
              beginscript
                var mine = 'b{n}s{k}';
                QLVariables.V{n} = QLVariables.V{n} + mine.length;
                WScript.SendLogMessage('branch {n} step {k} ' + mine);
              endscript
              scriptlanguage = JavaScript
            end
          end""" for k in range(6))
            return f"""
        action.group
        begin
          description = "Branch {n}"
          id = {{00000000-0000-4000-8000-0000000{n:02d}900}}{steps}
        end"""
        branches = "".join(branch(n) for n in range(8))
        variables = "".join(f"""  variable
  begin
    name = V{n}
    variabletype = btString
  end
""" for n in range(8))
        text = f"""project
begin
  name = ParallelScripts
  target
  begin
    name = Default
    rootaction
    begin
      action.group.parallel
      begin
        description = "Branches"
        id = {{00000000-0000-4000-8000-00000000FF01}}{branches}
      end
      action.variable.set
      begin
        description = "After"
        id = {{00000000-0000-4000-8000-00000000FF02}}
        newvalue = done
        variablename = V0
        action.script
        begin
          name = BeforeAction
          script >
          beginscript
            WScript.SendLogMessage('values ' + [{", ".join(f"QLVariables.V{n}" for n in range(8))}].join(' '));
          endscript
          scriptlanguage = JavaScript
        end
      end
    end
  end
{variables}end
"""
        path = os.path.join(self.tmp, "parallel.qlp8")
        with open(path, "w") as f:
            f.write(text)
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        for n in range(8):
            for k in range(6):
                self.assertIn(f"branch {n} step {k} b{n}s{k}", out)
        # Each of the six steps of a branch added 4 (the length of its own text) to its variable.
        self.assertIn("values " + " ".join(["444444"] * 8), out)

    def test_each_languages_event_scripts_keep_their_place_among_the_actions_messages(self):
        # No pause follows a script: what it sent and set must still come before what its action
        # does next, and an AfterAction script's messages before the next action starts.
        from python_e2e import project, set_action
        scripts = {
            "VBScript": ('WScript.SendLogMessage "{0}"', 'QLVariables.X = "from before"'),
            "JavaScript": ('WScript.SendLogMessage("{0}");', 'QLVariables.X = "from before";'),
            "Python": ('print("{0}")', 'QLVariables.SetVariable("X", "from before")'),
        }
        for language, (send, assign) in scripts.items():
            with self.subTest(language):
                path = os.path.join(self.tmp, "order.qlp8")
                with open(path, "w") as f:
                    f.write(project([
                        set_action("First", "Shown", "%X%", [
                            ("BeforeAction", send.format("before first") + "\n" + assign, language),
                            ("AfterAction", send.format("after first"), language)]),
                        set_action("Second", "Marker", "two", [
                            ("BeforeAction", send.format("before second"), language)]),
                    ], ("X", "Shown", "Marker")))
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_OK, out + err)
                expected = ["[First]  Running", "before first", "Variable Shown set to: from before", "after first",
                            "[Second]  Running", "before second", "Variable Marker set to: two"]
                lines = out.splitlines()
                at = [next((i for i, line in enumerate(lines) if text in line), -1) for text in expected]
                self.assertNotIn(-1, at, out)
                self.assertEqual(at, sorted(at), out)

    def test_ctrl_c_interrupts_a_script_that_never_ends(self):
        path = self.write_project('WScript.SendLogMessage("looping");\nwhile (true) {}')
        code, out, err = self.interrupt(path, ["looping"])
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertIn("Script execution interrupted.", out)


if __name__ == "__main__":
    e2e.main()
