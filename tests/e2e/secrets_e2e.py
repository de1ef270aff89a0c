#!/usr/bin/env python3
"""Password values and outside text: a secret in child output stays masked where the output is cut
into bounded lines, and --var values are taken as text, so that no value expands to a secret."""
import os
import re
import sqlite3

import e2e

SECRET = "Zq7-hunter-42"
MAX_LINE = 65536  # the longest line of child output a message holds


def pieces(text, shortest=4):
    """Every piece of the text at least `shortest` characters long."""
    return {text[i:j] for i in range(len(text)) for j in range(i + shortest, len(text) + 1)}


def archive_messages(path):
    base = os.path.splitext(os.path.basename(path))[0]
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return [text for (text,) in db.execute('SELECT Message FROM "%s:QLMessages" ORDER BY MessageID' % base)]
    finally:
        db.close()


def shown_pieces(text):
    return sorted(p for p in pieces(SECRET) if p in text)


class Secrets(e2e.QlrunTest):
    def test_a_secret_where_a_long_line_is_cut_stays_masked(self):
        # The line is cut inside the secret: after its first unit, after three, before its last.
        for before in (MAX_LINE - 1, MAX_LINE - 3, MAX_LINE - len(SECRET) + 1):
            with self.subTest(before=before):
                archive = os.path.join(self.tmp, "cut%d.qll8" % before)
                code, out, err = self.run_qlrun("--log", archive, "--var", "SECRET=" + SECRET,
                                                "--var", "PAIRS=%d" % (2 * before), e2e.project("secrets.qlp8"),
                                                "LongLine", log=True)
                self.assertEqual(code, e2e.RC_OK, err)
                texts = {"console": out + err, "archive": "\n".join(archive_messages(archive))}
                self.assertEqual({where: shown_pieces(text) for where, text in texts.items()},
                                 {"console": [], "archive": []})
                for where, text in texts.items():
                    self.assertIn("*****", text, where)
                    # Nothing of the line is lost on the way.
                    self.assertEqual(sum(len(run) for run in re.findall(r"y{100,}", text)), before, where)

    def test_var_values_are_text_and_expand_to_themselves(self):
        values = ["50%", "%SECRET%", "$(SECRET.SubString(2,100))", "a%%b", "release/1.0", ""]
        for value in values:
            with self.subTest(value=value):
                code, out, err = self.run_qlrun("--var", "SECRET=" + SECRET, "--var", "BRANCH=" + value,
                                                e2e.project("secrets.qlp8"), "Given")
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(err, "")
                lines = [line for line in out.splitlines() if "Variable Shown set to" in line]
                self.assertEqual(len(lines), 1, out)
                self.assertIn("[Tag %s]" % value, lines[0])
                self.assertTrue(lines[0].endswith(" [%s]" % value), lines[0])
                self.assertEqual(shown_pieces(out), [])
                self.assertNotIn("*****", out, "no secret was read, not even masked")

    def test_values_a_password_takes_during_the_run_are_masked_from_then_on(self):
        # Set Variable, a script and a set forced to a password give values during the run.
        secrets = ["SetVarPass3", "ScriptPass9", "ForcedPass7"]
        archive = os.path.join(self.tmp, "run.qll8")
        code, out, err = self.run_qlrun("--log", archive, e2e.project("secrets.qlp8"), "DuringRun", log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        texts = {"console": out + err, "archive": "\n".join(archive_messages(archive))}
        for where, text in texts.items():
            for secret in secrets:
                self.assertEqual([p for p in pieces(secret, 6) if p in text], [], where)
            for shown in ("Variable PW set to: *****", "child got *****", "script sees *****", "script set *****",
                          "Variable Shown set to (password): ****", "rest [*****] [*****]"):
                self.assertIn(shown, text, where)
        self.assertIn("[Show it [*****]]", out)
        self.assertIn("[Set Variable PW to [ ***** ]]", out)
        # The program still gets the value itself.
        with open(os.path.join(self.tmp, "argv.txt")) as f:
            self.assertEqual(f.read(), "SetVarPass3")
        with open(archive, "rb") as f:
            data = f.read()
        for secret in secrets:
            self.assertNotIn(secret.encode(), data)
            self.assertNotIn(secret.encode("utf-16-le"), data)

    def test_a_password_too_short_to_mask_is_named_in_a_warning_and_masks_nothing_else(self):
        # Masking "p" would turn "apple" into "a**********le".
        project = os.path.join(self.tmp, "short.qlp8")
        with open(project, "w") as f:
            f.write(e2e.project_text([
                e2e.action("action.variable.set", VariableName="Y", NewValue="apple pie"),
                e2e.action("action.variable.set", VariableName="PW", NewValue="p"),
                e2e.action("action.variable.set", VariableName="LONG", NewValue="Kp9-long"),
                e2e.action("action.variable.set", VariableName="Z", NewValue="xy", ForceType="@ftPassword")],
                [("PW", "btPassword", '"p"'), ("PIN", "btPassword", '"ab1"'), ("LONG", "btPassword"), "Y", "Z"]))
        archive = os.path.join(self.tmp, "run.qll8")
        code, out, err = self.run_qlrun("--log", archive, project, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        texts = {"console": out + err, "archive": "\n".join(archive_messages(archive))}
        for where, text in texts.items():
            with self.subTest(where):
                self.assertIn("Variable Y set to: apple pie", text)
                self.assertIn("Variable PW set to: *****", text)
                self.assertIn("Variable LONG set to: *****", text)
                self.assertNotIn("Kp9-long", text)
                for name in ("PW", "PIN"):
                    warning = ("The value of password variable %s is shorter than 4 characters: too short to mask "
                               "elsewhere, it is not masked inside other text" % name)
                    self.assertIn(warning, text)
                    self.assertLess(text.index(warning), text.index("Variable Y set to"), "at the start")
                self.assertNotIn("ab1", text)
                # A value given during the run is warned about by the action that gave it.
                late = "The value of password variable Z is shorter than 4 characters"
                self.assertIn(late, text)
                self.assertGreater(text.index(late), text.index("Variable Z set to (password): ****"))

    def test_a_value_an_included_projects_password_takes_from_a_parameter_is_masked(self):
        # The host hands plain text to the included project's password variable; from then on it
        # is a secret in both projects' messages and in the archive.
        secret = "Zx9-param-31"
        included = os.path.join(self.tmp, "included.qlp8")
        with open(included, "w") as f:
            f.write(e2e.project_text([e2e.action("action.variable.set", description="Use it",
                                                 newvalue="included [%Key%]", variablename="Shown")],
                                     ["Shown", ("Key", "btPassword")], "Included"))
        host = os.path.join(self.tmp, "host.qlp8")
        with open(host, "w") as f:
            f.write(e2e.project_text([
                e2e.action("action.project.include", description="Include", projectfile=included,
                           parameters="Key=%GIVEN%", logparameters=True),
                e2e.action("action.variable.set", description="After it", newvalue="host [%GIVEN%]",
                           variablename="Shown")], ["GIVEN", "Shown"], "Host"))
        archive = os.path.join(self.tmp, "host.qll8")
        code, out, err = self.run_qlrun("--log", archive, host, "--var", "GIVEN=" + secret, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        for where, text in {"console": out + err, "archive": "\n".join(archive_messages(archive))}.items():
            self.assertEqual([p for p in pieces(secret, 6) if p in text], [], where)
            for shown in ("[Key] set to [****]", "Variable Shown set to: included [*****]",
                          "Variable Shown set to: host [*****]"):
                self.assertIn(shown, text, where)


if __name__ == "__main__":
    e2e.main()
