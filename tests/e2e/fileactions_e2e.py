#!/usr/bin/env python3
"""qlrun with the file package: copy, move, delete, directories, attributes, exists and touch."""
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import time

import e2e

PROJECT = "fileactions.qlp8"


class FileActions(e2e.PackageTest):
    def write(self, name, content="x"):
        path = self.path(name) if isinstance(name, str) else os.path.join(self.tmp.encode(), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w" if isinstance(content, str) else "wb") as f:
            f.write(content)
        return path

    def run_target(self, target, program=None, preexec=None, **variables):
        args = [e2e.project(PROJECT), target] + [a for k, v in variables.items() for a in ("--var", "%s=%s" % (k, v))]
        if preexec is None:
            return self.run_qlrun(*args, program=program)
        done = subprocess.run([program or e2e.QLRUN, "--no-log", *args], env=self.env, cwd=self.tmp,
                              capture_output=True, text=True, timeout=60, preexec_fn=preexec)
        return done.returncode, done.stdout, done.stderr

    def tree(self, root):
        return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, files in os.walk(root) for f in files)


class Copy(FileActions):
    def test_recursive_copy_then_a_run_that_keeps_existing_files(self):
        for name in ("src/a.txt", "src/b.txt", "src/sub/c.txt", "src/skip.md", "src/.hidden/d.txt"):
            self.write(name, name)
        code, out, err = self.run_target("CopyForce", SRC="src", DST="dst")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assert_all_lines_formatted(out)
        self.assertIn("Copying files: src/*.txt -> dst", out)
        for name in ("a.txt", "b.txt", "sub/c.txt"):
            self.assertIn("Copied src/%s to dst/%s\n" % (name, name), out)
        self.assertIn("SUCCESS  [Copy File(s) [ src/*.txt -> dst ]]  3 files copied", out)
        # A hidden folder is not entered; nothing else is left in the destination.
        self.assertEqual(self.tree(self.path("dst")), ["a.txt", "b.txt", "sub/c.txt"])
        with open(self.path("dst", "sub", "c.txt")) as f:
            self.assertEqual(f.read(), "src/sub/c.txt")

        code, out, _ = self.run_target("CopyKeep", SRC="src", DST="dst")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertEqual(out.count("Skipping existing file dst/"), 3)
        self.assertRegex(out, r"ERROR    \[Copy File\(s\) \[ src/\*\.txt -> dst \]\]  \S+:\d+:\d+: "
                              r"Failing because zero files copied")

    def test_the_plain_copy_and_the_fast_one_leave_the_same_files_and_lines(self):
        # Force makes the folders, whose files the fast copy takes as new; the three sources all go
        # to one name, so the second meets a file it did not expect and looks again as elsewhere.
        for name in ("src/a.txt", "src/b.txt", "src/c.txt", "src/sub/d.txt"):
            self.write(name, name)
        os.chmod(self.path("src", "b.txt"), 0o600)
        os.utime(self.path("src", "sub", "d.txt"), ns=(1500000000123456789, 1500000000123456789))
        results = []
        for plain in ("1", "0"):
            self.env["QL_PLAIN_COPY"] = plain
            dst = "dst" + plain
            runs = [self.run_project([e2e.action("action.files.copy", FileSpec="src/*.txt", Target=dst + "/all",
                                                 Force="true", Recurse="true")]),
                    self.run_project([e2e.action("action.files.copy", FileSpec="src/*.txt", Target=dst + "/one/x.txt",
                                                 TargetIsDir="false", Force="true", Overwrite="false")])]
            files = {}
            for d, _, names in os.walk(self.path(dst)):
                for n in names:
                    p = os.path.join(d, n)
                    st = os.stat(p)
                    with open(p) as f:
                        files[os.path.relpath(p, self.path(dst))] = (f.read(), stat.S_IMODE(st.st_mode), st.st_mtime_ns)
            lines = [(code, re.sub(r"\d\d:\d\d:\d\d|in \d+\.\d+ s", "", out.replace(dst, "DST"))) for code, out, _ in runs]
            results.append((lines, files))
        del self.env["QL_PLAIN_COPY"]
        self.assertEqual(results[0], results[1])
        (all_run, one_run), files = results[1]
        self.assertEqual(all_run[0], e2e.RC_OK, all_run[1])
        self.assertEqual(one_run[0], e2e.RC_OK, one_run[1])
        self.assertEqual(one_run[1].count("Skipping existing file DST/one/x.txt"), 2)
        self.assertEqual(sorted(files), ["all/a.txt", "all/b.txt", "all/c.txt", "all/sub/d.txt", "one/x.txt"])
        self.assertEqual(files["all/b.txt"][1], 0o600)
        self.assertEqual(files["all/sub/d.txt"][2], 1500000000123456789)
        self.assertIn(files["one/x.txt"][0], ("src/a.txt", "src/b.txt", "src/c.txt"))

    def test_a_fifo_that_the_pattern_matches_is_never_waited_on(self):
        self.write("src/a.txt", "a")
        os.mkfifo(self.path("src", "pipe.txt"))  # no writer ever comes
        code, out, err = self.run_target("CopyForce", SRC="src", DST="dst")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)  # refused at once, not waited on
        self.assertIn("Failed to copy File : src/pipe.txt -> dst/pipe.txt", out)
        self.assertFalse(os.path.exists(self.path("dst", "pipe.txt")))

    def test_a_missing_source_names_the_spec(self):
        code, out, _ = self.run_target("CopyOne", SRC="nowhere/x.txt", DST="dst/x.txt")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn('File not found "nowhere/x.txt"', out)
        self.assertIn("Failing because zero files copied", out)
        self.assertFalse(os.path.exists(self.path("dst")))

    def test_a_destination_inside_the_source_is_not_copied_into_itself(self):
        for name in ("src/a.txt", "src/sub/b.txt"):
            self.write(name)
        code, out, err = self.run_target("CopyForce", SRC="src", DST="src/copy")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.tree(self.path("src", "copy")), ["a.txt", "sub/b.txt"])

    def test_odd_names_are_copied_byte_for_byte(self):
        names = [b"line\nbreak.txt", b"bad-\xff\xfe.txt", ("n" * 250 + ".txt").encode()]
        for name in names:
            self.write(b"src/" + name, b"data")
        code, out, err = self.run_target("CopyForce", SRC="src", DST="dst")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(sorted(os.listdir(self.path("dst").encode())), sorted(names))
        self.assertIn("3 files copied", out)

    def test_a_name_too_long_for_the_system_fails_with_its_reason(self):
        self.write("src/a.txt")
        code, out, _ = self.run_target("CopyOne", SRC="src/a.txt", DST="dst/" + "n" * 300 + ".txt")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Failed to copy File : src/a.txt -> dst/" + "n" * 300, out)
        self.assertIn("Win32 Error : File name too long", out)
        self.assertEqual(os.listdir(self.path("dst")), [])

    def test_an_unreadable_folder_is_a_file_not_found(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every folder")
        self.write("locked/a.txt")
        os.chmod(self.path("locked"), 0)
        try:
            code, out, _ = self.run_target("CopyOne", SRC="locked/*.txt", DST="dst")
        finally:
            os.chmod(self.path("locked"), 0o755)
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn('File not found "locked/*.txt"', out)

    def test_a_full_disk_leaves_no_part_of_the_file_under_any_name(self):
        self.write("src/big.txt", "z" * 200000)
        self.write("dst/big.txt", "old")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

        code, out, _ = self.run_target("CopyOne", SRC="src/big.txt", DST="dst/big.txt", preexec=limit)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Win32 Error : File too large", out)
        self.assertEqual(os.listdir(self.path("dst")), ["big.txt"])
        with open(self.path("dst", "big.txt")) as f:
            self.assertEqual(f.read(), "old")

    def test_move_renames_and_counts(self):
        for name in ("src/a.txt", "src/b.txt"):
            self.write(name)
        code, out, err = self.run_target("Move", SRC="src", DST="dst")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Moved src/a.txt to dst/a.txt", out)
        self.assertIn("2 files moved", out)
        self.assertEqual(os.listdir(self.path("src")), [])


class Delete(FileActions):
    def test_files_of_one_folder_are_deleted_and_a_bare_name_is_refused(self):
        for name in ("d/a.txt", "d/b.txt", "d/keep.md", "d/sub/c.txt"):
            self.write(name)
        code, out, err = self.run_target("Delete", SRC="d/*.txt")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Deleting files matching filespec: d/*.txt", out)
        self.assertIn("SUCCESS  [Delete File(s) [ d/*.txt ]]  2 files deleted.", out)
        self.assertEqual(self.tree(self.path("d")), ["keep.md", "sub/c.txt"])

        code, out, _ = self.run_target("Delete", SRC="keep.md")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Unable to delete files: keep.md", out)
        self.assertIn("File spec must include a path", out)
        self.assertIn("Failing because 0 files deleted.", out)

    def test_a_read_only_file_fails_with_the_reason(self):
        path = self.write("d/ro.txt")
        os.chmod(path, 0o444)
        code, out, _ = self.run_target("Delete", SRC="d/ro.txt")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Error deleting file : d/ro.txt", out)
        self.assertIn("Error Reason: Permission denied", out)
        self.assertTrue(os.path.exists(path))


class Directories(FileActions):
    def test_a_missing_directory_is_deleted_already_unless_that_fails_the_action(self):
        code, out, _ = self.run_target("DeleteDir", DIR="gone")
        self.assertEqual(code, e2e.RC_OK)
        self.assertIn("Delete directory not necessary because directory does not exist: gone", out)
        code, out, _ = self.run_target("DeleteDirStrict", DIR="gone")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Delete directory not necessary because directory does not exist: gone", out)

    def test_a_tree_is_deleted_without_following_its_links(self):
        outside = self.write("outside/keep.txt")
        self.write("tree/a.txt")
        os.chmod(self.write("tree/sub/ro.txt"), 0o444)
        self.write("tree/.hidden/h.txt")
        os.symlink(self.path("outside"), self.path("tree", "sub", "link"))
        code, out, err = self.run_target("DeleteTree", DIR="tree")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Directory deleted: tree", out)
        self.assertFalse(os.path.lexists(self.path("tree")))
        self.assertTrue(os.path.exists(outside))

    def test_a_link_to_a_folder_is_removed_as_the_link(self):
        # Named with or without a trailing separator, the link goes and the folder it leads to
        # keeps everything, attributes included.
        for name in ("link", "link/"):
            with self.subTest(name=name):
                target = self.write("target/keep.txt")
                os.chmod(self.write("target/sub/ro.txt"), 0o444)
                os.symlink(self.path("target"), self.path("link"))
                code, out, err = self.run_target("DeleteTree", DIR=name)
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("Directory deleted: " + name, out)
                self.assertFalse(os.path.lexists(self.path("link")))
                self.assertEqual(self.tree(self.path("target")), ["keep.txt", "sub/ro.txt"])
                self.assertTrue(os.path.exists(target))
                self.assertEqual(stat.S_IMODE(os.stat(self.path("target", "sub", "ro.txt")).st_mode), 0o444)
                shutil.rmtree(self.path("target"))

    def test_create_with_and_without_force(self):
        code, out, _ = self.run_target("CreateDir", DIR="a/b/c")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Unable to create directory: a/b/c", out)
        self.assertIn("No such file or directory", out)
        code, out, _ = self.run_target("CreateDirForce", DIR="a\\b\\c")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("Created directory: a/b/c", out)
        self.assertTrue(os.path.isdir(self.path("a", "b", "c")))
        code, out, _ = self.run_target("CreateDir", DIR="a/b/c")
        self.assertIn("Directory already exists: a/b/c", out)


class Attributes(FileActions):
    def keeps_user_attributes(self, path):
        try:
            os.setxattr(path, "user.probe", b"1")
            return True
        except OSError:
            return False

    def test_attributes_are_set_read_back_and_cleared(self):
        path = self.write("f/a.txt")
        self.write("f/sub/a.txt")
        if not self.keeps_user_attributes(path):
            code, out, _ = self.run_target("HideAndCheck", SRC="f/a.txt")
            self.assertEqual(code, e2e.RC_RUNFAILED)
            self.assertIn("Error Processing File f/a.txt: The file system keeps no file attributes", out)
            return
        code, out, err = self.run_target("HideAndCheck", SRC="f/a.txt")
        # Read-only now, so the delete that follows is refused.
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Processed File : f/a.txt", out)
        self.assertIn("Attributes for files successfully changed", out)
        self.assertIn('Found file "f/a.txt"', out)
        self.assertIn("Error Reason: Permission denied", out)
        self.assertEqual(os.getxattr(path, "user.dosattrib"), b"0x2")
        self.assertEqual(os.stat(path).st_mode & 0o222, 0)
        code, out, err = self.run_target("ClearAttributes", SRC="f/a.txt")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertNotIn("user.dosattrib", os.listxattr(path))
        self.assertTrue(os.stat(path).st_mode & stat.S_IWUSR)

    def test_exists_finds_by_wild_card_and_reports_a_miss(self):
        self.write("e/one.log")
        code, out, _ = self.run_target("Exists", SRC="e/*.log")
        self.assertEqual(code, e2e.RC_OK)
        self.assertIn("Found a match (one.log) for the File Spec (e/*.log)", out)
        code, out, _ = self.run_target("Exists", SRC="e/*.txt")
        self.assertEqual(code, e2e.RC_OK)
        self.assertIn("INFO     [Check If [ e/*.txt ] Exists]  No match found for File Spec (e/*.txt)", out)


class Touch(FileActions):
    def test_touch_writes_even_seconds_that_a_second_run_reads_back(self):
        path = self.write("t/a.txt")
        self.write("t/sub/b.txt")
        os.utime(self.path("t", "sub", "b.txt"), (0, 1_000_000_000 + 3661))
        code, out, err = self.run_target("Touch", SRC="t/a.txt", When="2021-03-04 05:06:07")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Touched: t/a.txt", out)
        self.assertIn("Processed 1 file(s)", out)
        first = os.stat(path).st_mtime_ns
        self.assertEqual(first % 2_000_000_000, 0)
        code, _, _ = self.run_target("Touch", SRC="t/a.txt", When="2021-03-04 05:06:07")
        self.assertEqual(os.stat(path).st_mtime_ns, first)
        # The date alone keeps each file's own time of day.
        before = time.localtime(os.stat(self.path("t", "sub", "b.txt")).st_mtime)
        code, out, err = self.run_target("TouchDateOnly", SRC="t/*.txt", When="2021-03-04 05:06:07")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Processed 2 file(s)", out)
        after = time.localtime(os.stat(self.path("t", "sub", "b.txt")).st_mtime)
        self.assertEqual(after[:3], (2021, 3, 4))
        self.assertEqual((after.tm_hour, after.tm_min, after.tm_sec), (before.tm_hour, before.tm_min, before.tm_sec & ~1))

    def test_a_read_only_file_is_skipped_and_logged_so(self):
        path = self.write("t/ro.txt")
        os.utime(path, (0, 1_000_000_000))
        os.chmod(path, 0o444)
        code, out, _ = self.run_target("Touch", SRC="t/ro.txt", When="2021-03-04 05:06:07")
        self.assertEqual(code, e2e.RC_OK)
        self.assertIn("Skipped read only file: t/ro.txt", out)
        self.assertNotIn("Touched: t/ro.txt", out)
        self.assertIn("Processed 0 file(s)", out)
        self.assertEqual(os.stat(path).st_mtime, 1_000_000_000)

    def test_a_file_that_cannot_be_touched_fails_the_run_whatever_folder_follows(self):
        self.write("t/a.txt")
        os.makedirs(self.path("t", "1-bad"))
        os.symlink(self.path("nowhere"), self.path("t", "1-bad", "gone.txt"))
        self.write("t/2-good/b.txt")
        code, out, _ = self.run_target("TouchDateOnly", SRC="t/*.txt", When="2021-03-04 05:06:07")
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Error touching file: t/1-bad/gone.txt", out)
        self.assertRegex(out, r"ERROR    .*Processed 2 file\(s\) before error occurred")


class Package(FileActions):
    def test_the_installed_tree_loads_the_package(self):
        prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", e2e.BUILD, "--prefix", prefix], check=True, capture_output=True)
        self.assertTrue(os.path.isfile(os.path.join(prefix, "lib", "quillon8", "packages", "filepack.so")))
        self.env.pop("LD_LIBRARY_PATH", None)
        self.write("src/a.txt")
        code, out, err = self.run_target("CopyOne", program=os.path.join(prefix, "bin", "qlrun"),
                                         SRC="src/a.txt", DST="dst/a.txt")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("1 files copied", out)

    def test_without_the_package_the_types_are_unknown(self):
        os.remove(os.path.join(self.env["QL_MACHINE_DIR"], "Quillon8.ini"))
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[DisabledPackages]\nfilepack.so=\n")  # it loads unlisted otherwise
        _, out, _ = self.run_target("CopyOne", SRC="a", DST="b")
        self.assertIn('Unknown object type "action.files.copy"', out)
        self.assertNotIn("files copied", out)


if __name__ == "__main__":
    e2e.main()
