#!/usr/bin/env python3
"""What a new user meets with only the README, qlrun --help and docs/: the examples of the format page,
the packages that load without an INI (from the build tree and installed), misspelt values and the
project's own checks stopping the build, UTF-8 project texts, and how a program's output prints.

Usage: newuser_e2e.py QLRUN SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import sqlite3
import subprocess
import textwrap

import e2e

RC_VALIDATIONERROR = 11


def page(name):
    with open(os.path.join(e2e.SOURCE, "docs", name), encoding="utf-8") as f:
        return f.read()


def code_blocks(markdown):
    """The indented blocks of a page, each dedented."""
    blocks, current = [], []
    for line in markdown.splitlines() + [""]:
        if line.startswith("    ") or (current and not line.strip()):
            current.append(line)
        else:
            if current:
                blocks.append(textwrap.dedent("\n".join(current)).strip("\n"))
            current = []
    return blocks


def project(actions, variables=("X",)):
    """A project of one target holding the given action blocks (indented at six blanks)."""
    body = textwrap.indent(textwrap.dedent(actions).strip("\n"), " " * 6)
    text = "project\nbegin\n  name = P\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n"
    text += body + "\n    end\n  end\n"
    for name in variables:
        text += "  variable\n  begin\n    name = %s\n    variabletype = btString\n  end\n" % name
    return text + "end\n"


class NewUser(e2e.QlrunTest):
    def write(self, text, name="p.qlp8", mode="w"):
        path = os.path.join(self.tmp, name)
        with open(path, mode) as f:
            f.write(text)
        return path

    def machine_ini(self, text):
        self.write(text, os.path.join("machine", "Quillon8.ini"))


class Examples(NewUser):
    # What each example of docs/project-format.md shows when it runs.
    EXPECTED = {
        "hello.qlp8": ["Variable Greeting set to: Hello, world!"],
        "release.qlp8": ["Target started : Prepare", "kept widget-1.4.2.tar.gz"],
        "values.qlp8": ['Variable Quoted set to: She said "yes" = 100% sure', "Variable Bare set to: 1+1=2",
                        "]  hello from /bin/sh"],
        "files.qlp8": ["Copying files:"],
        "scripts.qlp8": ["JavaScript counted 42", "Variable Greeting set to: Hello from VBScript, 42 times",
                         "Variable Answer set to: Python said yes"],
        "filesets.qlp8": ["version 1.4.1: "],
    }

    def test_every_example_of_the_format_page_runs(self):
        text = page("project-format.md")
        named = sorted(set(re.findall(r"examples/(\w+\.qlp8)", text)))
        self.assertEqual(named, sorted(self.EXPECTED), "each example the page names has its expectations here")
        for name in named:
            with self.subTest(example=name):
                code, out, err = self.run_qlrun(e2e.example(name))
                self.assertEqual((code, err), (e2e.RC_OK, ""), out)
                for line in self.EXPECTED[name]:
                    self.assertIn(line, out)
                self.assertNotIn("WARNING", out)
        # The file actions wrote below the folder qlrun started in.
        with open(os.path.join(self.tmp, "out", "note.txt"), encoding="utf-8-sig") as f:
            self.assertIn("Built from files.qlp8", f.read())
        self.assertIn("hello.qlp8", os.listdir(os.path.join(self.tmp, "out", "docs")))

    def test_each_block_of_the_format_page_stands_in_an_example(self):
        sources = {}
        for name in os.listdir(os.path.join(e2e.SOURCE, "examples")):
            if name.endswith(".qlp8"):
                with open(e2e.example(name)) as f:
                    sources[name] = [line.strip() for line in f.read().splitlines()]
        for block in code_blocks(page("project-format.md")):
            if block.startswith("["):
                continue  # an INI section, not a project text
            lines = [line.strip() for line in block.splitlines()]
            found = any(lines == text[i:i + len(lines)] for text in sources.values() for i in range(len(text)))
            self.assertTrue(found, "not in any example:\n" + block)


class LogArchive(NewUser):
    def test_the_queries_of_the_archive_page_read_the_last_build(self):
        hello = shutil.copy(e2e.example("hello.qlp8"), self.tmp)
        for run in ("--var", "WHO=first"), ("--var", "WHO=second"):
            code, out, err = self.run_qlrun(hello, *run, log=True)
            self.assertEqual(code, e2e.RC_OK, out + err)
        queries = [" ".join(q.split()) for q in re.findall(r"sqlite3 examples/hello\.qll8 '([^']+)'",
                                                           page("log-archive.md"))]
        self.assertEqual(len(queries), 2)
        db = sqlite3.connect(os.path.join(self.tmp, "hello.qll8"))
        last = db.execute(queries[0]).fetchall()
        self.assertEqual(len(last), 1)
        self.assertEqual(last[0][2], 1)
        rows = db.execute(queries[1]).fetchall()
        self.assertIn(("Say hello", 5, "Variable Greeting set to: Hello, second!"), rows)
        self.assertFalse([r for r in rows if "first" in r[2]], rows)


class Packages(NewUser):
    def test_the_shipped_packages_load_without_an_ini_and_the_ini_still_rules(self):
        code, out, err = self.run_qlrun(e2e.example("files.qlp8"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "out", "note.txt")))
        # The user's disabled list still turns one off.
        self.write("[DisabledPackages]\nfilepack.so=\n", os.path.join("user", "Quillon8.ini"))
        code, out, err = self.run_qlrun(e2e.example("files.qlp8"))
        self.assertEqual(code, RC_VALIDATIONERROR, out + err)
        self.assertIn('Unknown action type "action.directory.create": it comes with the package filepack.so, which is '
                      'not loaded. Take it out of the section "DisabledPackages" of the user INI', err)
        # A package the machine INI lists loads besides them.
        good = os.path.join(e2e.BUILD, "testpackages", "qltestpackage_ok.so")
        if os.path.exists(good):
            os.remove(os.path.join(self.tmp, "user", "Quillon8.ini"))
            self.machine_ini("[KnownPackages]\n%s=Good\n" % good)
            path = self.write(project("""
                action.variable.set
                begin
                  newvalue = "[%QLTESTPACKAGE_ok%]"
                  variablename = X
                end
                action.directory.create
                begin
                  fileordirectory = made
                end
            """))
            code, out, err = self.run_qlrun(path)
            self.assertEqual(code, e2e.RC_OK, out + err)
            self.assertTrue(os.path.isdir(os.path.join(self.tmp, "made")))

    def test_an_installed_tree_runs_a_file_action(self):
        prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cmake", "--install", e2e.BUILD, "--prefix", prefix], check=True, capture_output=True)
        self.env.pop("LD_LIBRARY_PATH", None)
        code, out, err = self.run_qlrun(e2e.example("files.qlp8"), "--var", "OUT=installed",
                                        program=os.path.join(prefix, "bin", "qlrun"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("hello.qlp8", os.listdir(os.path.join(self.tmp, "installed", "docs")))


class Checks(NewUser):
    def test_misspelt_values_stop_the_build_naming_what_the_property_takes(self):
        operators = ("coEqual, coNotEqual, coLessThan, coLessThanOrEqual, coGreaterThan, coGreaterThanOrEqual, "
                     "coRegExpMatch, coNotRegExpMatch, coIsSubstring, coNotSubstring, coIsCSVMember, coNotCSVMember, "
                     "coStartsWith, coNotStartsWith, coEndsWith, coNotEndsWith")
        cases = [
            ("enumeration", "action.ifthen", "operator = coNotEquals",
             'Unknown value "coNotEquals" of "operator" in "action.ifthen": it takes %s' % operators),
            ("Boolean", "action.variable.set", "enabled = Ture",
             'Unknown value "Ture" of "enabled" in "action.variable.set": it takes True, False'),
            ("package enumeration", "action.text.findreplace", "replacementmode = trBogus",
             'Unknown value "trBogus" of "replacementmode" in "action.text.findreplace": it takes trNone, '
             "trOriginalFile, trDestinationFile, trDestinationVariable"),
        ]
        for case, kind, line, message in cases:
            with self.subTest(case):
                path = self.write(project("""
                    %s
                    begin
                      description = Checked
                      %s
                    end
                """ % (kind, line)))
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, RC_VALIDATIONERROR, out + err)
                self.assertNotIn("Build started", out)
                self.assertEqual(err.splitlines()[0],
                                 "%s:12:9: %s. --allow-unknown runs the build with the default." % (path, message))
                code, out, err = self.run_qlrun(path, "--allow-unknown")
                self.assertIn("WARNING  %s:12:9: %s; the default is used" % (path, message), out)
                self.assertIn("Build started", out)

    def test_the_projects_own_checks_run_before_the_build_unless_turned_off(self):
        path = self.write(project("""
            action.variable.set
            begin
              description = "First"
              newvalue = ran
              variablename = X
            end
            action.directory.create
            begin
              description = "No folder named"
            end
        """))
        code, out, err = self.run_qlrun(path)
        self.assertEqual((code, out), (RC_VALIDATIONERROR, ""), err)
        self.assertEqual(err, "%s:15:7: [No folder named] Directory: The name of the directory to create has not "
                              "been set\nValidation failed: 1 problem; nothing ran\n" % path)
        self.write("[Validation]\nValidateOnRun=0\n", os.path.join("user", "Quillon8.ini"))
        code, out, err = self.run_qlrun(path)
        self.assertIn("Variable X set to: ran", out)
        self.assertIn("[No folder named]  Running", out)

    def test_a_text_without_a_byte_order_mark_is_utf8_when_it_is_valid_utf8(self):
        cases = [("utf8.qlp8", "Grüße, 世界".encode("utf-8"), "Grüße, 世界"),
                 ("ansi.qlp8", "Grüße".encode("cp1252"), "Grüße")]
        for name, value, shown in cases:
            with self.subTest(name):
                text = project('action.variable.set\nbegin\n  newvalue = "@"\n  variablename = X\nend')
                path = self.write(text.encode("ascii").replace(b"@", value), name, "wb")
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Variable X set to: " + shown, out)


class Messages(NewUser):
    def test_messages_say_what_to_do(self):
        script = '''
            action.variable.set
            begin
              newvalue = x
              variablename = X
              action.script
              begin
                name = BeforeAction
                script >
                beginscript
                  print("hi")
                endscript
                scriptlanguage = python3
              end
            end
        '''
        code, out, err = self.run_qlrun(self.write(project(script)))
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertRegex(out, r"No script engine registered for language : python3 \(the languages are: [^)]*Python")

        by_name = project("action.comment\nbegin\nend").replace("    name = Default\n", '''    name = Default
    target.dependencies
    begin
      target.dependency
      begin
        targetid = Prepare
      end
    end
''').replace("  variable\n", '''  target
  begin
    name = Prepare
    rootaction
    begin
    end
  end
  variable
''', 1)
        code, out, err = self.run_qlrun(self.write(by_name))
        self.assertRegex(out, r'depends on "Prepare" by name: a dependency names its target by id, targetid = \{[-0-9A-F]+\}; '
                              r"the target has no targetid line of its own, so write that line into target \[Prepare\] too")

        export = self.write(project('''
            action.log.export
            begin
              description = Export
              exportformat = efText
              outputfile = build.txt
            end
        '''))
        code, out, err = self.run_qlrun(export)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("ERROR    [Export]  %s:9:7: There is no log archive: this build is not recorded, so it has no "
                      "log to export.\n" % export, out)
        self.assertNotIn("Unhandled", out)
        self.assertRegex(out.splitlines()[-1], r"Build failed in \d+\.\d\d s, 1 error, 0 warnings$")
        code, out, err = self.run_qlrun(export, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "build.txt")))

    def test_a_build_that_runs_nothing_says_so_in_a_real_time(self):
        text = project("action.comment\nbegin\nend").replace("  end\nend\n", '''  end
  target
  begin
    name = Other
    rootaction
    begin
    end
  end
end
''')
        code, out, err = self.run_qlrun(self.write(text), "Other")
        self.assertEqual(code, e2e.RC_OK, out + err)
        seconds = re.search(r"Build succeeded in (\d+\.\d\d) s, no action ran, 0 errors, 0 warnings$", out)
        self.assertTrue(seconds, out)
        self.assertLess(float(seconds.group(1)), 60)


class Console(NewUser):
    def run_command(self, command, *args, log=False):
        path = self.write(project("""
            action.doscmd.execute
            begin
              command = "%s"
              description = Tool
            end
        """ % command.replace("\\", "\\\\").replace('"', '\\"')))
        return self.run_qlrun(path, *args, log=log)

    def test_output_keeps_its_lines_and_stderr_is_output_not_errors(self):
        archive = os.path.join(self.tmp, "run.qll8")
        code, out, err = self.run_command("printf 'one\\n  two\\n'; echo oops >&2", "--log", archive, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        lines = [line[10:] for line in out.splitlines()]
        self.assertIn("INFO     [Tool]  one", lines)
        self.assertIn("INFO     [Tool]    two", lines)
        self.assertIn("INFO     [Tool]  oops", lines)
        self.assertRegex(lines[-1], r"Build succeeded in \d+\.\d\d s, 0 errors, 0 warnings$")
        # The archive keeps each line as the program wrote it, stderr with the error tag.
        db = sqlite3.connect(archive)
        rows = db.execute('SELECT Message, Tag FROM "run:QLMessages" WHERE Message IN (?, ?, ?) ORDER BY MessageID',
                          ("one", "  two", "oops")).fetchall()
        db.close()
        self.assertEqual(sorted(rows), [("  two", 0), ("one", 0), ("oops", 3)])
        code, out, err = self.run_command("echo oops >&2", "-q")
        self.assertEqual((code, out), (e2e.RC_OK, ""), err)

    def test_a_failing_compile_shows_the_caret_under_its_column(self):
        self.write("int main(void) {\n  return 1 +;\n}\n", "broken.c")
        self.env["LC_ALL"] = "C"
        code, out, err = self.run_command("gcc -fdiagnostics-color=never -c broken.c -o broken.o")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assert_golden(out, "gcc.out", self.tmp, "TMP")


if __name__ == "__main__":
    e2e.main()
