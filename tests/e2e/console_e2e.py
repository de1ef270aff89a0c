#!/usr/bin/env python3
"""What qlrun's console says about a build, with the real mcs, javac and Ant: the lines an action
reads as errors or warnings of the program it runs are ERROR and WARNING lines (also with -q) while
the log archive keeps what the action sent; the closing line counts what was printed (a failed
action at least one error, ignored errors apart); a stop by the checks ends with one summary line
and no word of a default the build would use; the first Ctrl-C says what happens next; the texts
of ours name what ran; a %Name.Member% reference to nothing the project defines is a placed
warning; and --list-targets (-p) with the start target."""
import os
import re
import shutil
import sqlite3

import e2e
from e2e import action

CSHARP, JAVAC, ANT = "action.donet.csharp", "action.java.compile", "action.ant.execute"
DOSCMD, SETVAR = "action.doscmd.execute", "action.variable.set"
BAD_CS = "public class A { public void F() { int x = \"no\"; } public void G() { int unused; } }\n"
BAD_JAVA = "public class Hello { int x = \"no\"; }\n"
BUILD_XML = """<project name="p" default="compile">
  <target name="compile"><javac srcdir="src" destdir="out" includeantruntime="false"/></target>
</project>
"""
CLOSING = re.compile(r"(?m)^\d\d:\d\d:\d\d  (SUCCESS|ERROR  |WARNING)  Build (succeeded|failed|stopped) in [\d.]+ s,(.*)$")


def lines_of(out, severity):
    """The texts of the lines of one severity, without time, severity and action title."""
    found = []
    for line in out.splitlines():
        match = re.match(r"^\d\d:\d\d:\d\d  %s  (?:\[.*?\]  )?(.*)$" % re.escape(severity.ljust(7)), line)
        if match:
            found.append(match.group(1))
    return found


def counted_errors(out):
    """The ERROR lines that tell a cause: not the summaries of a failure (an action's "Failed", the
    target's and the build's)."""
    return [line for line in lines_of(out, "ERROR")
            if line != "Failed" and not line.startswith(("Target failed : ", "Build failed in "))]


def counted_warnings(out):
    """The WARNING lines that tell a cause: not an ignored failure's summary, a stop's notice or
    the closing line."""
    return [line for line in lines_of(out, "WARNING")
            if line not in ("Failed (ignored)", "Stop signalled.") and not line.startswith("Build stopped in ")
            and not line.startswith("Stopping after the running action")]


class ConsoleCase(e2e.PackageTest):
    PACKAGES_USED = ("javapack", "dotnetpack", "filepack")

    def setUp(self):
        super().setUp()
        self.env.pop("JAVA_HOME", None)
        self.use_packages(*self.PACKAGES_USED, more="[ant]\nAntLocation=%s\n" % shutil.which("ant"))
        self.env["ANT_HOME"] = "/usr/share/ant"
        self.env["JAVA_HOME"] = os.path.realpath("/usr/lib/jvm/default-java")

    def closing(self, out):
        match = CLOSING.search(out)
        self.assertTrue(match, out)
        return match.group(2), match.group(3).strip()

    def jdk(self):
        """The JDK name discovery writes into the machine INI at the first run."""
        self.run_project([action(SETVAR, VariableName="V", NewValue="x")], ["V"])
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), encoding="utf-8-sig") as f:
            return re.search(r"(?m)^Name0=(.*)$", f.read()).group(1)

    def failing_jikes(self):
        """A Java compile whose compiler (the fake tool as Jikes) fails with no line the action reads
        as an error: only the action's failure tells of it."""
        home = self.path("jikes jdk")
        e2e.fake_program(home, "jikes", ["stdout compiled by the stand-in", "exit 3"])
        self.use_packages(*self.PACKAGES_USED, more="[JDK]\nName0=Fake\nHome0=%s\nCompilerType0=Jikes\n"
                          "IsDefault0=1\n" % home)
        self.write("java/Hello.java", "public class Hello {}\n")
        return action(JAVAC, JDK="Fake", BaseDirectory=self.path("java"), SourceFiles="Hello.java")

    # The failing tools, each one action; the lines the action itself reads as the tool's errors.
    def csharp(self, **props):
        self.write("cs/A.cs", BAD_CS)
        return action(CSHARP, ProjectDir=self.path("cs"), Files="A.cs", OutputFile="A.dll", Target="@Lib",
                      NoLogo=True, **props)

    def javac(self, **props):
        self.write("java/Hello.java", BAD_JAVA)
        return action(JAVAC, JDK=self.jdk(), BaseDirectory=self.path("java"), SourceFiles="Hello.java",
                      DestDirectory=self.path("java"), Target="@jt18", **props)

    def ant(self, **props):
        self.write("ant/build.xml", BUILD_XML)
        self.write("ant/src/Hello.java", BAD_JAVA)
        os.makedirs(self.path("ant", "out"), exist_ok=True)
        return action(ANT, BuildFile=self.path("ant", "build.xml"), **props)


class ToolErrors(ConsoleCase):
    TOOLS = (
        # (the tool, its error lines that the action recognises)
        ("csharp", [r"A\.cs\(1,\d+\): error CS0029: "]),
        ("javac", [r"Hello\.java:1: error: incompatible types"]),
        ("ant", [r"\[javac\] .*Hello\.java:1: error: incompatible types", r"^BUILD FAILED$",
                 r"build\.xml:2: Compile failed"]),
    )

    def test_the_tools_own_error_lines_are_errors_on_the_console_and_output_in_the_archive(self):
        for tool, patterns in self.TOOLS:
            for quiet in ([], ["-q"]):
                with self.subTest(tool=tool, quiet=quiet):
                    path = self.write_project([getattr(self, tool)()])
                    log = self.path("b.qll8")
                    if os.path.exists(log):
                        os.remove(log)
                    code, out, err = self.run_qlrun(*quiet, "--log", log, path, log=True)
                    self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                    shown = lines_of(out, "ERROR")
                    for pattern in patterns:
                        self.assertTrue(any(re.search(pattern, line) for line in shown), (pattern, out))
                    # The action's "Failed" stands for nothing more: the cause was printed, and a
                    # failure is said to have failed once.
                    self.assertLessEqual(lines_of(out, "ERROR").count("Failed"), 1, out)
                    self.assertEqual(self.closing(out)[0], "failed")
                    errors = len(counted_errors(out))
                    self.assertRegex(self.closing(out)[1], r"^%d errors?, \d+ warnings?$" % errors)
                    # The archive keeps the tool's lines as the action sent them: its output.
                    with sqlite3.connect(log) as db:
                        tags = [tag for text, tag in db.execute('select Message, Tag from "b:QLMessages"')
                                if re.search(patterns[0], text)]
                    self.assertTrue(tags, out)
                    self.assertNotIn(3, tags)

    def test_a_compiler_error_without_a_place_is_an_error_line_with_q_too(self):
        self.write("cs/A.cs", "public class A {}\n")
        path = self.write_project([action(CSHARP, ProjectDir=self.path("cs"), Files="A.cs",
                                          OutputFile=self.path("missing", "folder", "A.dll"), Target="@Lib",
                                          NoLogo=True)])
        code, out, err = self.run_qlrun("-q", path)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertTrue(any(re.match(r"error CS\d+: ", line) for line in lines_of(out, "ERROR")), out)

    def test_a_warning_the_compiler_counts_is_a_warning_line(self):
        self.write("cs/A.cs", "public class A { public void G() { int unused; } }\n")
        code, out, err = self.run_project([action(CSHARP, ProjectDir=self.path("cs"), Files="A.cs",
                                                  OutputFile="A.dll", Target="@Lib", NoLogo=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertTrue(any("warning CS0168" in line for line in lines_of(out, "WARNING")), out)
        self.assertEqual(self.closing(out), ("succeeded", "0 errors, 1 warning"))


class Closing(ConsoleCase):
    CASES = (
        # (what, the actions, exit code, result, the counts)
        ("an ignored failure's errors are told apart", lambda t: [t.javac(IgnoreFailure=True),
         action(SETVAR, VariableName="V", NewValue="after")], e2e.RC_OK, "succeeded", "1 error ignored, 0 warnings"),
        ("a clean build", lambda t: [action(SETVAR, VariableName="V", NewValue="x")], e2e.RC_OK, "succeeded",
         "0 errors, 0 warnings"),
        # Last: its JDK stands in for the real one.
        ("a failure without an error line is one error", lambda t: [t.failing_jikes()], e2e.RC_RUNFAILED, "failed",
         None),
    )

    def test_the_closing_counts_are_the_lines_printed(self):
        for what, actions, code_wanted, result, counts in self.CASES:
            with self.subTest(what):
                code, out, err = self.run_project(actions(self), ["V"])
                self.assertEqual(code, code_wanted, out + err)
                got_result, got_counts = self.closing(out)
                self.assertEqual(got_result, result, out)
                # One rule: the figures are the cause lines printed above them.
                warnings = len(counted_warnings(out))
                self.assertTrue(got_counts.endswith(", %d warning%s" % (warnings, "" if warnings == 1 else "s")),
                                (got_counts, out))
                if counted_errors(out):
                    shown = re.findall(r"(\d+) errors?(?! ignored)|(\d+) errors? ignored", got_counts)
                    self.assertEqual(sum(int(a or b) for a, b in shown), len(counted_errors(out)), out)
                if counts:
                    self.assertEqual(got_counts, counts, out)
                else:
                    # Nothing but the action's "Failed" tells of the failure: it is the error.
                    self.assertEqual(counted_errors(out), [], out)
                    self.assertRegex(got_counts, r"^1 error, ")


class Validation(ConsoleCase):
    def test_a_stop_by_the_checks_ends_with_one_line_and_promises_no_default(self):
        cases = (
            # an enumeration value its property does not take
            ([action(SETVAR, VariableName="V", NewValue="x"),
              action(CSHARP, ProjectDir=self.tmp, Files="A.cs", OutputFile="A.dll", Target="@Library")], 1),
            # the action's own checks: no build file, and another
            ([action(ANT, BuildFile=""), action(ANT, BuildFile="")], 2),
        )
        for actions, problems in cases:
            with self.subTest(problems=problems):
                code, out, err = self.run_project(actions, ["V"])
                self.assertEqual(code, 11, out + err)
                self.assertEqual(err.splitlines()[-1], "Validation failed: %d problem%s; nothing ran" % (
                    problems, "" if problems == 1 else "s"), err)
                self.assertEqual(len(err.splitlines()) - 1, problems, err)
                self.assertNotIn("the default is used", out + err)
                self.assertNotIn("Build started", out)

    def test_with_allow_unknown_the_default_is_used_as_said(self):
        self.write("cs/A.cs", "public class A {}\n")
        code, out, err = self.run_project([action(CSHARP, ProjectDir=self.path("cs"), Files="A.cs",
                                                  OutputFile="A.dll", Target="@Library", NoLogo=True)])
        self.assertEqual(code, 11, out + err)
        code, out, err = self.run_qlrun("--allow-unknown", self.path("p.qlp8"))
        self.assertIn("the default is used", out)
        self.assertIn("Build started", out)


class Interrupt(ConsoleCase):
    def test_a_first_ctrl_c_says_once_what_happens_and_a_second_ends_the_action(self):
        path = self.write_project([action(DOSCMD, Description="Wait", Command="sleep 30"),
                                   action(SETVAR, Description="Never", VariableName="V", NewValue="x")], ["V"])
        notice = "Stopping after the running action; press Ctrl-C again to end it now"
        code, out, err = self.interrupt(path, ["[Wait]  Running", notice])
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertEqual(lines_of(out, "WARNING").count(notice), 1, out)
        self.assertNotIn("[Never]", out)
        self.assertEqual(self.closing(out)[0], "stopped")

    def test_a_stop_is_said_once_and_work_that_finished_stands(self):
        # The stop reaches the group and the action inside it; the action's work ends well.
        inner = action(DOSCMD, Description="Wait", Command="sleep 2; echo finished")
        path = self.write_project([action("action.group", Description="Group", children=[inner]),
                                   action(SETVAR, Description="Never", VariableName="V", NewValue="x")], ["V"])
        code, out, err = self.interrupt(path, ["[Wait]  Running"])
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertIn("finished", out)
        self.assertEqual(lines_of(out, "WARNING").count("Stop signalled."), 1, out)
        self.assertNotIn("Stop signalled.", lines_of(out, "ERROR"), out)
        self.assertNotIn("Failed", lines_of(out, "ERROR"), out)
        self.assertNotIn("[Never]", out)
        self.assertEqual(self.closing(out), ("stopped", "0 errors, 0 warnings"))


class Settings(ConsoleCase):
    def test_a_run_keeps_the_machine_ini_byte_for_byte_but_what_it_changes(self):
        ini = os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini")
        with open(ini, "rb") as f:
            written = f.read()
        before = b"; my comment\n" + written
        with open(ini, "wb") as f:
            f.write(before)
        hello = os.path.join(e2e.SOURCE, "examples", "hello.qlp8")
        code, out, err = self.run_qlrun(hello)
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(ini, "rb") as f:
            first = f.read()
        # The JDK discovery may add its section; every line there was stays, with no mark before it.
        self.assertTrue(first.startswith(before), first)
        code, out, err = self.run_qlrun(hello)
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(ini, "rb") as f:
            self.assertEqual(f.read(), first, "a second run changes nothing")


class FixedTexts(ConsoleCase):
    def test_our_texts_name_what_ran(self):
        self.write("ant/build.xml", '<project default="t"><target name="t"><echo message="hi"/></target></project>')
        code, out, err = self.run_project([action(ANT, BuildFile=self.path("ant", "build.xml"))])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("ant returned exit code 0", out)
        self.assertNotIn("Ant.bat returned", out)

        self.write("java/Hello.java", "public class Hello {}\n")
        jdk = self.jdk()
        code, out, err = self.run_project([action(JAVAC, JDK=jdk, BaseDirectory=self.path("java"),
                                                  SourceFiles="Hello.java", DestDirectory=self.path("java"),
                                                  Target="@jt18")])
        self.assertEqual(code, e2e.RC_OK, out + err)
        home = os.path.realpath("/usr/lib/jvm/default-java")
        self.assertIn("Using Compiler : Oracle Javac 1.8 (%s/bin/javac of %s)" % (home, jdk), out)


class References(ConsoleCase):
    def test_a_reference_to_nothing_the_project_defines_is_a_placed_warning(self):
        text = e2e.project_text([
            action("action.propertyset.define", PropertySetName="Version",
                   children=["        propertyset.win32.numbers", "        begin", "        end"]),
            action(SETVAR, VariableName="V", NewValue="%V.ToUpper% %Version.MajorVersion% %Project.V% 50%% %%a.b%%"),
            action(SETVAR, VariableName="V", NewValue="%Missing.MajorVersion%"),
        ], ["V"])
        path = self.write("p.qlp8", text)
        line = next(i for i, l in enumerate(text.splitlines(), 1) if "%Missing" in l)
        column = text.splitlines()[line - 1].index("%Missing") + 1
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        warnings = [l for l in lines_of(out, "WARNING") if l.startswith(path)]
        self.assertEqual(warnings, ["%s:%d:%d: %%Missing.MajorVersion%% : the project defines no variable, property "
                                    "set or file set Missing; the action fails there unless a script makes it first"
                                    % (path, line, column)], out)
        # Before the build: the warning comes ahead of its first line.
        self.assertLess(out.index("%Missing.MajorVersion% :"), out.index("Build started"))


class ListTargets(e2e.QlrunTest):
    def test_each_target_with_its_dependencies_and_description_the_start_marked(self):
        prepare = e2e.new_id()
        path = os.path.join(self.tmp, "p.qlp8")
        with open(path, "w") as f:
            f.write("\n".join([
                "project", "begin", "  name = P",
                "  target", "  begin", "    name = Default", "    rootaction", "    begin",
                '      description = "The whole release"', "    end",
                "    target.dependencies", "    begin", "      target.dependency", "      begin",
                "        targetid = %s" % prepare, "      end", "    end", "  end",
                "  target", "  begin", "    name = Prepare", "    targetid = %s" % prepare, "  end",
                "end", ""]))
        for option in ("--list-targets", "-p"):
            with self.subTest(option=option):
                code, out, err = self.run_qlrun(option, path)
                self.assertEqual((code, err), (e2e.RC_OK, ""), out)
                self.assertEqual(out, "Default (start target): The whole release\n  depends on: Prepare\nPrepare\n")

    def test_a_project_without_a_start_target_says_so(self):
        path = e2e.project("flow_nostart.qlp8")
        code, out, err = self.run_qlrun("-p", path)
        self.assertEqual(code, e2e.RC_OK, err)
        self.assertEqual(out.splitlines()[:2], ["Alpha", "Beta"])
        self.assertIn("The project has no start target", out.splitlines()[-1])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, 23, out + err)
        self.assertEqual(err, "qlrun: The project has no start target (a target named Default): name the targets to "
                              "run after the project file. The project's targets are: Alpha, Beta\n")

    def test_help_names_the_option(self):
        code, out, _ = self.run_qlrun("--help")
        self.assertIn("-p, --list-targets", out)

    def test_write_project_writes_every_target_and_leaves_the_project_as_it_is(self):
        source = e2e.example("release.qlp8")
        path = os.path.join(self.tmp, "release.qlp8")
        shutil.copy(source, path)
        with open(path, "rb") as f:
            before = f.read()
        copy = os.path.join(self.tmp, "copy.qlp8")
        code, out, err = self.run_qlrun("--write-project", copy, path)
        self.assertEqual((code, out, err), (e2e.RC_OK, "", ""))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(["copy.qlp8", "release.qlp8", "machine", "user", "home",
                                                              "config", "state", "temp"]))
        # The copy reads back as the same project, its Prepare target's actions among it.
        again = os.path.join(self.tmp, "again.qlp8")
        code, out, err = self.run_qlrun("--write-project", again, "-p", copy)
        self.assertEqual((code, err), (e2e.RC_OK, ""), out)
        self.assertIn("Prepare", out)
        with open(copy, "rb") as a, open(again, "rb") as b:
            self.assertEqual(a.read(), b.read())
        code, out, err = self.run_qlrun("--write-project", copy, path, "Default")
        self.assertEqual(code, e2e.RC_INVALIDARGS, out + err)
        code, out, err = self.run_qlrun("--write-project", os.path.join(self.tmp, "no", "such", "c.qlp8"), path)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Cannot write the project to", out + err)


if __name__ == "__main__":
    e2e.main()
