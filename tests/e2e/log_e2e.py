#!/usr/bin/env python3
"""Black-box tests of the builds qlrun records: the log archive it writes, the exports a project makes
of it, the trim of old builds, password values kept out of it, and archives it cannot use."""
import glob
import os
import shutil
import signal
import sqlite3
import subprocess
import threading
import time
import xml.etree.ElementTree as ElementTree

import e2e

SECRET = "Zq7-hunter-42"


def holds(path, text):
    """Whether the file holds the text in either encoding the archive may store it in."""
    with open(path, "rb") as f:
        data = f.read()
    return text.encode("utf-8") in data or text.encode("utf-16-le") in data


class Archive:
    """The tables of an archive file, read with sqlite3 (each table is named after the file)."""

    def __init__(self, path):
        self.base = os.path.splitext(os.path.basename(path))[0]
        self.db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)

    def close(self):
        self.db.close()

    def rows(self, sql, *values):
        return self.db.execute(sql.format(M='"%s"' % self.base, H='"%s:QLBuildHistory"' % self.base,
                                          T='"%s:QLMessages"' % self.base), values).fetchall()

    def builds(self):
        """The builds kept (a trimmed build stays as a row marked deleted)."""
        return self.rows("SELECT BuildID, Result, BuildStopped FROM {H} WHERE (Deleted IS NULL OR Deleted = 0)"
                         " ORDER BY StartTime")

    def items(self):
        return [name for (name,) in self.rows("SELECT ItemName FROM {M} ORDER BY LogID")]

    def messages(self):
        return [text for (text,) in self.rows("SELECT Message FROM {T} ORDER BY MessageID")]


class Running:
    """qlrun started in the background; wait_for blocks until a line of its output holds a text."""

    def __init__(self, test, *args):
        self.lines = []
        self.seen = threading.Condition()
        self.proc = subprocess.Popen([e2e.QLRUN, *args], env=test.env, cwd=test.tmp, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.reader = threading.Thread(target=self.read)
        self.reader.start()

    def read(self):
        for line in self.proc.stdout:
            with self.seen:
                self.lines.append(line)
                self.seen.notify_all()

    def wait_for(self, text):
        with self.seen:
            return self.seen.wait_for(lambda: any(text in line for line in self.lines), 30)

    def interrupt(self):
        self.proc.send_signal(signal.SIGINT)
        return self.finish()

    def finish(self):
        try:
            code = self.proc.wait(30)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
            self.reader.join()
        err = self.proc.stderr.read()
        self.proc.stdout.close()
        self.proc.stderr.close()
        return code, "".join(self.lines), err


class Recording(e2e.QlrunTest):
    def copy(self, source, name=None):
        path = os.path.join(self.tmp, name or os.path.basename(source))
        shutil.copy(source, path)
        return path

    def test_the_archive_holds_the_build_and_the_exports_read_it(self):
        xml_out, text_out = os.path.join(self.tmp, "log.xml"), os.path.join(self.tmp, "log.txt")
        code, out, err = self.run_qlrun("--log", "a.qll8", "--var", "SECRET=" + SECRET, "--var", "XMLOUT=" + xml_out,
                                        "--var", "TEXTOUT=" + text_out, e2e.project("log_build.qlp8"), log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(err, "")
        archive = Archive(os.path.join(self.tmp, "a.qll8"))
        try:
            builds = archive.builds()
            self.assertEqual(len(builds), 1)
            self.assertEqual(builds[0][1:], (1, 0), "succeeded, not stopped")
            items = archive.items()
            for name in ("Prepare", "Default", "Show the token", "Export as XML", "Export as text"):
                self.assertIn(name, items)
            self.assertLess(items.index("Prepare"), items.index("Default"), "the dependency first")
            self.assertTrue(any("token ***** in use" in text for text in archive.messages()), archive.messages())
        finally:
            archive.close()

        with open(xml_out, encoding="utf-8") as f:
            xml = f.read()
        self.assertTrue(xml.startswith('<?xml version = "1.0" encoding="UTF-8"?>'), xml[:80])
        root = ElementTree.fromstring(xml.encode("utf-8"))
        self.assertEqual(root.tag, "ql6log")
        names = [element.get("name") for element in root.iter() if element.tag in ("actionlist", "action")]
        self.assertIn("Prepare", names)
        self.assertIn("Show the token", names)

        with open(text_out, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertTrue(any(line.endswith("Target : Prepare") for line in lines), lines)
        self.assertTrue(any("Action : Show the token" in line for line in lines), lines)
        self.assertTrue(any("token ***** in use" in line for line in lines), lines)

    def test_no_password_value_reaches_the_console_the_archive_or_its_side_files(self):
        xml_out, text_out = os.path.join(self.tmp, "log.xml"), os.path.join(self.tmp, "log.txt")
        code, out, err = self.run_qlrun("--log", "a.qll8", "--var", "SECRET=" + SECRET, "--var", "XMLOUT=" + xml_out,
                                        "--var", "TEXTOUT=" + text_out, e2e.project("log_build.qlp8"), log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("token ***** in use", out)
        self.assertNotIn(SECRET, out + err)
        for path in (xml_out, text_out, os.path.join(self.tmp, "a.qll8")):
            self.assertFalse(holds(path, SECRET), path)

        # The write-ahead log holds the rows while the build runs; it is read before the close folds it in.
        running = Running(self, "--log", "b.qll8", "--var", "SECRET=" + SECRET, e2e.project("log_waits.qlp8"))
        try:
            self.assertTrue(running.wait_for("[Wait for the signal]  Running"), "".join(running.lines))
            wal = os.path.join(self.tmp, "b.qll8-wal")
            end = time.monotonic() + 20
            while time.monotonic() < end and not (os.path.exists(wal) and holds(wal, "token ***** in use")):
                time.sleep(0.05)
            self.assertTrue(holds(wal, "token ***** in use"), "the masked row is in the write-ahead log")
            self.assertFalse(holds(wal, SECRET))
        finally:
            code, out, err = running.interrupt()
        self.assertEqual(code, e2e.RC_RUNABORTED, out + err)
        self.assertNotIn(SECRET, out + err)
        for path in glob.glob(os.path.join(self.tmp, "b.qll8*")):
            self.assertFalse(holds(path, SECRET), path)

    def test_the_default_archive_is_named_after_the_project_or_placed_by_its_qllcfg(self):
        project = self.copy(e2e.example("hello.qlp8"), "My Build+1.qlp8")
        code, out, err = self.run_qlrun(project, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(err, "")
        beside = os.path.join(self.tmp, "My Build_1.qll8")
        self.assertTrue(os.path.isfile(beside), os.listdir(self.tmp))

        logs = os.path.join(self.tmp, "logs", "deep")
        with open(os.path.join(self.tmp, "My Build+1.qllcfg"), "w") as f:
            f.write("[default]\ndefault=%s\n" % logs)
        code, out, err = self.run_qlrun(project, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        archive = Archive(os.path.join(logs, "My Build_1.qll8"))
        try:
            self.assertEqual(len(archive.builds()), 1)
        finally:
            archive.close()

    def test_the_newest_25_builds_are_kept(self):
        project = self.copy(e2e.example("hello.qlp8"))
        path = os.path.join(self.tmp, "hello.qll8")
        first = None
        for run in range(26):
            code, out, err = self.run_qlrun(project, log=True)
            self.assertEqual(code, e2e.RC_OK, out + err)
            if first is None:
                archive = Archive(path)
                first = archive.builds()[0][0]
                archive.close()
        archive = Archive(path)
        try:
            ids = [build[0] for build in archive.builds()]
            self.assertEqual(len(ids), 25)
            self.assertNotIn(first, ids)
            self.assertEqual(archive.rows("SELECT COUNT(*) FROM {M} WHERE BuildID = ?", first), [(0,)])
        finally:
            archive.close()

    def test_no_log_writes_no_archive(self):
        project = self.copy(e2e.example("hello.qlp8"))
        code, out, err = self.run_qlrun("--no-log", project, log=True)
        self.assertEqual(code, e2e.RC_OK, out + err)
        written = [name for _, _, files in os.walk(self.tmp) for name in files
                   if ".qll" in name or name.endswith(".ql8lck")]
        self.assertEqual(written, [])


class Unusable(e2e.QlrunTest):
    def test_an_archive_held_by_another_run_costs_the_second_build_its_log(self):
        first = Running(self, "--log", "a.qll8", e2e.project("log_waits.qlp8"))
        try:
            self.assertTrue(first.wait_for("[Wait for the signal]  Running"), "".join(first.lines))
            code, out, err = self.run_qlrun("--log", "a.qll8", e2e.example("hello.qlp8"), log=True)
        finally:
            first_code, first_out, first_err = first.interrupt()
        self.assertEqual(code, e2e.RC_OK, err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("Log file is locked by another Quillon instance", err)
        self.assertIn("SUCCESS  Build succeeded", out)
        self.assertEqual(first_code, e2e.RC_RUNABORTED, first_out + first_err)
        self.assertEqual(first_err, "")
        archive = Archive(os.path.join(self.tmp, "a.qll8"))
        try:
            self.assertEqual([build[1:] for build in archive.builds()], [(0, 1)], "only the first, stopped")
        finally:
            archive.close()

    def test_log_and_no_log_exclude_each_other(self):
        code, out, err = self.run_qlrun("--log", "a.qll8", "--no-log", e2e.example("hello.qlp8"), log=True)
        self.assertEqual(code, e2e.RC_INVALIDARGS)
        self.assertEqual(err, "qlrun: --log and --no-log cannot be given together.\n")
        self.assertEqual(out, "")

    def test_files_it_cannot_use_leave_the_build_unrecorded_and_untouched(self):
        with open(os.path.join(self.tmp, "notes.qll8"), "wb") as f:
            f.write(b"these are my notes, not a database\n" * 50)
        cases = [
            ("notes.qll8", "notes.qll8"),
            ("notes.txt", "Log files must have extension : .qll8"),
            ("missing/dir/a.qll8", "Unable to read log file: Error creating log file!"),
        ]
        if os.geteuid() != 0:  # root writes into a read-only folder all the same
            os.makedirs(os.path.join(self.tmp, "readonly"))
            os.chmod(os.path.join(self.tmp, "readonly"), 0o500)
            self.addCleanup(os.chmod, os.path.join(self.tmp, "readonly"), 0o700)
            cases.append(("readonly/a.qll8", "Unable to read log file"))
        for name, text in cases:
            with self.subTest(archive=name):
                before = sorted(os.listdir(self.tmp))
                with open(os.path.join(self.tmp, "notes.qll8"), "rb") as f:
                    notes = f.read()
                code, out, err = self.run_qlrun("--log", name, e2e.example("hello.qlp8"), log=True)
                self.assertEqual(code, e2e.RC_OK, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(text, err)
                self.assertIn("the build is not recorded", err)
                self.assertIn("Hello, world!", out)
                self.assertEqual(sorted(os.listdir(self.tmp)), before)
                with open(os.path.join(self.tmp, "notes.qll8"), "rb") as f:
                    self.assertEqual(f.read(), notes)


if __name__ == "__main__":
    e2e.main()
