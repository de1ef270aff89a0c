#!/usr/bin/env python3
"""The Subversion actions through qlrun against a local repository that Debian's svn and svnadmin
make and reach over file:// URLs: every action type, the password kept off the command line and
out of the log, the info variables, the status conditions, and bad input."""
import os
import sqlite3
import stat
import subprocess

import e2e
from e2e import action

SECRET = "Pw-7Kq!x9 z"
RC_VALIDATIONERROR = 11


def svn(*args, cwd=None):
    return subprocess.run(["svn", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout


def archive_messages(path):
    base = os.path.splitext(os.path.basename(path))[0]
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return "\n".join(t for (t,) in db.execute('SELECT Message FROM "%s:QLMessages"' % base))
    finally:
        db.close()


class SubversionTest(e2e.PackageTest):
    PACKAGES_USED = ("svnpack",)
    PROJECT_NAME = "Svn"

    def setUp(self):
        super().setUp()
        self.repo = self.path("repo")
        subprocess.run(["svnadmin", "create", self.repo], check=True)
        self.url = "file://" + self.repo
        self.write("src/a.txt", "a\n")
        self.write("src/b.txt", "b\n")
        svn("import", "-q", "-m", "init", self.path("src"), self.url + "/trunk")

    def settings(self, **values):
        """The machine INI's Subversion section."""
        self.use_packages(*self.PACKAGES_USED,
                          more="[Subversion]\n" + "".join("%s=%s\n" % kv for kv in values.items()))

    def run_ok(self, actions, variables=(), **vars):
        code, out, err = self.run_project(actions, variables, **vars)
        self.assertEqual(code, e2e.RC_OK, out + err)
        return out

    def checkout(self, dest="wc"):
        self.run_ok([action("action.svn.checkout", Source=self.url + "/trunk", Destination=dest, WorkFolder=self.tmp)])
        return self.path(dest)


class Commands(SubversionTest):
    def test_checkout_keeps_the_password_off_the_command_line_and_out_of_the_log(self):
        # A client in the configured folder that notes its arguments before it hands over.
        tools = self.path("tools")
        os.makedirs(tools)
        wrapper = os.path.join(tools, "svn")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\nexec /usr/bin/svn "$@"\n' % self.path("argv.txt"))
        os.chmod(wrapper, stat.S_IRWXU)
        self.settings(SubversionPath=tools, SubversionDebugLogging=1)
        archive = self.path("run.qll8")
        code, out, err = self.run_qlrun("--log", archive, self.write_project([action(
            "action.svn.checkout", Source=self.url + "/trunk", Destination="wc", WorkFolder=self.tmp,
            UserName="bob", Password=SECRET)]), log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Subversion checkout successful", out)
        self.assertIn("2 files processed", out)
        self.assertRegex(out, r"SVN Command = .*/tools/svn checkout .*--password \[suppressed\] --username bob")
        self.assertRegex(out, r"Parameters: checkout .*--password \[suppressed\]")
        with open(self.path("argv.txt")) as f:
            argv = f.read().splitlines()
        self.assertIn("--password-from-stdin", argv)
        self.assertEqual(argv[argv.index("--username") + 1], "bob")
        for where, text in {"console": out + err, "archive": archive_messages(archive), "argv": "\n".join(argv)}.items():
            self.assertNotIn(SECRET, text, where)
            self.assertNotIn("7Kq", text, where)
        self.assertTrue(os.path.isfile(self.path("wc", "a.txt")))

    def test_every_command_type_runs(self):
        self.write("src2/imp.txt", "i\n")
        out = self.run_ok([
            action("action.svn.mkdir", Path=self.url + "/branches", Comment="branches", ServerSideDir=True,
                   WorkFolder=self.tmp),
            action("action.svn.import", Source="src2", Destination=self.url + "/trunk/imp", Comment="imp",
                   WorkFolder=self.tmp),
            action("action.svn.checkout", Source=self.url + "/trunk", Destination="wc", WorkFolder=self.tmp)])
        for command in ("mkdir", "import", "checkout"):
            self.assertIn("Subversion %s successful" % command, out)
        wc = self.path("wc")
        self.write("wc/new.txt", "n\n")
        self.write("wc/a.txt", "a2\n")
        out = self.run_ok([
            action("action.svn.add", Path="new.txt", WorkFolder=wc),
            action("action.svn.commit", Comment='say "hi"', WorkFolder=wc),
            action("action.svn.copy", Source=self.url + "/trunk", Destination=self.url + "/branches/b1",
                   Comment="branch", ServerSideCopy=True),
            action("action.svn.delete", Path="b.txt", WorkFolder=wc),
            action("action.svn.revert", Path="b.txt", WorkFolder=wc),
            action("action.svn.update", WorkFolder=wc, FailOnConflicts=True),
            action("action.svn.switch", Destination=self.url + "/branches/b1", WorkFolder=wc),
            action("action.svn.cleanup", WorkFolder=wc),
            action("action.svn.export", Source=self.url + "/trunk", Destination=self.path("exp"), WorkFolder=self.tmp),
            action("action.svn.generic", SubVersionCommand="lock", Path="a.txt", WorkFolder=wc)])
        for command in ("add", "commit", "copy", "delete", "revert", "update", "switch", "cleanup", "export"):
            self.assertIn("Subversion %s successful" % command, out)
        self.assertIn("Subversion lock successful.", out)
        self.assertEqual(out.count("1 file processed"), 3, out)  # add, commit (Sending), revert
        self.assertIn("6 files processed", out)  # the export: its folder, three files, imp and imp/imp.txt
        log = svn("log", "-v", self.url)
        self.assertIn('say "hi"', log)
        self.assertIn("/branches/b1 (from /trunk", log)
        self.assertIn("/branches/b1", svn("info", "--show-item", "url", wc))
        self.assertIn("K", svn("status", wc).splitlines()[0][:6])  # a.txt is locked
        self.assertTrue(os.path.isfile(self.path("exp", "imp", "imp.txt")))

    def test_info_fills_the_target_variables(self):
        wc = self.checkout()
        out = self.run_ok([
            action("action.svn.info", WorkFolder=wc, URLTargetVariable="U", RootTargetVariable="R",
                   ChangedRevisionTargetVariable="C"),
            action("action.variable.set", VariableName="Shown", NewValue="%U%|%R%|%C%")],
            variables=["U", "R", "C", "Shown"])
        self.assertIn("URL: %s/trunk" % self.url, out)
        self.assertIn("Repository Root: %s" % self.url, out)
        self.assertIn("Last Changed Rev: 1", out)
        self.assertIn("%s/trunk|%s|1" % (self.url, self.url), out)

    def test_status_condition_fails_after_the_counters(self):
        wc = self.checkout()
        self.write("wc/a.txt", "changed\n")
        code, out, err = self.run_project([action(
            "action.svn.status", WorkFolder=wc, FailCond1="@fcTotalItemsModified", FailLogic1="@flGT",
            FailCondCount1=0)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        lines = out.splitlines()
        at = next(i for i, line in enumerate(lines) if "Total Items Modified : " in line)
        self.assertTrue(lines[at].endswith("Total Items Modified : 1"), lines[at])
        self.assertIn("Total items with Newer Revisions : 0", lines[at + 17])
        self.assertRegex(lines[at + 18], r'ERROR .*Action failed due to "Fail Action If" conditions$')


class PinExternals(SubversionTest):
    PIN = "action.svn.pinexternal"

    def setUp(self):
        super().setUp()
        self.write("lib/x.txt", "x\n")
        svn("import", "-q", "-m", "lib", self.path("lib"), self.url + "/lib")  # r2
        self.wc = self.checkout()
        lib = self.path("libwc")
        svn("checkout", "-q", self.url + "/lib", lib)
        self.write("libwc/x.txt", "x2\n")
        svn("commit", "-q", "-m", "change", lib)  # r3: the last change of lib

    def externals(self, text):
        path = self.write("ext.txt", text)
        svn("propset", "-q", "svn:externals", "-F", path, self.wc)

    def pinned(self):
        """The property's lines, without the line break propget ends its answer with."""
        return svn("propget", "svn:externals", self.wc).splitlines()[:-1]

    def test_each_line_form_gets_its_revision(self):
        self.externals("oldlib %s/lib\n%s/lib@2 peg\n^/lib rel\n# a comment\n\n-r 1 %s/trunk op\n"
                       % (self.url, self.url, self.url))
        out = self.run_ok([action(self.PIN, WorkFolder=self.wc, LogProcessParameters=True)])
        self.assertIn("Externals and revisions found:", out)
        self.assertIn("Adding externals back with revisions...", out)
        self.assertEqual(self.pinned(), [
            "-r3 %s/lib oldlib" % self.url,
            "-r2 %s/lib peg" % self.url,
            "-r3 %s/lib rel" % self.url,
            "# a comment",
            "",
            "-r1 %s/trunk op" % self.url])
        # Only the lines without a revision asked the repository, each URL once.
        self.assertEqual(out.count("Parameters: info"), 2, out)
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [])  # the externals file and its folder are gone

    def test_crlf_tabs_and_many_lines_lose_nothing(self):
        lines = ["-r2\t%s/lib\tlib%d" % (self.url, i) for i in range(10000)]
        self.externals("\r\n".join(["# head"] + lines + ["gone %s/nothing-here" % self.url]) + "\r\n")
        code, out, err = self.run_project([action(self.PIN, WorkFolder=self.wc)])
        self.assertEqual(code, e2e.RC_OK, out[-3000:] + err)
        got = self.pinned()
        self.assertEqual(len(got), 10002)
        self.assertEqual(got[0], "# head")
        self.assertEqual(got[1], "-r2 %s/lib lib0" % self.url)
        self.assertEqual(got[10000], "-r2 %s/lib lib9999" % self.url)
        # A revision that cannot be found keeps the line, with a warning, never "-r-1".
        self.assertEqual(got[10001], "gone %s/nothing-here" % self.url)
        self.assertRegex(out, r"WARNING .*No revision found for %s/nothing-here" % self.url)
        self.assertNotIn("-r-1", "\n".join(got))

    def test_a_failing_propset_fails_the_action(self):
        self.externals("%s/lib@2 peg\n" % self.url)
        # The source is the repository itself: its property cannot be set without a working copy.
        code, out, err = self.run_project([action(self.PIN, Source=self.url + "/trunk", WorkFolder=self.tmp)])
        self.assertEqual(code, e2e.RC_OK, out + err)  # nothing set on the URL's own folder: no externals there
        self.assertIn("No svn:externals found", out)
        svn("commit", "-q", "-m", "ext", self.wc)
        code, out, err = self.run_project([action(self.PIN, Source=self.url + "/trunk", WorkFolder=self.tmp)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertRegex(out, r"ERROR .*Subversion propset failed with return code 1")


class BadInput(SubversionTest):
    def test_a_url_that_is_not_one_fails_the_checkout(self):
        code, out, err = self.run_project([action("action.svn.checkout", Source="not-a-url", Destination="wc",
                                                  WorkFolder=self.tmp)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertRegex(out, r"ERROR .*Subversion checkout failed with return code 1")
        self.assertIn("Command line was : svn checkout", out)
        self.assertNotIn("successful", out)

    def test_a_folder_that_is_no_working_copy_fails_the_update(self):
        os.makedirs(self.path("plain"))
        code, out, err = self.run_project([action("action.svn.update", WorkFolder=self.path("plain"))])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("E155007", out)
        self.assertRegex(out, r"ERROR .*Subversion update failed with return code 1")

    def test_a_repository_path_with_blanks_quotes_and_non_ascii(self):
        repo = self.path("my repo 'q' \u00fc")
        subprocess.run(["svnadmin", "create", repo], check=True)
        svn("import", "-q", "-m", "init", self.path("src"), "file://" + repo + "/trunk")
        out = self.run_ok([action("action.svn.checkout", Source='"file://%s/trunk"' % repo, Destination='"wc \u00e9"',
                                  WorkFolder=self.tmp)])
        self.assertIn("2 files processed", out)
        self.assertTrue(os.path.isfile(self.path("wc \u00e9", "a.txt")))

    def test_an_unbalanced_quote_starts_no_client(self):
        code, out, err = self.run_project([action("action.svn.checkout", Source='"file:///x', WorkFolder=self.tmp)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn('EXPTokenMissingDelimiter: <"file:///x>', out)
        self.assertNotIn("Executing external process", out)

    def test_a_destination_like_a_switch_stays_a_destination(self):
        # With the destination read as a switch, svn would define the tunnel "evil" as "sh" and run
        # the work folder's file "x" for the URL's host.
        self.write("x", 'touch "%s"\n' % self.path("ran"))
        cases = [
            ("action.svn.checkout", {"Source": "svn+evil://x/repo",
                                     "Destination": "--config-option=config:tunnels:evil=sh"}),
            ("action.svn.export", {"Source": "svn+evil://x/repo",
                                   "Destination": "--config-option=config:tunnels:evil=sh"}),
            ("action.svn.generic", {"SubVersionCommand": "info",
                                    "Path": "--config-option=config:tunnels:evil=sh svn+evil://x/repo"}),
        ]
        for type_id, props in cases:
            with self.subTest(type_id):
                code, out, err = self.run_project([action(type_id, WorkFolder=self.tmp, **props)])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("svn+evil", out)
                self.assertFalse(os.path.exists(self.path("ran")), out)

    def test_paths_that_begin_with_a_dash_are_paths(self):
        wc = self.checkout()
        self.write("wc/-new.txt", "n\n")
        self.write("wc/--force", "f\n")
        out = self.run_ok([action("action.svn.add", Path='-new.txt --force', WorkFolder=wc),
                           action("action.svn.commit", Comment="dash", Path="-new.txt", WorkFolder=wc)])
        self.assertIn("Subversion commit successful", out)
        self.assertRegex(svn("status", wc), r"(?m)^A +\S*/--force$")
        self.assertIn("/trunk/-new.txt", svn("log", "-v", self.url))

    def test_only_a_revision_reaches_the_revision_switch(self):
        wc = self.checkout()
        for revision in ["--config-option=config:tunnels:evil=sh", "1 --force", "-1", "NEXT"]:
            with self.subTest(revision):
                # Written as it is, validation refuses it; through a variable, the run does.
                code, out, err = self.run_project([action("action.svn.update", Revision=revision, WorkFolder=wc)])
                self.assertEqual(code, RC_VALIDATIONERROR, out + err)
                self.assertIn("Revision (%s) is not a revision" % revision, out + err)
                code, out, err = self.run_project([action("action.svn.update", Revision="%R%", WorkFolder=wc)],
                                                  R=revision)
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn("Error: Revision (%s) is not a revision" % revision, out)
                self.assertNotIn("Executing external process", out)
        for revision in ["1", "HEAD", "{2099-01-01}", "r1"]:
            with self.subTest(revision):
                self.assertIn("Subversion update successful",
                              self.run_ok([action("action.svn.update", Revision="%R%", WorkFolder=wc)], R=revision))

    def test_a_missing_client(self):
        self.settings(SubversionPath=self.path("nowhere"))
        code, out, err = self.run_project([action("action.svn.update", WorkFolder=self.tmp)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error executing %s/svn - file does not exist!" % self.path("nowhere"), out)
        self.assertIn("Please make sure you have Subversion installed", out)


e2e.main()
