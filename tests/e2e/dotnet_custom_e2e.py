#!/usr/bin/env python3
"""Action types whose logic is a .NET class, run through qlrun on the hosted Mono runtime: a package
(.qlap) names an assembly the test compiles with mcs against the interop assembly, and its standard,
program, loop and decision types run, check and fail as the class says. The runtime's start costs
a few tenths of a second, so each case runs several actions in one project."""
import os
import shutil
import subprocess
import tempfile

import e2e

IDS = "{D4000000-0000-4000-8000-0000000000%02d}"
ASSEMBLY = None  # compiled once for the module


def compile_assembly():
    global ASSEMBLY
    folder = tempfile.mkdtemp(prefix="qlrun-dotnet-")
    ASSEMBLY = os.path.join(folder, "TestActions.dll")
    interop = os.path.join(e2e.BUILD, "packages", "QL80CustomActionInterfaces.dll")
    subprocess.run(["mcs", "-nologo", "-target:library", "-r:" + interop, "-out:" + ASSEMBLY,
                    os.path.join(e2e.SOURCE, "tests", "fixtures", "dotnet", "TestActions.cs")], check=True)
    return folder


def prop(name, kind, default=""):
    return ('      <property name="%s" type="%s">\n        <defaultvalue><![CDATA[%s]]></defaultvalue>\n'
            "      </property>\n" % (name, kind, default))


# (number, name, base, class, properties)
TYPES = [
    (1, "Greeter", "Standard Action", "Tests.Greeter", [prop("Name", "string", "world"), prop("Times", "integer", "2")]),
    (2, "Runner", "Execute Program Action", "Tests.Runner",
     [prop("Script", "string", "echo hi"), prop("Expected", "integer", "0"), prop("Live", "boolean", "False")]),
    (3, "Counter", "Iterator Action", "Tests.Counter",
     [prop("Variable", "string"), prop("FailIfNoIterations", "boolean", "False"), prop("Items", "string", "a,b")]),
    (4, "Gate", "Decision Action", "Tests.Gate", [prop("Open", "boolean", "False")]),
    (5, "Nothing", "Standard Action", "Tests.NoSuchClass", []),
    (6, "Lower Greeter", "Standard Action", "tests.greeter", [prop("Name", "string", "case"), prop("Times", "integer", "1")]),
]


def package(assembly):
    actions = "".join(
        '  <action name="%s" category="Managed" id="%s" serialize-as="managed.%s" progid="%s" assembly="%s" '
        'typeenabled="-1" searchkeywords="" descriptionformat="{Action Name}" type="DotNet" base="%s" version="1" '
        'author="" copyright="" autoincver="False" language="JavaScript" uilanguage="" quickhelpfilename="" '
        'helptopicid="0">\n    <properties>\n%s    </properties>\n    <events/>\n    <propertypages/>\n'
        "    <scripts/>\n  </action>\n" % (name, IDS % n, name.lower().replace(" ", ""), cls, assembly, base,
                                         "".join(props))
        for n, name, base, cls, props in TYPES)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<qlactionpackage name="Managed Tools" author="Build Team" '
            'copyright="" qlversion="80">\n  <propertypages/>\n%s</qlactionpackage>\n' % actions)


def block(n, lines=(), children=""):
    name = [t for t in TYPES if t[0] == n][0][1]
    body = "".join("        %s\n" % line for line in lines)
    return ("      managed.%s\n      begin\n        actiontypeid = %s\n%s%s      end\n"
            % (name.lower().replace(" ", ""), IDS % n, body, children))


def set_shown(description, value):
    return ('        action.variable.set\n        begin\n          description = "%s"\n          newvalue = "%s"\n'
            "          variablename = Shown\n        end\n" % (description, value))


class DotNetCustomActions(e2e.QlrunTest):
    @classmethod
    def setUpClass(cls):
        cls.folder = compile_assembly()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        super().setUp()
        qlap = os.path.join(self.tmp, "managed.qlap")
        with open(qlap, "w") as f:
            f.write(package(ASSEMBLY))
        self.machine_ini("[KnownPackages]\n%s=managed.qlap\n" % qlap)

    def machine_ini(self, text):
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write(text)

    def project(self, actions):
        path = os.path.join(self.tmp, "p.qlp8")
        with open(path, "w") as f:
            f.write("project\nbegin\n  name = Managed\n  target\n  begin\n    name = Default\n    rootaction\n"
                    "    begin\n%s    end\n  end\n" % "".join(actions))
            for variable in ("ITEM", "Shown", "Greeting"):
                f.write("  variable\n  begin\n    name = %s\n    variabletype = btString\n  end\n" % variable)
            f.write("end\n")
        return path

    def lines_of(self, out, title):
        return [line.split("]  ", 1)[1] for line in out.splitlines() if "[%s]" % title in line]

    def test_the_four_kinds_run_their_class(self):
        code, out, err = self.run_qlrun(self.project([
            block(1, ["as.name = Ada", "as.times = 3"]),
            set_shown("Show greeting", "%Greeting%"),
            block(6),
            block(2, ['as.script = "echo one; echo two >&2; exit 3"', "as.expected = 3"]),
            block(2, ['as.script = "echo live; exit 1"', "as.live = True", "ignorefailure = true"]),
            block(3, ["as.variable = ITEM", 'as.items = "x,y,z"'],
                  set_shown("Show item", "item %ITEM%") + block(1, ["as.name = %ITEM%"]).replace("\n      ", "\n        ")),
            block(4, [], set_shown("Shut", "ran")),
            block(4, ["as.open = True"], set_shown("Open", "ran")),
        ]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        # Properties read, a variable set, and one object for both runs of the same action type.
        self.assertIn("[Show greeting]  Variable Shown set to: Hello Ada x3 run 1", out)
        # One object for every run of an action: the loop's greeter counts its runs.
        self.assertIn("greeted Hello Z x2 run 3", out)
        self.assertIn("greeted Hello case x1 run 1", out)  # the class named in other letter case
        # Without live capture the output of both streams arrives in one call; the code is judged.
        runner = self.lines_of(out, "Runner")
        self.assertEqual(runner[1:3], ["out[one", "two]"], runner)
        self.assertIn("exit code 3 as expected", runner)
        self.assertIn("out[live]", runner)
        self.assertIn("exit code 1 unexpected", runner)
        self.assertIn("[Counter]  Iterator initialised with 3 items", out)
        shown = [line.split("set to: ")[1] for line in out.splitlines() if "Variable Shown set to: item" in line]
        self.assertEqual(shown, ["item X", "item Y", "item Z"])
        self.assertNotIn("[Shut]", out)
        self.assertIn("[Open]  Variable Shown set to: ran", out)


if __name__ == "__main__":
    e2e.main()
