#!/usr/bin/env python3
"""Python event scripts and conditions run by qlrun on the embedded interpreter: output and errors as
messages, variables and by-reference parameters, parallel branches, stops, and what fails."""
import os
import textwrap
import uuid

import e2e


def ident():
    return "{%s}" % str(uuid.uuid4()).upper()


def script_block(name, text, language, indent):
    body = textwrap.indent(textwrap.dedent(text).strip("\n"), " " * (indent + 4))
    pad = " " * indent
    return (f"{pad}action.script\n{pad}begin\n{pad}  name = {name}\n{pad}  script >\n{pad}  beginscript\n"
            f"{body}\n{pad}  endscript\n{pad}  scriptlanguage = {language}\n{pad}end\n")


def set_action(description, variable, value, scripts=(), indent=6):
    pad = " " * indent
    text = (f"{pad}action.variable.set\n{pad}begin\n{pad}  description = \"{description}\"\n{pad}  id = {ident()}\n"
            f"{pad}  newvalue = \"{value}\"\n{pad}  variablename = {variable}\n")
    for name, script, language in scripts:
        text += script_block(name, script, language, indent + 2)
    return text + f"{pad}end\n"


def project(actions, variables):
    text = (f"project\nbegin\n  name = Python\n  projectid = {ident()}\n  target\n  begin\n    name = Default\n"
            f"    targetid = {ident()}\n    rootaction\n    begin\n{''.join(actions)}    end\n  end\n")
    for name in variables:
        text += f"  variable\n  begin\n    name = {name}\n    variabletype = btString\n  end\n"
    return text + "end\n"


def before(text, language="Python"):
    return [("BeforeAction", text, language)]


class Python(e2e.QlrunTest):
    def write(self, actions, variables=("X", "Shown", "Marker")):
        path = os.path.join(self.tmp, "p.qlp8")
        with open(path, "w") as f:
            f.write(project(actions, variables))
        return path

    def set_user_option(self, section, key, value):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write(f"[{section}]\n{key}={value}\n")

    def test_a_script_prints_sets_variables_copies_parameters_back_and_a_condition_holds(self):
        condition = [("Condition", "1 == 1", "Python")]
        code, out, err = self.run_qlrun(self.write([
            set_action("Write", "Marker", "set", before('''
                print("hello from Python")
                QLVariables.SetVariable("X", "1")
                names = QLVariables.GetVariableList().split()
                print("list:", ",".join(n for n in sorted(names) if n in ("Marker", "Shown", "X")), len(names) == len(set(names)))
            ''')),
            set_action("Skipped by its script", "Shown", "should not show", before("SkipAction = True")),
            set_action("Read", "Shown", "x\\=%X%", condition),
        ]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertRegex(out, r"INFO +\[Write\]  hello from Python")
        self.assertIn("list: Marker,Shown,X True", out)
        self.assertNotIn("should not show", out)
        self.assertIn("Condition evaluated to True", out)
        self.assertIn("Variable Shown set to: x=1", out)

    def test_failures_fail_the_action_with_their_messages(self):
        cases = (
            ("stderr", "import sys\nprint('to stderr', file=sys.stderr)", ["ERROR", "to stderr"]),
            # One line, where the script's line stands in the project file.
            ("a syntax error", "x = 1\ny = (2 +", [e2e.At("y = (2 +", "(", "SyntaxError: '(' was never closed")]),
            ("an exception", "def f():\n    return {}['k']\nf()",
             [e2e.At("return {}['k']", None, "KeyError: 'k'"), "Traceback (most recent call last):"]),
            ("sys.exit", "import sys\nsys.exit(0)", ["The script called sys.exit(0); the run fails"]),
            ("os._exit", "import os\nos._exit(0)", ["os._exit() would end the whole build process"]),
            ("an unknown member", "QLVariables.NoSuchMember", ["AttributeError: object has no member 'NoSuchMember'"]),
        )
        for name, script, expected in cases:
            with self.subTest(name):
                path = self.write([set_action("Fails", "Marker", "set", before(script))])
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                e2e.assert_shown(self, out, path, expected)
                self.assertIn("Error in BeforeScript : Python, This Action did not execute.", out)
                self.assertNotIn("Variable Marker set to", out)

    def test_powershell_has_no_engine(self):
        code, out, err = self.run_qlrun(self.write([
            set_action("Fails", "Marker", "set", before("Write-Host 'hi'", "PowerShell"))]))
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("No script engine registered for language : PowerShell", out)

    def test_parallel_branches_each_have_their_own_namespace(self):
        branches = []
        for i in range(4):
            branches.append(set_action(f"Branch {i}", f"B{i}", f"%B{i}%", before(f'''
                mine = {i}
                total = 0
                for n in range(200000):
                    total += mine
                QLVariables.SetVariable("B{i}", str(total) + "/" + str(mine))
            '''), indent=8))
        group = (f"      action.group.parallel\n      begin\n        description = \"Group\"\n        id = {ident()}\n"
                 + "".join(branches) + "      end\n")
        code, out, err = self.run_qlrun(self.write([group], variables=[f"B{i}" for i in range(4)]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        for i in range(4):
            self.assertIn(f"Variable B{i} set to: {200000 * i}/{i}", out)

    def test_the_library_folder_is_searched_and_a_missing_one_is_an_error(self):
        lib = os.path.join(self.tmp, "pylib")
        os.makedirs(lib)
        with open(os.path.join(lib, "buildhelpers.py"), "w") as f:
            f.write("def greeting():\n    return 'from the library'\n")
        self.set_user_option("Scripting", "PythonLibraryDir", lib)
        path = self.write([set_action("Imports", "Marker", "set", before(
            "import buildhelpers\nprint(buildhelpers.greeting())"))])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("from the library", out)
        self.set_user_option("Scripting", "PythonLibraryDir", os.path.join(self.tmp, "missing"))
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("(option PythonLibraryDir) does not exist.", out)

    def test_the_memory_budget_is_a_setting(self):
        # 64 MB fit the default budget of 256 MB but not one of 48 MB, which the script meets as
        # MemoryError; a budget too small for the interpreter itself is refused.
        path = self.write([set_action("Allocates", "Marker", "set", before(
            "block = bytearray(64 * 1024 * 1024)\nprint('allocated', len(block) >> 20)"))])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("allocated 64", out)
        cases = (("48", ["MemoryError", "The script went past the memory budget of the Python interpreter (48 MB)"]),
                 ("8", ["The Python memory budget of 8 MB (option PythonMemoryLimit) is below the least of 32 MB."]))
        for limit, messages in cases:
            with self.subTest(limit=limit):
                self.set_user_option("Scripting", "PythonMemoryLimit", limit)
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertNotIn("allocated", out)
                for message in messages:
                    self.assertIn(message, out)

    def test_ctrl_c_stops_a_pure_python_loop(self):
        path = self.write([set_action("Loops", "Marker", "set", before('print("looping")\nwhile True:\n    pass'))])
        code, out, err = self.interrupt(path, ["looping"])
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertIn("Script execution interrupted.", out)

    def test_a_script_that_never_gives_up_the_interpreter_is_left_behind_and_the_build_stops(self):
        # sum over a range runs in C without letting go of the interpreter.
        path = self.write([set_action("Hangs", "Marker", "set", before(
            'print("summing")\nsum(range(10**15))'))])
        code, out, err = self.interrupt(path, ["summing"])
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertIn("The script did not stop within 2 seconds of the stop request", out)


if __name__ == "__main__":
    e2e.main()
