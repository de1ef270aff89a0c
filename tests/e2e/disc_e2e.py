#!/usr/bin/env python3
"""qlrun with the disc package: ISO files made from file selections and checked with xorriso (UDF ones
with udfinfo, 7-Zip's UDF reader and, as root where the kernel can, a loop mount), burns
to a recorder alias that names a stdio pseudo-drive (a test write, a real write that reads back,
an ISO burnt unchanged), check ready and erase, the bad inputs, and the one lock of disc actions."""
import glob
import os
import re
import subprocess
import threading
import time

import e2e

XORRISO = "/usr/bin/xorriso"


def selection(folder, path, pattern, destination, recurse=False):
    """One line of a file list: a folder or a file, where it goes on the disc."""
    return '"%s","","%s","%s","%s","%s","NO"' % ("FOLDER" if folder else "FILE", path, pattern,
                                               "YES" if recurse else "NO", destination)


def iso_listing(path):
    """The paths of an image as its Joliet tree names them, and its volume label."""
    done = subprocess.run([XORRISO, "-abort_on", "FATAL", "-rockridge", "off", "-indev", path, "-find", "/",
                           "-exec", "lsdl"], capture_output=True, text=True, check=True)
    names = sorted(line.split("'")[1] for line in done.stdout.splitlines() if "'" in line and "'/'" not in line)
    label = re.search(r"Volume id\s*:\s*'([^']*)'", done.stderr)
    return names, label.group(1) if label else None


def extract(path, inner):
    target = path + ".extracted"
    subprocess.run([XORRISO, "-abort_on", "FATAL", "-rockridge", "off", "-indev", path, "-osirrox", "on",
                    "-extract", inner, target], capture_output=True, check=True)
    with open(target, "rb") as f:
        data = f.read()
    os.remove(target)
    return data


def udf_info(path):
    """What udftools' reader says of an image's UDF file system, as a dictionary."""
    done = subprocess.run(["udfinfo", path], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("udfinfo refused %s: %s" % (path, done.stderr))
    return dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)


def udf_files(path, target):
    """Every file of an image's UDF tree, read by 7-Zip's UDF reader: image path -> bytes."""
    subprocess.run(["7z", "x", "-tudf", "-y", "-o" + target, path], capture_output=True, check=True)
    files = {}
    for folder, _, names in os.walk(target):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                files["/" + os.path.relpath(full, target)] = f.read()
    return files


def iso_descriptors(path):
    """Which ISO 9660 trees an image carries: its primary one, and Joliet."""
    done = subprocess.run(["isoinfo", "-d", "-i", path], capture_output=True, text=True)
    return {"iso9660": "CD-ROM is in ISO 9660 format" in done.stdout, "joliet": "Joliet with UCS level" in done.stdout}


class Disc(e2e.PackageTest):
    PACKAGES_USED = ("discpack",)

    def setUp(self):
        super().setUp()
        self.write("src/a.txt", "alpha\n")
        self.write("src/b.txt", "beta\n")
        self.write("src/skip.log", "not this\n")
        self.write("one.dat", "single file\n")
        self.disc = self.path("drive", "disc.img")
        os.makedirs(os.path.dirname(self.disc))
        self.define_aliases(Backup="stdio:%s WARP DRIVE" % self.disc)

    def define_aliases(self, **aliases):
        section = "[CDBurning]\n" + "".join("BurnerAlias%d=%s\nBurner%d=%s\n" % (i, name, i, burner)
                                             for i, (name, burner) in enumerate(aliases.items()))
        self.use_packages(*self.PACKAGES_USED, more=section)

    def files(self):
        return [selection(True, self.path("src"), "*.txt", "\\docs"), selection(False, self.path("one.dat"), "", "\\")]

    def create_iso(self, iso, files=None, **props):
        return e2e.action("action.iso.create", description="Make ISO", isofile=iso, volumelabel="BACKUP1",
                          fileliststr="\r\n".join(files or self.files()), **props)

    def assert_no_leftovers(self, folder):
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])

    def test_create_iso_from_two_selections(self):
        iso = self.path("out", "backup.iso")
        os.makedirs(os.path.dirname(iso))
        code, out, err = self.run_project([self.create_iso(iso, reportfilesadded=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertRegex(out, r"Image Size is : \d+KB")
        self.assertIn("ISO file writtten.", out)
        self.assertIn("Added File: %s to : \\" % self.path("one.dat"), out)
        names, label = iso_listing(iso)
        self.assertEqual(names, ["/docs", "/docs/a.txt", "/docs/b.txt", "/one.dat"])
        self.assertEqual(label, "BACKUP1")
        self.assertEqual(extract(iso, "/docs/b.txt"), b"beta\n")
        self.assert_no_leftovers(self.path("out"))

    UDF_CONTENT = {"/docs/a.txt": b"alpha\n", "/docs/b.txt": b"beta\n", "/one.dat": b"single file\n",
                   "/deep/a name = with signs.txt": b"signs\n"}

    def udf_selections(self):
        self.write("odd/a name = with signs.txt", "signs\n")
        return self.files() + [selection(True, self.path("odd"), "*.txt", "\\deep")]

    def test_udf_images_hold_every_file(self):
        # genisoimage lays UDF beside ISO 9660: Joliet on or off, the ISO 9660 tree stays.
        for joliet in (False, True):
            with self.subTest(joliet=joliet):
                iso = self.path("udf-%s.iso" % joliet)
                code, out, err = self.run_project([self.create_iso(iso, self.udf_selections(), udffs=True,
                                                                   jolietfs=joliet)])
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn("ISO file writtten.", out)
                info = udf_info(iso)
                self.assertEqual((info["udfrev"], info["lvid"], info["numfiles"], info["integrity"]),
                                 ("1.02", "BACKUP1", "4", "closed"), info)
                self.assertEqual(udf_files(iso, self.path("x-%s" % joliet)), self.UDF_CONTENT)
                self.assertEqual(iso_descriptors(iso), {"iso9660": True, "joliet": joliet})
                self.assert_no_leftovers(self.tmp)
        self.assertEqual(glob.glob(os.path.join(self.env["TMPDIR"], "qludf-*")), [])

    def test_a_udf_burn_to_the_pseudo_drive(self):
        burn = dict(description="Burn", cdburner="Backup", volumelabel="BACKUP1", udffs=True,
                    fileliststr="\r\n".join(self.udf_selections()))
        code, out, err = self.run_project([e2e.action("action.burner.burn", **burn)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Burn successful.", out)
        self.assertEqual(udf_info(self.disc)["udfrev"], "1.02")
        self.assertEqual(udf_files(self.disc, self.path("x")), self.UDF_CONTENT)
        self.assertEqual(iso_descriptors(self.disc), {"iso9660": True, "joliet": True})
        # A UDF image is laid out whole: a session to take in is refused, and the disc kept.
        with open(self.disc, "rb") as f:
            before = f.read()
        code, out, err = self.run_project([e2e.action("action.burner.burn", importsession=True, **burn)])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("A UDF image cannot take in the medium's last session", out)
        with open(self.disc, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_stopping_a_udf_layout_ends_the_tool(self):
        # A stand-in for genisoimage that never finishes: only the stop can end it.
        pid_file = self.path("tool.pid")
        tool = self.write("slowtools/genisoimage", "#!/bin/sh\necho $$ > '%s'\nexec sleep 60\n" % pid_file)
        os.chmod(tool, 0o755)
        self.env["PATH"] = os.path.dirname(tool) + os.pathsep + self.env["PATH"]
        iso = self.path("stopped.iso")
        project = self.write_project([self.create_iso(iso, udffs=True)])

        def tool_running(match, proc):
            for _ in range(300):
                if os.path.exists(pid_file) and os.path.getsize(pid_file):
                    return
                time.sleep(0.05)
            self.fail("the tool did not start")

        code, out, err = self.interrupt(project, [("Creating ISO File System", tool_running), "Stop signalled."])
        self.assertNotEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Waiting to abort...", out)
        self.assertRegex(out, r"ERROR    \[Make ISO\] .*: Aborting\.\n")
        with open(pid_file) as f:
            pid = int(f.read())
        try:
            with open("/proc/%d/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:
            state = "gone"
        self.assertIn(state, ("gone", "Z"), "the tool outlived the stop")
        self.assertFalse(os.path.exists(iso))
        self.assertEqual(glob.glob(os.path.join(self.env["TMPDIR"], "qludf-*")), [])

    def test_a_udf_image_mounted_by_the_kernel(self):
        iso = self.path("mounted.iso")
        code, out, err = self.run_project([self.create_iso(iso, self.udf_selections(), udffs=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        if os.geteuid() != 0:
            self.skipTest("a loop mount needs root; the image was read by udfinfo and 7-Zip only")
        mnt = self.path("mnt")
        os.makedirs(mnt)
        done = subprocess.run(["mount", "-o", "loop,ro", "-t", "udf", iso, mnt], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest("this kernel does not mount UDF here (%s); the image was read by udfinfo and 7-Zip only"
                          % done.stderr.strip())
        try:
            read = {}
            for folder, _, names in os.walk(mnt):
                for name in names:
                    with open(os.path.join(folder, name), "rb") as f:
                        read["/" + os.path.relpath(os.path.join(folder, name), mnt)] = f.read()
            self.assertEqual(read, self.UDF_CONTENT)
        finally:
            subprocess.run(["umount", mnt], capture_output=True)

    def test_a_fifo_that_a_pattern_matches_is_left_out_without_a_wait(self):
        os.mkfifo(self.path("src", "pipe.txt"))  # no writer ever comes
        iso = self.path("fifo.iso")
        code, out, err = self.run_project([self.create_iso(iso)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('WARNING  [Make ISO]  Cannot open file "%s". It is not a regular file' % self.path("src", "pipe.txt"),
                      out)
        self.assertEqual(iso_listing(iso)[0], ["/docs", "/docs/a.txt", "/docs/b.txt", "/one.dat"])

    def test_a_partial_image_that_a_killed_run_left_goes_with_the_next_run(self):
        import fcntl
        iso = self.path("out", "backup.iso")
        busy = self.write("out/.backup.iso.qltmp0", "being written")
        abandoned = self.write("out/.backup.iso.qltmp1", "x" * 1000)
        other = self.write("out/.other.iso.qltmp0", "another image's")
        with open(busy) as held:
            fcntl.flock(held, fcntl.LOCK_EX)  # as a running build holds its own
            code, out, err = self.run_project([self.create_iso(iso)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertFalse(os.path.exists(abandoned))
        self.assertTrue(os.path.exists(busy))
        self.assertTrue(os.path.exists(other))
        self.assertEqual(iso_listing(iso)[0], ["/docs", "/docs/a.txt", "/docs/b.txt", "/one.dat"])

    def test_burns_to_the_pseudo_drive(self):
        burn = dict(description="Burn", cdburner="Backup", volumelabel="BACKUP1", fileliststr="\r\n".join(self.files()))
        code, out, err = self.run_project([e2e.action("action.burner.burn", testwrite=True, **burn)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        for line in ("Using burner [stdio:%s WARP DRIVE]" % self.disc, "Media in drive is : [Disk]",
                     "Test Write mode active.. not actually burning.", "Burn successful."):
            self.assertIn(line, out)
        self.assertFalse(os.path.exists(self.disc), "a test write writes nothing")

        code, out, err = self.run_project([e2e.action("action.burner.burn", closedisc=True, burnverificationlevel="@Full", **burn)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("STATUS : Verifying", out)
        self.assertIn("STATUS : Completed", out)
        names, label = iso_listing(self.disc)
        self.assertEqual(names, ["/docs", "/docs/a.txt", "/docs/b.txt", "/one.dat"])
        self.assertEqual(extract(self.disc, "/one.dat"), b"single file\n")

        # The next session brings the last one's files along.
        self.write("late.txt", "later\n")
        more = dict(burn, fileliststr=selection(False, self.path("late.txt"), "", "\\"), importsession=True)
        code, out, err = self.run_project([e2e.action("action.burner.burn", **more)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Importing previous sessions...done", out)
        self.assertEqual(iso_listing(self.disc)[0], ["/docs", "/docs/a.txt", "/docs/b.txt", "/late.txt", "/one.dat"])
        self.assertEqual(extract(self.disc, "/docs/a.txt"), b"alpha\n")

        code, out, err = self.run_project([e2e.action("action.cd-dvd.erase", description="Erase", cdburner="Backup",
                                                      quickerase=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Erasing done.", out)
        self.assertEqual(os.path.getsize(self.disc), 0)
        self.assert_no_leftovers(os.path.dirname(self.disc))

    def test_burn_iso_and_check_ready(self):
        iso = self.path("made.iso")
        code, out, err = self.run_project([
            self.create_iso(iso),
            e2e.action("action.burner.checkready", description="Ready", cdburner="Backup", action1="@cdatEject",
                       action2="@cdatLoad", action3="@cdatCheckDiscReady_Fail", action4="@cdatEject"),
            e2e.action("action.burner.burniso", description="Burn ISO", cdburner="Backup", isofile=iso,
                       ejectafter=True, burnverificationlevel="@Quick")])
        self.assertEqual(code, e2e.RC_OK, out + err)
        for line in ("Disc ejected", "Disc loaded", "Waiting for media..", "Media in drive is : [Disk]",
                     "Burn successful.", "Ejecting media...", "Media Ejected."):
            self.assertIn(line, out)
        self.assertEqual(out.count("Disc ejected"), 1, "the steps after a ready disc are skipped")
        with open(iso, "rb") as made, open(self.disc, "rb") as burnt:
            self.assertEqual(made.read(), burnt.read())

        code, out, err = self.run_project([
            e2e.action("action.burner.burniso", description="Burn ISO", cdburner="Backup", isofile=self.path("no.iso"))])
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("ISO file not found: %s" % self.path("no.iso"), out)

    def test_bad_input(self):
        self.write("big/huge.bin", "")
        os.truncate(self.path("big", "huge.bin"), 5 * 1024 ** 3)
        iso = self.path("bad.iso")
        cases = [
            ("an alias nobody defined", e2e.action("action.burner.burn", description="Burn", cdburner="Nobody",
                                                   fileliststr=self.files()[1]),
             "Error : invalid Burner Alias format - please redefine your alias"),
            ("a selection naming nothing", self.create_iso(iso, [selection(False, self.path("nothing.txt"), "", "\\")]),
             "Error: %s does not exist" % self.path("nothing.txt")),
            ("5 GB for a CD", self.create_iso(iso, [selection(False, self.path("big", "huge.bin"), "", "\\")],
                                              failifbigimage=True, maximagesize=650),
             "Image Size is too big : 5120MB - Max set at 650MB"),
        ]
        for name, action, line in cases:
            with self.subTest(name):
                code, out, err = self.run_project([action])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(line, out)
                self.assertFalse(os.path.exists(iso))
                self.assert_no_leftovers(self.tmp)

    def test_a_file_gone_while_the_image_is_written(self):
        # The big file's blocks come first; the small one is taken away meanwhile.
        self.write("src/aa_big.bin", "")
        os.truncate(self.path("src", "aa_big.bin"), 600 * 1024 ** 2)
        self.write("src/zz_late.txt", "going\n" * 500000)
        iso = self.path("gone.iso")
        project = self.write_project([self.create_iso(iso, [selection(True, self.path("src"), "*.*", "\\")])])
        stop = threading.Event()

        def remove_once_writing():
            while not stop.is_set():
                if glob.glob(self.path(".gone.iso.qltmp*")):
                    os.truncate(self.path("src", "zz_late.txt"), 0)
                    os.remove(self.path("src", "zz_late.txt"))
                    return
                time.sleep(0.002)

        watcher = threading.Thread(target=remove_once_writing)
        watcher.start()
        try:
            code, out, err = self.run_qlrun(project)
        finally:
            stop.set()
            watcher.join()
        self.assertFalse(os.path.exists(self.path("src", "zz_late.txt")), "the file went away: " + out)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Error writing ISO file : ", out, out)
        self.assertFalse(os.path.exists(iso))
        self.assert_no_leftovers(self.tmp)

    def test_cancel_mid_burn_keeps_the_disc(self):
        with open(self.disc, "wb") as f:
            f.write(b"old session")
        self.write("huge/big.bin", "")
        os.truncate(self.path("huge", "big.bin"), 3 * 1024 ** 3)
        project = self.write_project([e2e.action(
            "action.burner.burn", description="Burn", cdburner="Backup",
            fileliststr=selection(False, self.path("huge", "big.bin"), "", "\\"))])
        # The first interrupt stops the build after the action, the second terminates the action.
        code, out, err = self.interrupt(project, ["STATUS : Writing Data", "Stop signalled."])
        self.assertNotEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Waiting to abort...", out)
        self.assertIn("Aborting burn", out)
        self.assertIn("Error burning : ", out)
        with open(self.disc, "rb") as f:
            self.assertEqual(f.read(), b"old session")
        self.assert_no_leftovers(os.path.dirname(self.disc))

    def test_disc_actions_in_parallel_branches_take_turns(self):
        for side in "AB":
            for i in range(40):
                self.write("%s/f%02d.txt" % (side, i), side * 100)
        branches = [e2e.action("action.iso.create", description="ISO " + side, isofile=self.path(side + ".iso"),
                               reportfilesadded=True,
                               fileliststr=selection(True, self.path(side), "*.txt", "\\"))
                    for side in "AB"]
        group = e2e.action("action.group.parallel", children=branches, description="Both")
        code, out, err = self.run_project([group])
        self.assertEqual(code, e2e.RC_OK, out + err)
        owners = [m.group(1) for m in re.finditer(r"\[ISO (A|B)\]", out)]
        turns = [o for i, o in enumerate(owners) if i == 0 or owners[i - 1] != o]
        self.assertEqual(len(turns), 2, "the two runs interleaved: " + "".join(turns))


class DiscStartup(e2e.PackageTest):
    """The package loads without the disc libraries; they come with the first disc action."""
    PACKAGES_USED = ("discpack",)

    def mapped(self, project):
        maps = self.path("maps")
        self.env["QL_MAPS_AT_EXIT"] = maps
        self.env["LD_PRELOAD"] = os.path.join(e2e.BUILD, "testpackages", "qlmapsatexit.so")
        self.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:" + self.env.get("ASAN_OPTIONS", "")
        code, out, err = self.run_qlrun(project)
        with open(maps) as f:
            return code, out + err, {os.path.basename(line.split()[-1]) for line in f if ".so" in line}

    def test_the_disc_libraries_load_with_the_first_disc_action(self):
        self.write("a.txt", "a")
        plain = self.write_project([e2e.action("action.variable.set", variablename="V", newvalue="x")], ["V"])
        code, out, libraries = self.mapped(plain)
        self.assertEqual(code, e2e.RC_OK, out)
        # No disc type in the project: the package itself waits closed, and its media part with it.
        self.assertNotIn("discpack.so", libraries)
        self.assertEqual([n for n in libraries if re.match(r"lib(isofs|burn)|discpack-", n)], [])
        iso = self.write_project([e2e.action("action.iso.create", isofile=self.path("a.iso"),
                                             fileliststr=selection(False, self.path("a.txt"), "", "\\"))])
        code, out, libraries = self.mapped(iso)
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertTrue({"discpack.so", "discpack-media.so"} <= libraries
                        and any(n.startswith("libisofs") for n in libraries),
                        sorted(libraries))


if __name__ == "__main__":
    e2e.main()
