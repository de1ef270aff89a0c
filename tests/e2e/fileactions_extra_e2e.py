#!/usr/bin/env python3
"""qlrun with the file package: variables saved to and loaded from INI files, file-set copies,
random values, the lock-file and mutex container, and the image actions."""
import hashlib
import os
import resource
import shutil
import signal
import struct
import subprocess
import time
import uuid
import zlib

import e2e

# Outside tools the checks use (the image tools from the image packages the setup installs).
CONVERT, IDENTIFY, EXIV2, JPEGTRAN = "/usr/bin/convert", "/usr/bin/identify", "/usr/bin/exiv2", "/usr/bin/jpegtran"


# Enumeration values, written bare.
ENUMS = {"ToNewFilename", "ToNewDir", "EditInputImages", "PixelResize", "PercentageResize", "AutoRotate", "Rotate90",
         "FreeRotate", "ResizeWhenTooBig", "UseFileSet"}


def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"


def quoted(text):
    return '"%s"' % "".join("\\" + c if c in '\\"+=>' else c for c in text)


def action(type_id, children="", locals_="", **props):
    """One action in the project language; a str is quoted, a list one quoted line per entry."""
    lines = ["action.%s" % type_id, "begin"]
    for key, value in props.items():
        if isinstance(value, list):
            lines.append("%s = %s" % (key.lower(), " +\n".join(quoted(v) for v in value)))
        elif isinstance(value, bool):
            lines.append("%s = %s" % (key.lower(), "true" if value else "false"))
        elif isinstance(value, str) and not value.startswith(("rf", "of", "jpt", "mm")) and value not in ENUMS:
            lines.append("%s = %s" % (key.lower(), quoted(value)))
        else:
            lines.append("%s = %s" % (key.lower(), value))
    lines.append("id = %s" % gid())
    return "\n".join(lines + [locals_, children, "end"])


def variable(name, vtype="btString", default=None):
    body = ["variable", "begin", "name = %s" % name, "variabletype = %s" % vtype]
    if default is not None:
        body.append("defaultvalue = %s" % (default if default.isdigit() else '"%s"' % default))
    return "\n".join(body + ["end"])


def fileset_define(name, base, pattern):
    return "\n".join([
        "action.fileset.define", "begin", "filesetname = %s" % name, "id = %s" % gid(),
        "fileset", "begin", 'basedirectory = "%s"' % base, "sortascending = true", "sortby = fsNameASCII",
        "fileset.patternlist", "begin", "name = PATTERNLIST", "fileset.pattern", "begin",
        "includedattributes = FilesOnly", 'item = "%s"' % pattern, "recurse = true", "end", "end", "end", "end"])


def png(path, width, height, bits=8):
    """A grey PNG written by hand: one bit a pixel makes even a huge one small and quick."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + b"\x80" * ((width * bits + 7) // 8)
    packer = zlib.compressobj(1)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bits, 0, 0, 0, 0)) +
                chunk(b"IDAT", data) + chunk(b"IEND", b""))


def tool(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


class Extra(e2e.PackageTest):
    def write(self, name, content="x"):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w" if isinstance(content, str) else "wb") as f:
            f.write(content)
        return path

    def project(self, targets, variables=()):
        """Writes a project of named targets (each a list of actions) and answers its path."""
        parts = ["project", "begin", 'name = "Extra"', "projectid = %s" % gid()]
        for name, actions in targets.items():
            parts += ["target", "begin", "name = %s" % name, "targetid = %s" % gid(), "rootaction", "begin"]
            parts += actions + ["end", "end"]
        parts += list(variables) + ["end"]
        path = self.path("project-%s.qlp8" % uuid.uuid4().hex[:8])
        with open(path, "w") as f:
            f.write("\n".join(parts) + "\n")
        return path

    def run_project(self, project, target, **variables):
        args = [project, target] + [a for k, v in variables.items() for a in ("--var", "%s=%s" % (k, v))]
        return self.run_qlrun(*args)

    def start(self, project, target, **variables):
        args = [e2e.QLRUN, "--no-log", project, target] + [a for k, v in variables.items()
                                                           for a in ("--var", "%s=%s" % (k, v))]
        return subprocess.Popen(args, env=self.env, cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)

    def wait_for_line(self, proc, text, seconds=30):
        seen = []
        end = time.monotonic() + seconds
        for line in proc.stdout:
            seen.append(line)
            if text in line:
                return "".join(seen)
            self.assertLess(time.monotonic(), end, "".join(seen))
        self.fail("no line with %r in:\n%s" % (text, "".join(seen)))


class Variables(Extra):
    def test_saved_with_a_key_and_loaded_into_another_namespace(self):
        ini = self.path("vars.ini")
        save = action("variables.savetoini", inifile="%INI%", variables=["Name", "Secret", "Count"],
                      encryptionkey="k3y and more")
        inner = [variable("Name"), variable("Secret", "btPassword"), variable("Count", "btInteger", "0")]
        load = action("variables.loadfromini", inifile="%INI%", variables=["Name", "Secret", "Count"],
                      variabletypes=["String", "string", "INTEGER"], encryptionkey="k3y and more")
        log = action("variables.logvalues", variablestolog=["Name", "Secret", "Count"])
        group = action("group", locals_="\n".join(inner), children="\n".join([load, log]))
        outer_log = action("variables.logvalues", variablestolog=["Name"])
        project = self.project({"Save": [save], "Load": [group, outer_log]},
                               [variable("Name", default="outer"), variable("Secret", "btPassword"),
                                "variable\nbegin\nname = Count\nvariabletype = btInteger\ndefaultvalue = 42\nend"])
        code, out, err = self.run_project(project, "Save", INI=ini, Name="alpha value", Secret="s3cret!")
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('Variable "Secret" value saved', out)
        self.assertIn("Variables successfully saved", out)
        with open(ini, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("[QLVariables]", text)
        self.assertIn("Count=42", text)
        self.assertNotIn("alpha value", text)
        self.assertNotIn("s3cret!", text)
        self.assertRegex(text, r"Name=\S{8,}")

        code, out, err = self.run_project(project, "Load", INI=ini)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('Set string variable "Name" to: "alpha value"', out)
        self.assertIn('Set integer variable "Count" to: 42', out)
        self.assertIn("Variables successfully loaded", out)
        self.assertIn("Name = alpha value", out)
        self.assertIn("Count = 42", out)
        self.assertNotIn("s3cret!", out)
        # The project's own variable outside the group kept its value.
        self.assertIn("Name = outer", out)

    def test_load_failures_name_the_variable(self):
        ini = self.write("vars.ini", "[QLVariables]\nFlag=maybe\nNum=7\n")
        cases = [
            (dict(variables=["Flag"], variabletypes=["Boolean"]), e2e.RC_OK, 'Set boolean variable "Flag" to: True'),
            (dict(variables=["Num"], variabletypes=["Float"]), e2e.RC_RUNFAILED, "Invalid value for variable type: Float"),
            (dict(variables=["Missing"], variabletypes=["String"]), e2e.RC_RUNFAILED, "Variable not found in INI: Missing"),
            (dict(variables=["Nobody"], variabletypes=["String"]), e2e.RC_RUNFAILED, "Variable not defined: Nobody"),
            (dict(variables=["Num"], variabletypes=["Integer"], inifile="%INI%.gone"), e2e.RC_RUNFAILED,
             ".gone does not exist."),
        ]
        for props, rc, message in cases:
            with self.subTest(message):
                props.setdefault("inifile", "%INI%")
                project = self.project({"Load": [action("variables.loadfromini", **props)]},
                                       [variable("Flag", "btBoolean", "True"), variable("Num", "btInteger", "1"),
                                        variable("Missing")])
                code, out, _ = self.run_project(project, "Load", INI=ini)
                self.assertEqual(code, rc, out)
                self.assertIn(message, out)


    def test_a_password_is_never_saved_in_the_clear(self):
        # Without a key the save fails naming the variable and the file keeps what it held; a value
        # stored in the clear before still loads.
        ini = self.write("vars.ini", "[QLVariables]\nP=old clear value\nName=kept\n")
        # The check before the build already refuses it; the cases below show the action's own refusal.
        project = self.project({"Save": [action("variables.savetoini", inifile="%INI%", saveall=True)]},
                               [variable("P", "btPassword")])
        code, out, err = self.run_project(project, "Save", INI=ini, P="hunter2secret")
        self.assertEqual(code, 11, out + err)
        self.assertNotIn("hunter2secret", out + err)
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "a") as f:
            f.write("[Validation]\nValidateOnRun=0\n")
        cases = [(dict(variables=["Name", "P"]), 'Password variable "P" is not written to the INI file without an '
                                                 'encryption key'),
                 (dict(saveall=True), 'Password variable "P" is not written')]
        for props, message in cases:
            with self.subTest(props=props):
                project = self.project({"Save": [action("variables.savetoini", inifile="%INI%", **props)]},
                                       [variable("Name"), variable("P", "btPassword")])
                code, out, err = self.run_project(project, "Save", INI=ini, Name="new", P="hunter2secret")
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertNotIn("hunter2secret", out)
                with open(ini) as f:
                    self.assertEqual(f.read(), "[QLVariables]\nP=old clear value\nName=kept\n")
                self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("vars.ini.")], [])
        load = action("variables.loadfromini", inifile="%INI%", variables=["P"], variabletypes=["String"])
        project = self.project({"Load": [load, action("variables.logvalues", variablestolog=["P"])]},
                               [variable("P", "btPassword")])
        code, out, err = self.run_project(project, "Load", INI=ini)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('Set string variable "P" to: "****"', out)
        # Nor does a load write a missing password variable in the clear.
        create = action("variables.loadfromini", inifile="%INI%", variables=["Q"], variabletypes=["String"],
                        failifvariablenotininifile=False, createvarininiifnotexists=True)
        project = self.project({"Load": [create]}, [variable("Q", "btPassword")])
        code, out, err = self.run_project(project, "Load", INI=ini, Q="hunter2secret")
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn('Password variable "Q" is not written to the INI file without an encryption key', out)
        with open(ini) as f:
            self.assertNotIn("hunter2secret", f.read())

    def test_a_full_disk_leaves_the_old_file(self):
        # The third value does not fit under the file-size limit: the save fails and the file keeps
        # its old content (the erased section and the first keys included), with no copy left.
        old = "[Other]\nkeep=1\n[QLVariables]\nA=old a\nGone=old\n"
        ini = self.write("vars.ini", old)
        save = action("variables.savetoini", inifile="%INI%", variables=["A", "B", "C"])
        project = self.project({"Save": [save]}, [variable("A"), variable("B"), variable("C")])

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

        done = subprocess.run([e2e.QLRUN, "--no-log", project, "Save", "--var", "INI=" + ini, "--var", "A=new a",
                               "--var", "B=new b", "--var", "C=" + "c" * 80000], env=self.env, cwd=self.tmp,
                              capture_output=True, text=True, timeout=60, preexec_fn=limit)
        self.assertEqual(done.returncode, e2e.RC_RUNFAILED, done.stdout + done.stderr)
        self.assertIn("Error Opening Ini File : Unable to write to " + ini, done.stdout)
        with open(ini) as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n.startswith("vars.ini")), ["vars.ini"])


class FileSetCopy(Extra):
    def test_a_file_set_copied_keeping_its_hierarchy(self):
        for name in ("src/a.txt", "src/sub/b.txt", "src/sub/deeper/c.txt", "src/skip.md"):
            self.write(name, name)
        project = self.project({"Copy": [fileset_define("set", "%SRC%", "*.txt"),
                                         action("fileset.copymove", filesetname="set", destinationfolder="%DST%")]})
        code, out, err = self.run_project(project, "Copy", SRC=self.path("src"), DST=self.path("dst"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Using FileSet: set", out)
        self.assertIn("Finished Copying files in FileSet set", out)
        found = sorted(os.path.relpath(os.path.join(d, f), self.path("dst"))
                       for d, _, files in os.walk(self.path("dst")) for f in files)
        self.assertEqual(found, ["a.txt", "sub/b.txt", "sub/deeper/c.txt"])
        with open(self.path("dst", "sub", "deeper", "c.txt")) as f:
            self.assertEqual(f.read(), "src/sub/deeper/c.txt")
        # A second run meets the copies: the default mode fails on the first one.
        code, out, _ = self.run_project(project, "Copy", SRC=self.path("src"), DST=self.path("dst"))
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Error : Destination file %s already exists." % self.path("dst", "a.txt"), out)

    def test_a_pattern_leaving_the_base_cannot_write_outside_the_destination(self):
        # "/../src2/*.txt" lists x/src/../src2/a.txt, which is not below the base x/src once ".."
        # is taken out: it goes flat into the destination with the warning, never to out/../src2.
        self.write("x/src/in.txt", "in")
        self.write("x/src2/a.txt", "a")
        self.write("x/src2b/sub/b.txt", "b")
        for move in (False, True):
            with self.subTest(move=move):
                project = self.project({"Copy": [
                    fileset_define("set", "%SRC%", "*.txt"),
                    fileset_define("up", "%SRC%", "/../src2/*.txt"),
                    fileset_define("near", "%SRC%", "/../src2b/*.txt"),
                    action("fileset.copymove", filesetname="set", destinationfolder="%DST%", move=move),
                    action("fileset.copymove", filesetname="up", destinationfolder="%DST%", move=move),
                    action("fileset.copymove", filesetname="near", destinationfolder="%DST%", move=move)]})
                code, out, err = self.run_project(project, "Copy", SRC=self.path("x", "src"), DST=self.path("out"))
                self.assertEqual(code, e2e.RC_OK, out + err)
                for name in ("x/src2/a.txt", "x/src2b/sub/b.txt"):
                    self.assertIn("WARNING : File %s not contained within FileSet base directory" % self.path(name),
                                  out)
                self.assertEqual(sorted(os.listdir(self.path("out"))), ["a.txt", "b.txt", "in.txt"])
                self.assertFalse(os.path.exists(self.path("src2")))
                self.assertFalse(os.path.exists(self.path("src2b")))
                self.assertEqual(os.path.exists(self.path("x", "src2", "a.txt")), not move)
                shutil.rmtree(self.path("out"))
                for name in ("x/src/in.txt", "x/src2/a.txt", "x/src2b/sub/b.txt"):
                    self.write(name, name)

    def test_a_deleted_set_never_reaches_through_a_linked_folder(self):
        keep = self.write("outside/keep.txt")
        self.write("base/a.txt")
        self.write("base/sub/b.txt")
        os.symlink(self.path("outside"), self.path("base", "sub", "lnk"))
        project = self.project({"Delete": [fileset_define("set", "%BASE%", "*.txt"),
                                           action("fileset.deletefiles", filesetname="set")]})
        code, out, err = self.run_project(project, "Delete", BASE=self.path("base"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Deleted 2 files.", out)
        self.assertTrue(os.path.exists(keep))
        self.assertTrue(os.path.islink(self.path("base", "sub", "lnk")))
        self.assertFalse(os.path.exists(self.path("base", "a.txt")))

    def test_a_second_set_of_the_same_name_is_renamed_with_a_warning(self):
        self.write("one/a.txt")
        self.write("two/b.txt")
        project = self.project({
            "One": [fileset_define("set", "%ONE%", "*.txt")],
            "Two": [fileset_define("set", "%TWO%", "*.txt"),
                    action("fileset.copymove", filesetname="set", destinationfolder="%DST%")]})
        code, out, err = self.run_project(project, "Two", ONE=self.path("one"), TWO=self.path("two"),
                                          DST=self.path("dst"))
        self.assertRegex(out, r'WARNING .*FileSet name "set" is taken by another file set: this one is named '
                              r'"Copy_of_set", and actions that name "set" use the other one')
        self.assertIn("FileSet Copy_of_set defined.", out)

    def test_termination_mid_copy_leaves_no_half_copied_file(self):
        os.makedirs(self.path("src"))
        sizes = {}
        for i in range(24):
            name = "f%d.bin" % i
            with open(self.path("src", name), "wb") as f:
                f.write(os.urandom(1 << 20) * 32)
            sizes[name] = os.path.getsize(self.path("src", name))
        project = self.project({"Copy": [fileset_define("set", "%SRC%", "*.bin"),
                                         action("fileset.copymove", filesetname="set", destinationfolder="%DST%")]})
        proc = self.start(project, "Copy", SRC=self.path("src"), DST=self.path("dst"))
        try:
            self.wait_for_line(proc, "Copying " + self.path("src", "f0.bin"))
            proc.send_signal(signal.SIGINT)
            time.sleep(0.05)
            proc.send_signal(signal.SIGINT)
            out = proc.communicate(timeout=60)[0]
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertNotEqual(proc.returncode, e2e.RC_OK, out)
        left = os.listdir(self.path("dst"))
        # On a fast disk the stop may land only after the last file; what must hold either way is
        # that every name present holds a whole copy.
        self.assertLessEqual(len(left), len(sizes), out)
        for name in left:
            self.assertIn(name, sizes, "a file under a name of its own: %s" % name)
            self.assertTrue(open(self.path("dst", name), "rb").read() == open(self.path("src", name), "rb").read())


class Random(Extra):
    def test_integers_stay_in_range_and_a_bad_range_fails(self):
        show = action("variables.logvalues", variablestolog=["R"])
        project = self.project({
            "Same": [action("randomnumber.generate", variable="R", lowerrange=5, range=5), show],
            "Pair": [action("randomnumber.generate", variable="R", lowerrange=1, range=3), show],
            "Real": [action("randomnumber.generate", variable="R", randint=False), show],
            "Bad": [action("randomnumber.generate", variable="R", lowerrange=10, range=1)],
        }, [variable("R", "btVariant")])
        code, out, _ = self.run_project(project, "Same")
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertIn("R set to 5", out)
        for _ in range(3):
            code, out, _ = self.run_project(project, "Pair")
            self.assertRegex(out, r"R = [12]\n")
        code, out, _ = self.run_project(project, "Real")
        self.assertRegex(out, r"R = 0(\.\d+)?")
        code, out, _ = self.run_project(project, "Bad")
        self.assertEqual(code, e2e.RC_RUNFAILED)
        self.assertIn("Lower range cannot be greater than Upper range", out)


class Mutex(Extra):
    def mutex_project(self, mode, timeout=False, hold_ms=90000):
        props = dict(mode=mode, filename="%LOCK%", mutexname="%NAME%")
        if timeout:
            props.update(enabletimeout=True, timeoutlength=1)
        inside = action("delay", delay=hold_ms, description="inside the lock")
        return self.project({
            "Hold": [action("mutex", children=inside, **props)],
            "Take": [action("mutex", children=action("delay", delay=0, description="took the lock"), **props)],
        })

    def test_a_second_build_waits_for_the_lock_file_and_times_out(self):
        project = self.mutex_project("mmFileLock", timeout=True)
        lock = self.path("build.lock")
        holder = self.start(project, "Hold", LOCK=lock)
        try:
            self.wait_for_line(holder, "Using file : " + lock)
            time.sleep(0.5)
            started = time.monotonic()
            waiter = self.start(project, "Take", LOCK=lock)
            out = waiter.communicate(timeout=150)[0]
            code = waiter.returncode
            self.assertEqual(code, e2e.RC_RUNFAILED, out)
            self.assertIn("Action Timed out.", out)
            self.assertNotIn("took the lock", out)
            self.assertGreaterEqual(time.monotonic() - started, 59)
        finally:
            holder.kill()
            holder.wait()
        # The holder is gone: the lock is free again.
        code, out, _ = self.run_project(project, "Take", LOCK=lock)
        self.assertEqual(code, e2e.RC_OK, out)

    def test_a_holder_killed_leaves_the_mutex_abandoned_for_the_next_taker(self):
        name = "ql-e2e-" + uuid.uuid4().hex
        project = self.mutex_project("mmGlobalMutex")
        holder = self.start(project, "Hold", NAME=name)
        try:
            self.wait_for_line(holder, "Mutex acquired...")
            holder.send_signal(signal.SIGKILL)
            holder.wait()
            code, out, _ = self.run_project(project, "Take", NAME=name)
            self.assertEqual(code, e2e.RC_OK, out)
            self.assertIn("Accessing mutex Global\\" + name, out)
            self.assertIn("Mutex acquired...was abandoned by previous owner.", out)
            # Released properly this time.
            code, out, _ = self.run_project(project, "Take", NAME=name)
            self.assertIn("Mutex acquired...\n", out)
            self.assertNotIn("abandoned", out)
        finally:
            if holder.poll() is None:
                holder.kill()
                holder.wait()
            digest = hashlib.sha256(("Global\\" + name).encode()).hexdigest()
            for folder in ("/run/lock",):
                try:
                    os.remove(os.path.join(folder, "Quillon8-%s.lock" % digest))
                except OSError:
                    pass

    def test_a_lock_file_that_cannot_be_made_fails_at_once(self):
        project = self.mutex_project("mmFileLock")
        for lock in ("/proc/ql-e2e.lock", self.path("missing-folder", "x.lock")):
            with self.subTest(lock):
                code, out, _ = self.run_project(project, "Take", LOCK=lock)
                self.assertEqual(code, e2e.RC_RUNFAILED, out)
                self.assertIn("Unable to open lock file " + lock + " : ", out)
                self.assertNotIn("took the lock", out)


class Images(Extra):
    def jpeg(self, name, size="64x48", orientation=None):
        path = self.path(name)
        subprocess.run([CONVERT, "-size", size, "gradient:red-blue", "-quality", "90", path], check=True)
        if orientation:
            subprocess.run([EXIV2, "-M", "set Exif.Image.Orientation Short %d" % orientation, "modify", path],
                           check=True, capture_output=True)
        return path

    def orientation(self, path):
        return tool(EXIV2, "-q", "-g", "Exif.Image.Orientation", "-Pv", path)

    def test_an_exif_six_jpeg_turned_losslessly(self):
        src = self.jpeg("photo.jpg", orientation=6)
        expected = self.path("expected.jpg")
        subprocess.run([JPEGTRAN, "-copy", "all", "-rotate", "90", "-outfile", expected, src], check=True)
        project = self.project({"Auto": [action("jpeg.lossless.tranform", inputfilename="%IMG%")]})
        code, out, err = self.run_project(project, "Auto", IMG=src)
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Processed image: %s, Auto EXIF transform: top right side - rotate 90\u00b0" % src, out)
        self.assertEqual(self.orientation(src), "1")
        self.assertEqual(tool(IDENTIFY, "-format", "%wx%h", src), "48x64")
        self.assertEqual(tool(IDENTIFY, "-format", "%#", src), tool(IDENTIFY, "-format", "%#", expected))
        # Nothing asks for a turn any more.
        code, out, _ = self.run_project(project, "Auto", IMG=src)
        self.assertIn("top left side - no rotation necessary", out)

    def test_resize_with_each_filter_gives_the_asked_size(self):
        src = self.path("in.png")
        png(src, 100, 80)
        filters = ["rfNone", "rfTriangle", "rfHermite", "rfBell", "rfBSpline", "rfLanczos3", "rfMitchell", "rfNearest",
                   "rfLinear", "rfFastLinear", "rfBilinear", "rfBicubic", "rfProjectBW", "rfProjectWB"]
        actions = [action("image.manipulate", inputfilename="%IMG%", outputlocation="ToNewFilename",
                          outputfilename=self.path("out", f + ".png"), resizeimage="PixelResize",
                          resizepixelwidth=37, resizepixelheight=23, maintainaspectratio=False, resizealgorithm=f)
                   for f in filters]
        os.makedirs(self.path("out"))
        code, out, err = self.run_project(self.project({"Resize": actions}), "Resize", IMG=src)
        self.assertEqual(code, e2e.RC_OK, out + err)
        for f in filters:
            self.assertEqual(tool(IDENTIFY, "-format", "%wx%h", self.path("out", f + ".png")), "37x23", f)

    def test_rotate_mirror_and_convert_into_a_new_folder(self):
        src = self.jpeg("a.jpg", size="40x20", orientation=6)
        project = self.project({"Go": [action("image.manipulate", inputfilename="%IMG%", outputdir="%OUT%",
                                              rotateimage="AutoRotate", outputformat="ofPNG", detailedoutput=True),
                                       action("image.manipulate", inputfilename="%IMG%", outputdir="%OUT%",
                                              outputformat="ofJPG", rotateimage="Rotate90", outputpreservedirs=False)]})
        code, out, err = self.run_project(project, "Go", IMG=src, OUT=self.path("out"))
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn("Autorotate - Top right side - rotate 90", out)
        self.assertEqual(tool(IDENTIFY, "-format", "%wx%h", self.path("out", "a.png")), "20x40")
        self.assertEqual(tool(IDENTIFY, "-format", "%m %wx%h", self.path("out", "a.jpg")), "JPEG 20x40")
        # A second run meets its own results.
        code, out, _ = self.run_project(project, "Go", IMG=src, OUT=self.path("out"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("File already exists: " + self.path("out", "a.png"), out)

    def test_bad_images_fail_with_a_clear_message(self):
        good = self.path("good.png")
        png(good, 50, 50)
        truncated = self.write("truncated.png", open(good, "rb").read()[:60])
        huge = self.path("huge.png")
        png(huge, 30000, 30000, bits=1)
        fake = self.path("fake.jpg")
        shutil.copy(good, fake)
        project = self.project({
            "Flip": [action("image.manipulate", inputfilename="%IMG%", outputlocation="EditInputImages",
                            flipimage=True)],
            "Lossless": [action("jpeg.lossless.tranform", inputfilename="%IMG%", transform="jptRotate90")],
            "Odd": [action("image.manipulate", inputfilename="%IMG%", outputlocation="ToNewFilename",
                           outputfilename="%OUT%")],
        })
        code, out, _ = self.run_project(project, "Flip", IMG=truncated)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Cannot load image: ", out)
        code, out, _ = self.run_project(project, "Flip", IMG=huge)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Cannot load image: ", out)
        # A PNG under a JPEG name is read as what it is and written as its name says.
        code, out, _ = self.run_project(project, "Flip", IMG=fake)
        self.assertEqual(code, e2e.RC_OK, out)
        self.assertEqual(tool(IDENTIFY, "-format", "%m", fake), "JPEG")
        shutil.copy(good, fake)
        code, out, _ = self.run_project(project, "Lossless", IMG=fake)
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn("Error transforming image: " + fake, out)
        self.assertEqual(open(fake, "rb").read(), open(good, "rb").read())
        code, out, _ = self.run_project(project, "Odd", IMG=good, OUT=self.path("x.nosuchformat"))
        self.assertEqual(code, e2e.RC_RUNFAILED, out)
        self.assertIn('the format "nosuchformat" cannot be written', out)
        self.assertFalse(os.path.exists(self.path("x.nosuchformat")))


if __name__ == "__main__":
    e2e.main()
