#!/usr/bin/env python3
"""Where qlrun says an error stands: every kind of error names the file, line and column of what
the load read, whatever else the project holds, in a target made late and in an included project."""
import os

import e2e

SCRIPTED = "{A1000000-0000-4000-8000-0000000000%02d}"
RC_VALIDATIONERROR = 11


class Text:
    """A project text written line by line; `mark` keeps the place of the next line's first word."""

    def __init__(self):
        self.lines, self.marks = [], {}

    def add(self, *lines):
        self.lines.extend(lines)
        return self

    def mark(self, name):
        self.marks[name] = len(self.lines) + 1
        return self

    def place(self, path, name, word=None):
        """path:line:column of the marked line, at `word` in it (else at its first word)."""
        line = self.marks[name]
        text = self.lines[line - 1]
        column = text.index(word) + 1 if word else len(text) - len(text.lstrip()) + 1
        return "%s:%d:%d: " % (path, line, column)

    def __str__(self):
        return "\n".join(self.lines) + "\n"


def head(text, name="Places"):
    return text.add("project", "begin", "  name = %s" % name)


def target(text, name, body):
    text.add("  target", "  begin", "    name = %s" % name, "    rootaction", "    begin")
    body(text)
    return text.add("    end", "  end")


def tail(text, *variables):
    for name in variables:
        text.add("  variable", "  begin", "    name = %s" % name, "  end")
    return text.add("end")


def command(text, mark, description, line, *more):
    """A Run DOS Command block without an id line, marked at its type line."""
    return text.mark(mark).add("      action.doscmd.execute", "      begin", '        description = "%s"' % description,
                               '        command = "%s"' % line, *["        " + m for m in more], "      end")


def script_action(text, mark, language, script):
    """A Set Variable whose BeforeAction script is `script`; `mark` marks its second line."""
    first, second = script
    text.add("      action.variable.set", "      begin", '        description = "Scripted"', "        newvalue = x",
             "        variablename = V", "        action.script", "        begin", "          name = BeforeAction",
             "          script >", "          beginscript", "            " + first)
    text.mark(mark).add("            " + second)
    return text.add("          endscript", "          scriptlanguage = %s" % language, "        end", "      end")


class Places(e2e.QlrunTest):
    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(str(text))
        return path

    def use_scripted_package(self):
        package = os.path.join(e2e.SOURCE, "tests", "fixtures", "custompackages", "scripted.qlap")
        with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[KnownPackages]\n%s=scripted.qlap\n" % package)

    def test_a_custom_action_block_enabled_or_not_leaves_every_error_placed(self):
        # The blocks have no id lines: their places come from their blocks, not from their order.
        self.use_scripted_package()
        for enabled in ("true", "false"):
            with self.subTest(enabled=enabled):
                text = head(Text())

                def body(t):
                    # Blocks with id lines and without, as a designer and a hand write them.
                    command(t, "first", "Fails first", "exit 5", "ignorefailure = true", "id = " + e2e.new_id())
                    t.add("      scripted.showlabel.js", "      begin", "        actiontypeid = " + SCRIPTED % 1,
                          "        enabled = " + enabled, "        as.label = release", "      end")
                    t.add("      action.group", "      begin", '        description = "Group"')
                    command(t, "nested", "Fails nested", "exit 6", "ignorefailure = true")
                    t.add("      end")
                    command(t, "last", "Fails last", "exit 7")

                path = self.write("p.qlp8", tail(target(text, "Default", body)))
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                for mark, description, exit_code in (("first", "Fails first", 5), ("nested", "Fails nested", 6),
                                                     ("last", "Fails last", 7)):
                    self.assertIn("[%s]  %sProgram returned code  : %d" % (description, text.place(path, mark),
                                                                          exit_code), out)
                self.assertEqual("Label=release" in out, enabled == "true", out)

    def test_a_target_a_script_makes_keeps_the_places_of_its_actions(self):
        text = head(Text())

        def default(t):
            t.add("      action.target.execute", "      begin", "        actionlistid = Nothing", "        action.script",
                  "        begin", "          name = BeforeAction", "          script >", "          beginscript",
                  "            Action.SetActionListByName('Later');", "          endscript",
                  "          scriptlanguage = JavaScript", "        end", "      end")

        target(text, "Default", default)
        target(text, "Later", lambda t: command(t, "late", "In later", "exit 3"))
        path = self.write("p.qlp8", tail(text))
        expected = "[In later]  %sProgram returned code  : 3" % text.place(path, "late")
        # Made by the script during the build, and reached by name before it: the same place.
        for args in ([], ["Later"]):
            with self.subTest(args=args):
                code, out, err = self.run_qlrun(path, *args)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(expected, out)

    def test_each_kind_of_error_is_printed_with_its_place(self):
        # (case, text, mark, word, stream, message, exit code); {lib} is the included project's path.
        def one(body, *variables):
            return tail(target(head(Text()), "Default", body), *variables)

        validation = one(lambda t: t.mark("block").add("      action.doscmd.execute", "      begin",
                                                        '        description = "No command"', "      end"))
        warning = one(lambda t: t.add("      action.doscmd.execute", "      begin", '        command = "true"')
                      .mark("line").add("        commandd = true", "      end"))
        runtime = one(lambda t: t.mark("block").add("      action.variable.set", "      begin",
                                                     '        description = "Set"', '        newvalue = "Hello, %WHOM%!"',
                                                     "        variablename = V", "      end"), "V")
        tool = one(lambda t: command(t, "block", "Tool", "exit 3"))
        javascript = one(lambda t: script_action(t, "line", "JavaScript", ("var a = 1;", "var b = ;")), "V")
        vbscript = one(lambda t: script_action(t, "line", "VBScript", ("a = 1", "b = 1 / 0")), "V")
        python = one(lambda t: script_action(t, "line", "Python", ("a = 1", "b = 1 / 0")), "V")
        included = one(lambda t: t.add("      action.project.include", "      begin",
                                       '        description = "Include"',
                                       '        projectfile = "%QLPROJECTDIR%/lib.qlp8"', "        runactionlist = Lib",
                                       "      end"))
        clash = one(lambda t: t.add("      action.propertyset.define", "      begin", "        propertysetname = Version")
                    .mark("block").add("        propertyset.win32.numbers", "        begin", "        end", "      end"),
                    "Version")
        library = tail(target(head(Text(), "Library"), "Lib", lambda t: command(t, "block", "In the library", "exit 4")))
        cases = [
            ("validation", validation, "block", None, "err", "[No command] DOS Command: The DOS command has not been set",
             RC_VALIDATIONERROR),
            ("name clash", clash, "block", None, "err",
             '[Root Action] "Version": PropertySetObject "Version"  has the same name as a Quillon variable.',
             RC_VALIDATIONERROR),
            ("load warning", warning, "line", None, "out",
             'Unknown property "commandd" of "action.doscmd.execute": the value is ignored', e2e.RC_OK),
            ("run-time action error", runtime, "block", None, "out", "Unable to Set Variable : V", e2e.RC_RUNFAILED),
            ("tool error", tool, "block", None, "out", "Program returned code  : 3", e2e.RC_RUNFAILED),
            ("JavaScript", javascript, "line", ";", "out", "JavaScript compilation error: SyntaxError",
             e2e.RC_RUNFAILED),
            ("VBScript", vbscript, "line", None, "out", "VBScript runtime error: Division by zero", e2e.RC_RUNFAILED),
            ("Python", python, "line", None, "out", "ZeroDivisionError: division by zero", e2e.RC_RUNFAILED),
            ("included project", included, None, None, "out", "Program returned code  : 4", e2e.RC_RUNFAILED),
        ]
        for name, text, mark, word, stream, message, rc in cases:
            with self.subTest(name):
                path = self.write("p.qlp8", text)
                lib = self.write("lib.qlp8", library)
                code, out, err = self.run_qlrun(path)
                self.assertEqual(code, rc, out + err)
                place = library.place(lib, "block") if mark is None else text.place(path, mark, word)
                self.assertIn(place + message, err if stream == "err" else out, out + err)


if __name__ == "__main__":
    e2e.main()
