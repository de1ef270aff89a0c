#!/usr/bin/env python3
"""Black-box tests of the log archive under faults: projects whose names lead to one archive, a file
system that fills up during a build, archive files left empty, and titles that hold quotes."""
import os
import resource
import shutil
import signal
import sqlite3
import subprocess

import e2e
from log_e2e import Archive

# The log's side file outgrows this long before the build below ends.
FILE_LIMIT = 256 * 1024


def limited(limit):
    """What the child runs before qlrun: files may not grow past `limit`, and a write past it fails
    instead of ending the process."""

    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    return apply


class Faults(e2e.QlrunTest):
    def copy(self, source, name):
        path = os.path.join(self.tmp, name)
        shutil.copy(source, path)
        return path

    def projects_of(self, name):
        """The project file each kept build of the archive names, in the order they ran."""
        archive = Archive(os.path.join(self.tmp, name))
        try:
            return [project for (project,) in archive.rows("SELECT ActionName FROM {M} WHERE LogType = 1 ORDER BY LogID")]
        finally:
            archive.close()

    def test_projects_whose_names_make_one_archive_name_keep_archives_of_their_own(self):
        # Copies of one project: the same project id, different files.
        for first, second, archive in (("a.b.c.qlp8", "a]b[c.qlp8", "a_b_c"),
                                       ("Gr\u00f6\u00dfe.qlp8", "Gr\u00fc\u00dfe.qlp8", "Gr__e")):
            with self.subTest(archive=archive):
                for name in (first, second, first, second, first):
                    code, out, err = self.run_qlrun(self.copy(e2e.example("hello.qlp8"), name), log=True)
                    self.assertEqual(code, e2e.RC_OK, out + err)
                    self.assertEqual(err, "")
                self.assertEqual(sorted(name for name in os.listdir(self.tmp) if name.startswith(archive)),
                                 [archive + "-2.qll8", archive + ".qll8"], "looking into one leaves nothing behind")
                self.assertEqual(self.projects_of(archive + ".qll8"), [first] * 3)
                self.assertEqual(self.projects_of(archive + "-2.qll8"), [second] * 2)

    def test_a_file_system_that_fills_up_costs_the_rest_of_the_log_and_one_line(self):
        project = self.copy(e2e.project("log_many.qlp8"), "many.qlp8")
        code, out, err = self.run_qlrun(project, log=True)  # the archive, before the limit
        self.assertEqual(code, e2e.RC_OK, out + err)
        path = os.path.join(self.tmp, "many.qll8")
        self.assertLess(os.path.getsize(path), FILE_LIMIT // 2)

        done = subprocess.run([e2e.QLRUN, project, "--var", "COUNT=300", "--var", "PAD=" + "x" * 200],
                              env=self.env, cwd=self.tmp, capture_output=True, text=True, timeout=60,
                              preexec_fn=limited(FILE_LIMIT))
        self.assertEqual(done.returncode, e2e.RC_OK, done.stderr)
        self.assertIn("Variable Shown set to: step 300 ", done.stdout, "the build ran to its end")
        self.assertRegex(done.stdout[-200:], r"SUCCESS  Build succeeded in [^\n]*\n$")
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertIn("qlrun: Log " + path + " : ", done.stderr)
        self.assertIn(" - the rest of the build is not recorded", done.stderr)

        db = sqlite3.connect(path)
        try:
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchall(), [("ok",)])
        finally:
            db.close()
        code, out, err = self.run_qlrun(project, log=True)
        self.assertEqual((code, err), (e2e.RC_OK, ""), out)
        archive = Archive(path)
        try:
            self.assertEqual(archive.rows("SELECT Result, BuildStopped, LastError FROM {H} ORDER BY StartTime"),
                             [(1, 0, ""), (0, 1, "BUILD TERMINATED"), (1, 0, "")])
            self.assertEqual(archive.rows("PRAGMA integrity_check"), [("ok",)])
        finally:
            archive.close()

    def test_an_empty_archive_file_is_made_an_archive(self):
        # As a crash while an older version created it left it, or `touch`.
        open(os.path.join(self.tmp, "hello.qll8"), "w").close()
        code, out, err = self.run_qlrun(self.copy(e2e.example("hello.qlp8"), "hello.qlp8"), log=True)
        self.assertEqual((code, err), (e2e.RC_OK, ""), out)
        self.assertEqual(self.projects_of("hello.qll8"), ["hello.qlp8"])

    def test_a_title_keeps_no_quote(self):
        code, out, err = self.run_qlrun(self.copy(e2e.example("hello.qlp8"), "it's \"x\".qlp8"), log=True)
        self.assertEqual((code, err), (e2e.RC_OK, ""), out)
        archive = Archive(os.path.join(self.tmp, "it_s _x_.qll8"))
        try:
            self.assertEqual(archive.rows("SELECT ItemName FROM {M} WHERE LogType = 1"), [("it s  x .qlp8",)])
            self.assertEqual(archive.rows("SELECT BuildTitle FROM {H}"), [("it s  x .qlp8",)])
        finally:
            archive.close()


if __name__ == "__main__":
    e2e.main()
