#!/usr/bin/env python3
"""Action types whose logic is a .NET class, run through qlrun on the hosted Mono runtime: a package
(.qlap) names an assembly the test compiles with mcs against the interop assembly, and its standard,
program, loop and decision types run, check and fail as the class says. The runtime's start costs
a few tenths of a second, so each case runs several actions in one project."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import e2e

RC_VALIDATIONERROR = 11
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
    (7, "Fussy", "Standard Action", "Tests.Fussy", []),
    (8, "Misbehaving", "Standard Action", "Tests.Misbehaving", [prop("How", "string", "spin")]),
    (9, "Stoppable", "Standard Action", "Tests.Stoppable", [prop("How", "string", "loop")]),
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
    return ("      managed.%s\n      begin\n        actiontypeid = %s\n        id = %s\n%s%s      end\n"
            % (name.lower().replace(" ", ""), IDS % n, e2e.new_id(), body, children))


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
        """The lines of the action's title, without the place in the project that errors carry."""
        return [re.sub(r"^\S+:\d+:\d+: ", "", line.split("]  ", 1)[1]) for line in out.splitlines()
                if "[%s]" % title in line]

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
        self.assertEqual(sorted(runner[1:3]), sorted(["out[one", "two]"]) if runner[1] == "out[one" else
                         sorted(["out[two", "one]"]), runner)
        self.assertIn("exit code 3 as expected", runner)
        self.assertIn("out[live]", runner)
        self.assertIn("exit code 1 unexpected", runner)
        self.assertIn("[Counter]  Iterator initialised with 3 items", out)
        shown = [line.split("set to: ")[1] for line in out.splitlines() if "Variable Shown set to: item" in line]
        self.assertEqual(shown, ["item X", "item Y", "item Z"])
        self.assertNotIn("[Shut]", out)
        self.assertIn("[Open]  Variable Shown set to: ran", out)

    def test_the_check_before_the_build_shows_what_the_class_reports(self):
        path = self.project([block(1, ['as.name = ""']), block(5)])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        # The class's own error and the missing class, each at its action's place in the project.
        self.assertRegex(out + err, r"%s:9:7: \[Greeter\] Name: A name is required" % re.escape(path))
        self.assertRegex(out + err, r"%s:\d+:7: \[Nothing\] Error: Unable to create an instance of "
                                    r"Tests.NoSuchClass" % re.escape(path))
        # The option page's framework: one the list lacks stops before the runtime starts.
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[CLRHOST]\nHostedFrameworkVersion=v2.0\n")
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        self.assertRegex(out + err, r"\[Greeter\] Error executing Action: \.NET Framework v2\.0 not found\.")

    def test_failures_threads_scripts_and_the_unload_at_build_end(self):
        mark = os.path.join(self.tmp, "unloaded")
        self.env["QL_TEST_UNLOAD_MARK"] = mark
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # the run-time reports, not the check before the build
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[CLRHOST]\nUnloadOnBuildEnd=1\n")
        shout = ('        action.script\n        begin\n          name = AfterAction\n          script = '
                 '"WScript.SendLogMessage(Action.InvokeAssemblyMethod(\'Shout\', \'hey\'));"\n'
                 "          scriptlanguage = JavaScript\n        end\n")
        branches = "".join(block(1, ["as.name = branch%d" % n]).replace("\n      ", "\n        ") for n in range(4))
        code, out, err = self.run_qlrun(self.project([
            block(1, ["as.name = throw", "ignorefailure = true"]),
            block(5, ["ignorefailure = true"]),
            block(7),
            block(1, ["as.name = scripted"]).replace("      end\n", shout + "      end\n"),
            "      action.group.parallel\n      begin\n        description = Branches\n%s      end\n" % branches,
        ]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        # A managed exception: its text with the inner one, its source and its stack trace.
        thrown = self.lines_of(out, "Greeter")
        self.assertIn("Error executing Action : System.InvalidOperationException: boom from .NET ---> "
                      "System.ArgumentException: inner cause", thrown)
        self.assertIn("Source     : TestActions", thrown)
        self.assertTrue(any(line.startswith("StackTrace :") and "Tests.Greeter.Execute" in line for line in thrown),
                        thrown)
        # A class that does not exist fails the run without an exception.
        self.assertEqual(self.lines_of(out, "Nothing"), ["Running", "Failed (ignored)"])
        # The class's failure while the project loaded shows when the action runs.
        fussy = self.lines_of(out, "Fussy")
        self.assertEqual(fussy[1], "Error occured in OnLoaded action event: Error calling OnLoaded of action : "
                                   "System.FormatException: not loadable", fussy)
        # One error for it: its source and trace follow as information.
        self.assertEqual(len([line for line in out.splitlines() if " ERROR " in line and "[Fussy]" in line]), 1, out)
        self.assertIn("Source : TestActions", fussy)
        # A script calls a method of the object.
        self.assertIn("[Greeter]  HEY!", out)
        # Four branches on their own threads, each its object.
        for n in range(4):
            self.assertIn("[Greeter]  greeted Hello branch%d x2 run 1" % n, out)
        # At the build's end the domain went, and each object was told before.
        with open(mark) as f:
            self.assertEqual(sorted(f.read().splitlines()), ["cleanup 0"] + ["cleanup 1"] * 5)

    def test_a_backed_action_of_a_package_declares_its_store_from_the_class_and_mails(self):
        self.env["QL_TEST_BACKED_ASSEMBLY"] = ASSEMBLY
        self.machine_ini("[KnownPackages]\n%s=Backed test package\n"
                         % os.path.join(e2e.BUILD, "testpackages", "qltestbacked.so"))

        def backed(lines):
            return ("      action.test.backed\n      begin\n        id = %s\n%s      end\n"
                    % (e2e.new_id(), "".join("        %s\n" % line for line in lines)))

        path = self.project([backed(["as.target = mars"]), backed([]), backed(["as.count = 0"])])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        self.assertRegex(out + err, r"%s:\d+:\d+: \[Backed Test to moon\] Count: Count must be positive" % re.escape(path))
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")
        code, out, err = self.run_qlrun(self.project([backed(["as.target = mars"]), backed([])]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        # Two properties from the attributes, with their defaults; a class that succeeds says so.
        self.assertEqual(self.lines_of(out, "Backed Test to mars")[1:4],
                         ["backed Target=mars Count=2 of 2", "Success", "mail so far: []"], out)
        # The first action's mail reached the second through the class.
        self.assertIn("[Backed Test to moon]  mail so far: [hello from mars]", out)

    def stop(self, path, signals, started):
        """Runs qlrun on path; once each text of started was printed, sends the signals 0.2 s apart."""
        proc = subprocess.Popen([e2e.QLRUN, "--no-log", path], env=self.env, cwd=self.tmp, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        lines = []
        try:
            for line in proc.stdout:
                lines.append(line)
                if all(any(text in seen for seen in lines) for text in started):
                    break
            for sig in signals:
                proc.send_signal(sig)
                time.sleep(0.2)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        return proc.returncode, "".join(lines) + out, err

    def test_a_stop_ends_running_dotnet_code(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")
        spinner = self.project([block(8), set_shown("After", "ran")])
        left = r"\[Misbehaving\]  \S+: The \.NET action Misbehaving \(class Tests\.Misbehaving\) did not return "
        # A loop that reads nothing is given up after the grace, or at once on a second interrupt.
        for signals in ([signal.SIGINT], [signal.SIGTERM], [signal.SIGINT, signal.SIGINT], [signal.SIGHUP]):
            with self.subTest(signals=signals):
                code, out, err = self.stop(spinner, signals, ["started spin"])
                self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
                waited = "before the terminate request" if len(signals) > 1 or signals == [signal.SIGHUP] else \
                    "within 2 seconds of the stop request"
                self.assertRegex(out, left + waited + ": its thread was aborted and its result is dropped")
                self.assertNotIn("[After]", out)
        # Loops that read the flag their Terminate sets end within the grace, in parallel branches too.
        branches = "".join(block(9).replace("\n      ", "\n        ") for _ in range(2))
        code, out, err = self.stop(self.project([
            "      action.group.parallel\n      begin\n        description = Branches\n%s      end\n" % branches]),
            [signal.SIGINT], ["started loop"] * 2)
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertEqual(out.count("[Stoppable]  stopped by Terminate"), 2, out)
        self.assertNotRegex(out, left)

    def test_exit_stack_overflow_memory_and_success(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[CLRHOST]\nMemoryLimit=64\n")
        code, out, err = self.run_qlrun(self.project([
            block(8, ["as.how = exit", "ignorefailure = true"]),
            block(8, ["as.how = deep", "ignorefailure = true"]),
            block(8, ["as.how = hog", "ignorefailure = true"]),
            block(3, ["as.variable = ITEM", "as.items = throw", "ignorefailure = true"]),
            block(1, ["as.name = Ada"]),
        ]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        errors = [line.split("]  ", 1)[1] for line in out.splitlines() if " ERROR " in line and "[Misbehaving]" in line]
        # Each failure is one error line; the trace follows as information.
        exits = [e for e in errors if "a .NET action cannot end the build process" in e]
        overflows = [e for e in errors if "StackOverflowException" in e]
        hogs = [e for e in errors if "OutOfMemoryException" in e]
        self.assertEqual((len(exits), len(overflows), len(hogs)), (1, 1, 1), errors)
        self.assertEqual(len(errors), 3, errors)
        self.assertTrue(any(line.startswith("StackTrace :") for line in self.lines_of(out, "Misbehaving")))
        # A loop's value that fails: the loop's own error and the exception's head, without its trace.
        counter = [line.split("]  ", 1)[1] for line in out.splitlines() if " ERROR " in line and "[Counter]" in line]
        self.assertEqual(len(counter), 2, out)
        self.assertTrue(counter[1].endswith("Error calling OnGetCurrentValue: System.InvalidOperationException: "
                                            "no value for throw"), counter)
        # A class that succeeds says so, as every action does.
        self.assertEqual(self.lines_of(out, "Greeter")[-2:], ["greeted Hello Ada x2 run 1", "Success"], out)
        # The budget is the option page's; one too small to start the runtime says so.
        self.machine_ini("[KnownPackages]\n%s=managed.qlap\n[CLRHOST]\nMemoryLimit=16\n"
                         % os.path.join(self.tmp, "managed.qlap"))
        code, out, err = self.run_qlrun(self.project([block(1, ["as.name = Ada"])]))
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("The .NET memory budget of 16 MB (option MemoryLimit of CLRHOST) is below the least of 32 MB.",
                      out)


if __name__ == "__main__":
    e2e.main()
