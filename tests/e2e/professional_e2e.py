#!/usr/bin/env python3
"""qlrun with the professional package: the file dependency container and its last run, the spell
check on hunspell, and action-package encryption read back by the core's package loader."""
import os
import stat
import time

import e2e

# "s3cret" under the project's own encryption, and under the fixed key projects once stored it with.
PASSWORD_COOKIE = "uVv+Jbj9"
OLD_PASSWORD_COOKIE = "OauzuXgy"


def scripted_package():
    return os.path.join(e2e.SOURCE, "tests", "fixtures", "custompackages", "scripted.qlap")


def child(name, script):
    """A child that runs a shell line, named so that its lines can be found."""
    return e2e.action("action.process.execute", description=name, programname="/bin/sh", params='-c "%s"' % script)


class ProfessionalTest(e2e.PackageTest):
    PACKAGES_USED = ("propack",)

    def ok(self, *actions, **variables):
        code, out, err = self.run_project(list(actions), **variables)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        return out

    def fails(self, *actions, **variables):
        code, out, err = self.run_project(list(actions), **variables)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        return out


class FileDependency(ProfessionalTest):
    def test_last_run_mode_builds_once_per_change_and_again_after_a_failed_build(self):
        source = self.write("src/a.txt", "a")
        self.write("src/b.txt", "b")
        project = self.write_project([e2e.action("action.file.dependency", filenames=self.path("src"),
                                                 children=[child("Build", "echo built; exit %CODE%")])],
                                     variables=["CODE"])

        def run(code="0"):
            rc, out, err = self.run_qlrun(project, *e2e.var_args(CODE=code))
            return rc, out + err

        def touch():
            now = time.time()  # later than the last run, which ended before
            os.utime(source, (now, now))

        rc, out = run()
        self.assertEqual(rc, e2e.RC_OK, out)
        self.assertIn("Comparing file dates to last run : ", out)
        self.assertIn("Some files are newer than dependency.", out)
        self.assertIn("[Build]  built", out)
        with open(self.path("p.qli8") if os.path.exists(self.path("p.qli8")) else self.info_file()) as f:
            self.assertIn("LastRun", f.read())
        rc, out = run()
        self.assertEqual(rc, e2e.RC_OK, out)
        self.assertIn("No files are newer than dependency", out)
        self.assertNotIn("built", out)
        touch()
        rc, out = run()
        self.assertIn("File %s is newer than dependency." % source, out)
        self.assertIn("[Build]  built", out)
        # A failed build keeps the last good run, so that the next run builds again.
        touch()
        rc, out = run("1")
        self.assertEqual(rc, e2e.RC_RUNFAILED, out)
        self.assertIn("[Build]  built", out)
        rc, out = run()
        self.assertEqual(rc, e2e.RC_OK, out)
        self.assertIn("[Build]  built", out)
        rc, out = run()
        self.assertNotIn("built", out)

    def info_file(self):
        names = [n for n in os.listdir(self.tmp) if n.startswith("p.") and n != "p.qlp8"]
        self.assertTrue(names, os.listdir(self.tmp))
        return self.path(names[0])

    def test_static_and_file_dates_override_and_missing_files(self):
        old = self.write("old.txt", "o")
        os.utime(old, (1000000000, 1000000000))  # 2001
        self.write("new.txt", "n")
        newest = dict(matchmode="@dmFileFolderNewest", datefilefolderpath=self.path("old.txt"))
        cases = [
            (dict(filenames=self.path("new.txt"), **newest), True, "File comparison date : "),
            (dict(filenames=self.path("old.txt"), **newest), False, "No files are newer than dependency"),
            (dict(filenames=self.path("*.txt"), matchmode="@dmFileFolderNewest",
                  datefilefolderpath=self.path("*.txt")), False, "Newest comparison file found : " + self.path("new.txt")),
            (dict(filenames=self.path("none.txt\r\n") + self.path("new.txt"), **newest), True,
             "File not found : " + self.path("none.txt")),
            (dict(filenames=self.path("new.txt"), matchmode="@dmFileFolderOldest", datefilefolderpath=self.path("x*"),
                  executeonfilenotfound=True), True, "No files were found to match %s. Executing..." % self.path("x*")),
            (dict(filenames=self.path("new.txt"), allowoverride=True, overridevariable="FORCE", **newest), True,
             'Overriding dependency check as variable "FORCE" has value true.'),
        ]
        for props, built, message in cases:
            with self.subTest(props=props):
                out = self.ok(e2e.action("action.file.dependency", children=[child("Build", "echo built")], **props),
                              FORCE="True")
                self.assertIn(message, out)
                self.assertEqual("[Build]  built" in out, built, out)
        # A tolerance of 5 minutes: a file 3 minutes after the reference is not newer.
        near = self.write("near/near.txt", "n")
        os.utime(near, (1000000180, 1000000180))
        for tolerance, built in ((False, True), (True, False)):
            out = self.ok(e2e.action("action.file.dependency", filenames=near, allowtolerance=tolerance,
                                     tolerancelength=5, children=[child("Build", "echo built")], **newest))
            self.assertEqual("[Build]  built" in out, built, out)
        # Without logging the matches, the first newer file is reported and the check stops there.
        for name in ("c.txt", "d.txt"):
            self.write(name, "x")
        out = self.ok(e2e.action("action.file.dependency", filenames=self.path("*.txt"), logmatches=False, **newest))
        self.assertEqual(out.count(" is newer than dependency."), 1, out)
        out = self.fails(e2e.action("action.file.dependency", filenames=self.path("none.txt"),
                                    failiffilesnonexistent=True, children=[child("Build", "echo built")]))
        self.assertIn("Error : Failing because some files could not be found.", out)
        out = self.fails(e2e.action("action.file.dependency", filenames=self.path("old.txt"), fail=True, **newest))
        self.assertIn("No files are newer than dependency", out)
        out = self.fails(e2e.action("action.file.dependency", filenames=self.path("new.txt"), allowoverride=True,
                                    overridevariable="FORCE"), FORCE="maybe")
        self.assertIn('Error : The override variable "FORCE" is not a boolean variable.', out)


class SpellCheck(ProfessionalTest):
    def spell(self, text, **props):
        values = dict(source="@scText", sourcetext=text, logunknownwords=True)
        values.update(props)
        return e2e.action("action.spellcheck", **values)

    def test_unknown_words_are_reported_once_and_fail_the_action(self):
        out = self.fails(self.spell("Teh quick brown fox, teh end"))
        self.assertIn('Unknown word found: "Teh"', out)
        self.assertEqual(out.count("Unknown word found"), 1, out)
        self.assertIn("Failing action because 1 unknown words found", out)
        out = self.ok(self.spell("<b>Teh</b> quick http://exampel.com/xyzzy mail me@exampel.org 42abc brown fox",
                                 failifunknownwordsfound=False))
        self.assertEqual(out.count("Unknown word found"), 1, out)
        self.assertIn("1 unknown words found", out)
        out = self.ok(self.spell("The quick brown fox"))
        self.assertIn("Spell check complete - no unknown words found", out)

    def test_main_dictionaries_named_as_the_docs_show_need_no_file_of_that_name(self):
        for entry in ("en_US.adm", "American.adm", "English.adm", self.path("nowhere", "en_US.adm")):
            with self.subTest(entry):
                out = self.ok(self.spell("The quick brown fox", dictionaries=entry))
                self.assertIn("Spell check complete - no unknown words found", out)

    def test_dictionaries_ignore_words_and_the_words_file(self):
        self.write("English.adm", "")
        self.write("Team.adu", "#LID 1033\nTeh\n")
        self.assertIn("Spell check complete", self.ok(self.spell(
            "Teh fox", dictionaries=self.path("English.adm") + "\r\n" + self.path("Team.adu"))))
        self.assertIn("Spell check complete", self.ok(self.spell(
            "Teh fox", ignorewordsintext=True, ignorewordstext="teh")))
        self.write("words.txt", "alpha\r\ngamma\r\n")
        out = self.fails(self.spell("Teh fox", writeunknownwordstofile=True, unknownwordfile=self.path("words.txt")))
        self.assertIn("Added unknown words to file " + self.path("words.txt"), out)
        self.assertEqual(self.read("words.txt"), b"\xef\xbb\xbfalpha\r\ngamma\r\nTeh\r\n")

    def test_files_file_sets_and_bad_sources(self):
        self.write("docs/one.txt", "Teh quick fox")
        self.write("docs/two.txt", b"brown \x93quoted\x94 zebbra")  # no valid UTF-8: read as ANSI
        out = self.fails(e2e.fileset("DOCS", self.path("docs")),
                         self.spell("", source="@scFileSet", sourcefileset="DOCS"))
        self.assertIn("Spell checking file: " + self.path("docs", "two.txt"), out)
        self.assertIn('Unknown word found: "zebbra"', out)
        self.assertIn("Failing action because 2 unknown words found", out)
        self.assertNotIn("Error in ProcessFile", out)
        out = self.fails(self.spell("", source="@scFile", sourcefile=self.path("docs", "one.txt"),
                                    dictionaries=self.path("missing.adm")))
        self.assertIn("Unable to find Dictionary file: " + self.path("missing.adm"), out)
        self.write("Klingon.adm", "")  # a file of that name is no hunspell dictionary
        out = self.fails(self.spell("x", dictionaries=self.path("Klingon.adm")))
        self.assertIn("Unable to find Dictionary file: " + self.path("Klingon.adm"), out)
        self.assertIn("File set object not found: NOTHING",
                      self.fails(self.spell("", source="@scFileSet", sourcefileset="NOTHING")))
        self.assertIn("Source file not found: " + self.path("none.txt"),
                      self.fails(self.spell("", source="@scFile", sourcefile=self.path("none.txt"))))

    def test_a_fifo_or_a_device_as_the_source_is_refused_at_once(self):
        fifo = self.path("pipe.txt")
        os.mkfifo(fifo)  # no writer ever comes: a read of it would wait for good
        for source in (fifo, "/dev/zero"):
            out = self.fails(self.spell("", source="@scFile", sourcefile=source))
            self.assertIn('Cannot open file "%s". It is not a regular file' % source, out)

    def test_a_source_past_the_bound_fails_and_a_variable_sets_the_bound(self):
        big = self.write("big.txt", " " * (3 << 19) + "fox")  # 1.5 MB
        out = self.fails(self.spell("", source="@scFile", sourcefile=big), SpellCheckMaxSourceMB="1")
        self.assertIn('Cannot read file "%s". File too large' % big, out)
        self.ok(self.spell("", source="@scFile", sourcefile=big), SpellCheckMaxSourceMB="2")
        self.ok(self.spell("", source="@scFile", sourcefile=big))  # the default: 256 MB


class EncryptPackage(ProfessionalTest):
    def encrypt(self, package=None, output="out.qlapx", cookie=PASSWORD_COOKIE):
        return e2e.action("action.rigwright.package.encrypt", actionpackagefile=package or scripted_package(),
                          outputencryptedfile=self.path(output), pwdcookie=cookie)

    def test_the_encrypted_package_loads_with_the_same_definitions(self):
        for cookie in (PASSWORD_COOKIE, OLD_PASSWORD_COOKIE):
            with self.subTest(cookie=cookie):
                self.use_packages("propack")
                out = self.ok(self.encrypt(cookie=cookie))
                self.assertIn("ActionPackage encrypted to: " + self.path("out.qlapx"), out)
                with open(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"), "w") as f:
                    f.write("[KnownPackages]\n%s=Scripted Tools\n" % self.path("out.qlapx"))
                block = ("      scripted.showlabel.js\n      begin\n        actiontypeid = "
                         "{A1000000-0000-4000-8000-000000000001}\n        as.count = 5\n      end")
                out = self.ok(block)
                self.assertIn("[Show Label JS nowhere]  Label=nightly Count=5", out)

    def test_a_password_under_the_old_key_is_saved_under_the_projects_own(self):
        target = self.path("saved.qlp8")
        save = e2e.action("action.saveproject", saveas=True, targetpath=target)
        self.ok(self.encrypt(cookie=OLD_PASSWORD_COOKIE), save)
        with open(target, "rb") as f:
            data = f.read()
        saved = data.decode("utf-16" if data[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8")
        self.assertIn("pwdcookie = " + PASSWORD_COOKIE.replace("+", "\\+"), saved)
        self.assertNotIn(OLD_PASSWORD_COOKIE, saved)
        self.assertNotIn("s3cret", saved)

    def test_bad_packages_passwords_and_outputs(self):
        out = self.fails(self.encrypt(package=self.path("none.qlap")))
        self.assertIn("Error loading action package: " + self.path("none.qlap"), out)
        self.assertIn("The file does not exist", out)
        self.write("broken.qlap", "<qlactionpackage name='x'><action></qlactionpackage>")
        self.assertIn("Error loading action package: " + self.path("broken.qlap"),
                      self.fails(self.encrypt(package=self.path("broken.qlap"))))
        self.assertFalse(os.path.exists(self.path("out.qlapx")))
        locked = self.write("locked.qlapx", "old")
        os.chmod(locked, stat.S_IRUSR)
        self.assertIn("Error: Cannot overwrite read only file!", self.fails(self.encrypt(output="locked.qlapx")))
        self.assertEqual(self.read("locked.qlapx"), b"old")
        code, out, err = self.run_project([self.encrypt(cookie="AAAA")])
        self.assertNotEqual(code, e2e.RC_OK)
        self.assertIn("Password has not been set", out + err)


if __name__ == "__main__":
    e2e.main()
