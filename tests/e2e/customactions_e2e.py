#!/usr/bin/env python3
"""Action types that packages define, run through qlrun: the standard, program, loop and decision
kinds driven by their definition scripts in JavaScript, VBScript and Python, their descriptions,
projects whose package or assembly is missing, and scripts that fail."""
import os
import re
import shutil

import e2e

SCRIPTED = "{A1000000-0000-4000-8000-0000000000%02d}"
FAULTY = "{B2000000-0000-4000-8000-0000000000%02d}"
OBJECTS = "{C3000000-0000-4000-8000-0000000000%02d}"
RC_VALIDATIONERROR = 11  # a block of an unknown type is refused before the run


def placeless(out):
    """The lines without the place of the action's block that its errors start with."""
    return re.sub(r"(\]  )\S+:\d+:\d+: ", r"\1", out)


def fixture(name):
    return os.path.join(e2e.SOURCE, "tests", "fixtures", "custompackages", name)


def block(type_name, type_id, lines=(), children=""):
    body = "".join("        %s\n" % line for line in lines)
    return ("      %s\n      begin\n        actiontypeid = %s\n%s%s      end\n" % (type_name, type_id, body, children))


def set_shown(description, value):
    return ('        action.variable.set\n        begin\n          description = "%s"\n          newvalue = "%s"\n'
            "          variablename = Shown\n        end\n" % (description, value))


class PackageTest(e2e.QlrunTest):
    def use_packages(self, *names, libraries=()):
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n" + "".join("%s=%s\n" % (lib, os.path.basename(lib)) for lib in libraries) +
                    "".join("%s=%s\n" % (fixture(n), n) for n in names))

    def project(self, actions, name="p.qlp8"):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write("project\nbegin\n  name = Custom\n  target\n  begin\n    name = Default\n    rootaction\n"
                    "    begin\n%s    end\n  end\n" % "".join(actions))
            for variable in ("ITEM", "Shown"):
                f.write("  variable\n  begin\n    name = %s\n    variabletype = btString\n  end\n" % variable)
            f.write("end\n")
        return path

    def run_ok(self, *args):
        code, out, err = self.run_qlrun(*args)
        self.assertEqual(code, e2e.RC_OK, out + err)
        return out

    def saved_copy(self, actions):
        target = os.path.join(self.tmp, "saved.qlp8")
        save = ("      action.saveproject\n      begin\n        saveas = true\n        targetpath = %s\n      end\n"
                % target)
        return self.project(actions + [save]), target

    def read_saved(self, target):
        with open(target, "rb") as f:
            data = f.read()
        return data.decode("utf-16" if data[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8")


class CustomActions(PackageTest):
    def setUp(self):
        super().setUp()
        self.use_packages("scripted.qlap", "faulty.qlap")

    def test_standard_actions_read_their_store_in_every_language(self):
        out = self.run_ok(self.project([
            block("scripted.showlabel.js", SCRIPTED % 1, ["as.label = release"]),
            block("scripted.showlabel.vbs", SCRIPTED % 2, ["as.count = 12"]),
            block("scripted.showlabel.py", SCRIPTED % 3, ["as.label = snake", "as.count = 7"]),
        ]))
        self.assertIn("[Show Label JS nowhere]  Label=release Count=3", out)
        self.assertIn("[Show Label VBS]  Label=nightly Count=12", out)
        self.assertIn("[Show Label Py]  Label=snake Count=7", out)

    def test_descriptions_follow_the_format_of_the_definition(self):
        # "{Action Name} {?Path:to {Path}:nowhere?}"
        for path_line, title in ((None, "Show Label JS nowhere"),
                                 ('as.path = ""', "Show Label JS nowhere"),
                                 ("as.path = /opt/out", "Show Label JS to /opt/out")):
            with self.subTest(path=path_line):
                out = self.run_ok(self.project([block("scripted.showlabel.js", SCRIPTED % 1,
                                                      [path_line] if path_line else [])]))
                self.assertIn("[%s]  Label=nightly" % title, out)

    def test_a_program_type_shows_its_output_line_by_line(self):
        out = self.run_ok(self.project([block("scripted.echotool", SCRIPTED % 4, ['as.words = "big world"'])]))
        lines = [line.split("]  ", 1)[1] for line in out.splitlines() if "[Echo Tool]" in line]
        self.assertEqual(lines[lines.index("out: hello big world") + 1], "exit 0", out)

    def test_a_program_type_without_live_output_gets_it_whole_and_its_failure_path(self):
        out = self.run_ok(self.project([block("scripted.shellbatch", SCRIPTED % 8, ["ignorefailure = true"])]))
        lines = [line.split("]  ", 1)[1] for line in out.splitlines() if "[Shell Batch]" in line]
        # One call with every line, the variable of the environment block set; exit 3 takes OnFailure.
        self.assertEqual(lines[1:], ["batch: [one|from the block|]", "failed with 3", "Failed (ignored)"], out)

    def test_a_stop_ends_the_program_a_program_type_runs(self):
        path = self.project([block("scripted.shellwait", SCRIPTED % 9)])
        # The first interrupt stops the build after the action, the second terminates the action.
        code, out, _ = self.interrupt(path, ["shell: waiting", "Stop signalled."])
        self.assertEqual(code, e2e.RC_RUNABORTED, out)
        self.assertIn("[Shell Wait]  Failed", out)
        self.assertNotIn("shell: still here", out)

    def test_an_iterator_runs_its_child_once_per_item(self):
        out = self.run_ok(self.project([
            block("scripted.itemloop", SCRIPTED % 5, ["as.variable = ITEM"], set_shown("Show item", "item is %ITEM%"))]))
        self.assertIn("[Item Loop]  Iterator initialised with 3 items", out)
        shown = [line.split("set to: ")[1] for line in out.splitlines() if "Variable Shown set to" in line]
        self.assertEqual(shown, ["item is a", "item is b", "item is c"])

    def test_a_decision_that_answers_false_skips_its_children(self):
        out = self.run_ok(self.project([
            block("scripted.neverdecide", SCRIPTED % 6, [], set_shown("Not run", "ran")),
            block("scripted.neverdecide", SCRIPTED % 6, ["as.answer = True"], set_shown("Run", "ran")),
        ]))
        self.assertNotIn("[Not run]", out)
        self.assertIn("[Run]  Variable Shown set to: ran", out)

    def test_enabling_a_dropped_package_registers_its_types(self):
        self.use_packages()
        folder = os.path.join(self.env["QL_MACHINE_DIR"], "ActionPackages")
        os.makedirs(folder)
        shutil.copy(fixture("scripted.qlap"), folder)
        path = self.project([block("scripted.showlabel.js", SCRIPTED % 1)])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)  # listed disabled: its types are unknown
        os.remove(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"))
        self.assertIn("[Show Label JS nowhere]  Label=nightly Count=3", self.run_ok(path))

    def test_a_project_whose_package_is_missing_keeps_its_values(self):
        self.use_packages("faulty.qlap")
        path, target = self.saved_copy([block("scripted.showlabel.js", SCRIPTED % 1, ['as.label = "kept value"'])])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, RC_VALIDATIONERROR)
        self.assertIn('Unknown object type "scripted.showlabel.js"', out + err)
        self.run_ok("--allow-unknown", path)
        saved = self.read_saved(target)
        self.assertIn("scripted.showlabel.js", saved)
        self.assertIn('as.label = "kept value"', saved)

    def test_a_dotnet_type_without_its_assembly_reports_it_and_keeps_its_values(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # its run-time report, not the check before the build
        path, target = self.saved_copy([block("scripted.managedthing", SCRIPTED % 7,
                                              ["ignorefailure = true", 'as.label = "kept value"'])])
        out = self.run_ok(path)
        # The error starts with the place of the block, as those of every action do.
        self.assertIn("[Managed Thing]  %s:9:7: Error executing Action : " % path, out)
        out = placeless(out)
        # The definition names no assembly (tests/e2e/dotnet_custom_e2e.py runs real ones).
        self.assertIn("[Managed Thing]  Error executing Action : File or assembly name , or one of its dependencies, "
                      "was not found.", out)
        saved = self.read_saved(target)
        self.assertIn("actiontypeid = " + SCRIPTED % 7, saved)
        self.assertIn('as.label = "kept value"', saved)

    def test_failing_scripts_report_and_the_build_goes_on_when_failures_are_ignored(self):
        cases = [
            (1, "Throw JS", ["Error Executing script : OnExecute", "Error: boom from JavaScript", "Line: 2"]),
            (2, "Throw VBS", ["Error Executing script : OnExecute", "boom from VBScript", "Line: 2"]),
            (3, "Throw Py", ["ValueError: boom from Python"]),
            (5, "Broken JS", ["SyntaxError: expected expression, got ';'"]),
            (6, "Empty Loop", ["Iterator initialised with 0 items",
                               "Failing because there are no iterations to perform."]),
            (7, "Refusing Loop", ["The iterator could not be initialised."]),
        ]
        out = self.run_ok(self.project([block("faulty.x", FAULTY % n, ["ignorefailure = true"]).replace(
            "faulty.x", "faulty." + name.lower().replace(" ", "")) for n, name, _ in cases] +
            [block("faulty.typed", FAULTY % 8, ["as.count = many"])]))
        for _, name, texts in cases:
            with self.subTest(name):
                lines = [line for line in out.splitlines() if "[%s]" % name in line]
                for text in texts:
                    self.assertTrue(any(text in line for line in lines), "\n".join(lines))
                self.assertIn("Failed (ignored)", lines[-1])
        # A value that does not fit its property leaves the default.
        self.assertIn("[Typed]  Count=3", out)

    def test_console_limits_and_load_time_errors_reach_the_log(self):
        out = placeless(self.run_ok(self.project([block("faulty.savefromscript", FAULTY % 9, ["ignorefailure = true"]),
                                                  block("faulty.badloaded", FAULTY % 10)])))
        self.assertIn("[Save From Script]  JavaScript runtime error\n", out)  # each line of a message a line
        self.assertIn("[Save From Script]  Error: This function is not available when "
                      "running from the command line.", out)
        # The loaded hook ran while the project was read, before any log: its error shows at the run.
        self.assertIn("[Bad Loaded]  JavaScript runtime error\n", out)
        self.assertIn("[Bad Loaded]  Error: loaded went wrong", out)

    def test_a_failing_script_stops_the_build_by_default(self):
        code, out, _ = self.run_qlrun(self.project([block("faulty.throwjs", FAULTY % 1),
                                                     block("scripted.showlabel.js", SCRIPTED % 1)]))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertNotIn("Label=", out)

    def test_a_script_that_never_returns_ends_with_the_stop(self):
        path = self.project([block("faulty.hangjs", FAULTY % 4)])
        code, out, _ = self.interrupt(path, ["[Hang JS]  Running"])
        out = placeless(out)
        self.assertIn("[Hang JS]  Script execution interrupted.", out)
        self.assertIn("[Hang JS]  Failed", out)
        self.assertNotEqual(code, e2e.RC_OK)


class LockedPackage(PackageTest):
    """A package exported encrypted with a password (scripted.qlap, password "s3cret"): loaded for use,
    its types register without the password, which guards only opening it for editing."""

    def setUp(self):
        super().setUp()
        self.use_packages("locked.qlapx")

    def test_its_types_register_and_run(self):
        code, out, err = self.run_qlrun(self.project([block("scripted.showlabel.js", SCRIPTED % 1,
                                                            ["as.label = sealed"])]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertNotIn("Incorrect password", out + err)
        self.assertIn("[Show Label JS nowhere]  Label=sealed Count=3", out)


class ObjectActions(PackageTest):
    """Types whose behaviour is an object that a package's factory makes under the definition's class name."""

    def setUp(self):
        super().setUp()
        self.use_packages("objects.qlap", libraries=[os.path.join(e2e.BUILD, "testpackages", "qltestobjects.so")])

    def test_objects_drive_the_four_kinds(self):
        code, out, err = self.run_qlrun(self.project([
            block("objects.objectstandard", OBJECTS % 1, ["as.label = shiny"]),
            block("objects.objectstandard", OBJECTS % 1, ["description = Refused", "as.label = no",
                                                          "ignorefailure = true"]),
            block("objects.objectprogram", OBJECTS % 2, ["as.label = echoed"]),
            block("objects.objectloop", OBJECTS % 3, ["as.variable = ITEM"], set_shown("Child", "got %ITEM%")),
            block("objects.objectdecision", OBJECTS % 4, ["as.label = no"], set_shown("Skipped", "ran")),
            block("objects.objectdecision", OBJECTS % 4, ["as.label = yes"], set_shown("Taken", "ran")),
        ]))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("[Refused]  Failed (ignored)", out)
        self.assertNotIn("[Object Standard]  Failed", out)
        self.assertNotIn("[Object Program]  Failed", out)
        self.assertIn("[Object Loop]  Iterator initialised with 3 items", out)
        shown = [line.split("set to: ")[1] for line in out.splitlines() if "Variable Shown set to" in line]
        self.assertEqual(shown, ["got x", "got y", "got z", "ran"])
        self.assertNotIn("[Skipped]", out)

    def test_an_object_of_the_wrong_kind_or_class_fails_the_action(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # its run-time failure, not the check before the build
        out = placeless(self.run_ok(self.project([
            block("objects.objectmismatch", OBJECTS % 5, ["ignorefailure = true"]),
            block("objects.objectunknown", OBJECTS % 6, ["ignorefailure = true"]),
        ])))
        self.assertIn("[Object Mismatch]  Action does not implement IQLCustomAction interface!", out)
        self.assertIn("[Object Unknown]  Error executing action : ActiveX component can't create object: "
                      "'QLTest.NoSuchClass'", out)


if __name__ == "__main__":
    e2e.main()
