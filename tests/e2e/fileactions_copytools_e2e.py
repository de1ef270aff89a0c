#!/usr/bin/env python3
"""qlrun with the xcopy and robocopy actions against a fake tool that records its arguments, and the
bad input of the program-running actions.

Neither copy tool exists here: QL_XCOPY names the xcopy stand-in, the machine INI's "Robocopy"
section the robocopy one."""
import glob
import os
import re
import subprocess
import sys
import uuid

import e2e
from e2e import FAKE_TOOL, action

XCOPY, ROBOCOPY = "action.xcopy", "action.robocopy.copy"
MOVE, MIRROR, JOB = "action.robocopy.move", "action.robocopy.mirror", "action.robocopy.job.execute"
DOSCMD, CLOSE = "action.doscmd.execute", "action.process.close"
MARCH_5_2024 = 45356  # days since 30 December 1899


def project(actions, variables=()):
    return e2e.project_text(actions, variables, "Iterators")


class CopyTools(e2e.PackageTest):
    PROJECT_NAME = "Iterators"

    def setUp(self):
        super().setUp()
        self.argv_file = os.path.join(self.tmp, "argv")
        self.env.update(QL_XCOPY=FAKE_TOOL, FAKE_ARGV_FILE=self.argv_file, FAKE_LIST_SWITCH="/EXCLUDE:")
        self.src, self.dst = os.path.join(self.tmp, "src"), os.path.join(self.tmp, "dst")
        os.makedirs(self.src)
        self.set_robocopy(FAKE_TOOL)

    def set_robocopy(self, location):
        self.use_packages("filepack", more="" if location is None else "[Robocopy]\nLocation=%s\n" % location)

    def run_project(self, actions, variables=(), **vars):
        if os.path.exists(self.argv_file):
            os.remove(self.argv_file)
        return super().run_project(actions, variables, **vars)

    def tool_argv(self):
        """The fake tool's working folder and its arguments, or None when it did not run."""
        if not os.path.exists(self.argv_file):
            return None
        with open(self.argv_file) as f:
            lines = f.read().splitlines()
        return lines[0], lines[1:]

    def temp_leftovers(self):
        return glob.glob(os.path.join(self.env["TMPDIR"], "**", "xcp*"), recursive=True)

    # ---- xcopy ---------------------------------------------------------------------------------

    def test_xcopy_recursive_copy_reaches_the_tool_as_built(self):
        code, out, err = self.run_project([action(XCOPY, Source=self.src + "/*.txt", Destination=self.dst,
                                                  XCopyMode="@mdRecursive", CopyEmptyDirectories=True, Verify=True)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertIn('Using command line: xcopy "%s/*.txt" "%s/" /Y /I /S /E /V' % (self.src, self.dst), out)
        self.assertEqual(self.tool_argv(),
                         (os.path.realpath(self.src), [self.src + "/*.txt", self.dst + "/", "/Y", "/I", "/S", "/E", "/V"]))

    def test_xcopy_switches(self):
        # (properties, the switches after /Y /I)
        cases = [
            (dict(CopyFilesChnagedAfter=True, ChangedAfterDate=MARCH_5_2024), ["/D:3-5-2024"]),
            (dict(CopyNewerFiles=True, CopyFilesChnagedAfter=True, ChangedAfterDate=MARCH_5_2024),
             ["/D", "/D:3-5-2024"]),
            (dict(XCopyMode="@mdTest", CopyEmptyDirectories=True), ["/L"]),
            (dict(XCopyMode="@mdDirStructure", CopyEmptyDirectories=True), ["/T", "/E"]),
            (dict(TurnOffArchiveBit=True), []),
            (dict(OnlyArchiveFiles=True), ["/A"]),
            (dict(OnlyArchiveFiles=True, TurnOffArchiveBit=True, XCopyLogMode="@logQuiet"), ["/Q", "/M"]),
            (dict(XCopyLogMode="@logVerbose", CopyHiddenAndSys=True, OverwriteReadOnly=True, CopyAttributes=True,
                  OnlyFilesThatAlreadyExist=True, CopyNetworkedFiles=True, IgnoreErrors=True,
                  CopyUsingShortNames=True, CopyFileAuditSettings=True, CopyEncryptedIfNotSupportedInDest=True,
                  CopyOwnershipAndACL=True),
             ["/F", "/H", "/R", "/K", "/U", "/Z", "/C", "/N", "/X", "/G", "/O"]),
        ]
        for props, switches in cases:
            with self.subTest(props=props):
                code, out, err = self.run_project([action(XCOPY, Source=self.src, Destination=self.dst + "/",
                                                          **props)])
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(self.tool_argv()[1], [self.src, self.dst + "/", "/Y", "/I"] + switches)

    def test_xcopy_exclude_list_is_written_passed_and_removed(self):
        # (exclude lines, exit code of the tool, whether a list is passed, warning expected)
        cases = [(["obj", "%EMPTY%", "debug\\"], 0, True, False),
                 (["*.tmp"], 4, True, True),
                 (["%EMPTY%", ""], 0, False, False)]
        for lines, tool_exit, listed, warned in cases:
            with self.subTest(lines=lines):
                self.env["FAKE_EXIT"] = str(tool_exit)
                code, out, err = self.run_project(
                    [action(XCOPY, Source=self.src, Destination=self.dst, ExcludeFiles="\r\n".join(lines))],
                    ["EMPTY"])
                self.assertEqual(code, e2e.RC_OK if tool_exit == 0 else e2e.RC_RUNFAILED, out + err)
                args = self.tool_argv()[1]
                switch = [a for a in args if a.startswith("/EXCLUDE:")]
                if listed:
                    self.assertEqual(len(switch), 1, args)
                    self.assertTrue(os.path.basename(switch[0][len("/EXCLUDE:"):]).startswith("xcp"), switch)
                    self.assertEqual(args[args.index("--") + 1:], [l for l in lines if l and l != "%EMPTY%"])
                else:
                    self.assertEqual(switch, [])
                self.assertEqual("Excluded file list contains wildcard characters" in out, warned, out)
                if tool_exit:
                    self.assertIn("returned : 4", out)
                self.assertEqual(self.temp_leftovers(), [])

    def test_xcopy_exclude_list_in_a_folder_with_a_blank_stays_one_argument(self):
        temp = os.path.join(self.tmp, "my temp")
        os.makedirs(temp)
        self.env["TMPDIR"] = temp
        code, out, err = self.run_project([action(XCOPY, Source=self.src, Destination=self.dst, ExcludeFiles="obj")])
        self.assertEqual(code, e2e.RC_OK, out + err)
        args = self.tool_argv()[1]
        # In the build's own temporary folder.
        self.assertRegex(args[4], "^/EXCLUDE:" + re.escape(temp) + "/qlbuild-[^/ ]+/xcp", args)
        self.assertEqual(args[5:], ["--", "obj"])
        self.assertEqual(os.listdir(temp), [])

    def test_xcopy_failures_before_the_tool_starts(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # the actions' own refusals, not the check before the build
        missing = os.path.join(self.tmp, "no-such-tool")
        cases = [(dict(Source="", Destination=self.dst), {}, "Source is empty"),
                 (dict(Source=self.src, Destination="%EMPTY%"), {}, "Destination is empty"),
                 (dict(Source=self.src, Destination=self.dst, ExcludeFiles="obj"), {"QL_XCOPY": missing},
                  "Exe : %s - does not exist!" % missing),
                 (dict(Source=os.path.join(self.tmp, "gone", "*.txt"), Destination=self.dst, ExcludeFiles="obj"), {},
                  "The specified starting directory does not exist.")]
        for props, env, message in cases:
            with self.subTest(props=props):
                self.env.update(env)
                code, out, err = self.run_project([action(XCOPY, **props)], ["EMPTY"])
                self.env["QL_XCOPY"] = FAKE_TOOL
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertIsNone(self.tool_argv())
                self.assertEqual(self.temp_leftovers(), [])

    # ---- robocopy ------------------------------------------------------------------------------

    def test_robocopy_defaults_and_exit_codes(self):
        # (tool exit, qlrun code, log line or None)
        cases = [(0, e2e.RC_OK, "SUCCESS .*Done - No changes$"),
                 (1, e2e.RC_OK, "SUCCESS .*Done - Copy successful$"),
                 (3, e2e.RC_OK, None),
                 (6, e2e.RC_RUNFAILED, None),
                 (8, e2e.RC_RUNFAILED, "ERROR .*Done - Failed Copies$"),
                 (16, e2e.RC_RUNFAILED, "ERROR .*Done - Fatal Error$")]
        for tool_exit, rc, line in cases:
            with self.subTest(exit=tool_exit):
                self.env["FAKE_EXIT"] = str(tool_exit)
                code, out, err = self.run_project([action(ROBOCOPY, SourceDir=self.src, DestDir=self.dst)])
                self.assertEqual(code, rc, out + err)
                self.assertIn("Calling Robocopy with command line: %s %s /NP /R:10 /W:30 /S /COPY:DAT"
                              % (self.src, self.dst), out)
                self.assertEqual(self.tool_argv()[1], [self.src, self.dst, "/NP", "/R:10", "/W:30", "/S", "/COPY:DAT"])
                if line:
                    self.assertRegex(out, re.compile(line, re.M))
                else:
                    self.assertNotIn("Done - ", out)

    def test_robocopy_command_lines(self):
        spaced = os.path.join(self.tmp, "with blank") + "/"
        # (type, properties, expected arguments)
        cases = [
            (ROBOCOPY, dict(SourceDir=spaced, DestDir=self.dst + "/", CopyFlags="[]", IncludeSubDirs=False),
             [spaced[:-1], self.dst + "/", "/NP", "/R:10", "/W:30", "/COPY:"]),
            (MIRROR, dict(SourceDir=self.src, DestDir=self.dst, IncludeFiles="*.txt\r\na b.txt",
                          ExcludeFilesAttrib="[aReadOnly,aEncrypted]", IncludeFilesAttrib="[aHidden]",
                          ExcludeLargeFiles=True, ExcludeSmallFiles=True, MinFileSizeBytes=5,
                          ExcludeOldFiles=True, MaxAgeDate=MARCH_5_2024, ExcludeNewFiles=True, UseMinAgeDays=True,
                          MinAgeDays=2, ExcludeFiles="x.obj", ExcludeDirs="obj/\r\nmy dir/", Retries=1,
                          RetryWaitSec=0, ExtraCmdLine="/MT:4\r\n%EMPTY%", DelayToFreeUpBandwidth=7),
             [self.src, self.dst, "*.txt", "a b.txt", "/NP", "/R:1", "/W:0", "/MT:4", "/XA:R", "/XA:E", "/MIN:5",
              "/MAXAGE:20240305", "/MINAGE:2", "/XF", "x.obj", "/XD", "obj", "my dir", "/IPG:7", "/MIR"]),
            (MOVE, dict(SourceDir=self.src, DestDir=self.dst, DoIncludeUsingAttrib=True,
                        IncludeFilesAttrib="[aArchive,aOffline]", IncludeSubDirs=True, IncludeEmptyDirs=True,
                        LogFile=os.path.join(self.tmp, "log file.txt"), AppendToLogFile=True, VerboseOutput=True,
                        DisableLoggingJobHeader=True),
             [self.src, self.dst, "/NP", "/R:10", "/W:30", "/NJH", "/V",
              "/LOG+:" + os.path.join(self.tmp, "log file.txt"), "/TEE", "/S", "/E", "/IA:A", "/IA:O", "/MOVE"]),
            (MOVE, dict(SourceDir=self.src, DestDir=self.dst, PreserveSourceDirTree=True),
             [self.src, self.dst, "/NP", "/R:10", "/W:30", "/MOV"]),
            (JOB, dict(SourceDir=self.src, DestDir=self.dst, JobFiles="a.rcj\r\n%EMPTY%\r\nmy job.rcj"),
             [self.src, self.dst, "/NP", "/R:10", "/W:30", "/JOB:a.rcj", "/JOB:my job.rcj"]),
            (ROBOCOPY, dict(SourceDir=self.src, DestDir=self.dst, CopyFlags="[cfData,cfSecurity,cfAuditing]",
                            SetAttribInCopiedFiles="[aReadOnly]", TurnOffAttribInCopiedFiles="[aArchive,aTemporary]",
                            FATFileTimes=True, FATFileNames=True, RestartableMode=True),
             [self.src, self.dst, "/NP", "/R:10", "/W:30", "/S", "/COPY:DSU", "/A+:R", "/A-:A", "/A-:T", "/FFT",
              "/FAT", "/Z"]),
            # An entry holding quotes is still one argument: it cannot add a switch such as /PURGE.
            (ROBOCOPY, dict(SourceDir=self.src, DestDir=self.dst, IncludeFiles='a"b.txt\r\n"c d.txt"',
                            ExcludeFiles='x" /PURGE "y', ExcludeDirs='q" /MIR "r/'),
             [self.src, self.dst, 'a"b.txt', "c d.txt", "/NP", "/R:10", "/W:30", "/S", "/XF", 'x" /PURGE "y', "/XD",
              'q" /MIR "r', "/COPY:DAT"]),
        ]
        for type_id, props, args in cases:
            with self.subTest(type=type_id, props=props):
                code, out, err = self.run_project([action(type_id, **props)], ["EMPTY"])
                self.assertEqual(code, e2e.RC_OK, out + err)
                workdir, got = self.tool_argv()
                self.assertEqual(got, args)

    def test_robocopy_refusals(self):
        with open(os.path.join(self.env["QL_USER_DIR"], "Quillon8.ini"), "w") as f:
            f.write("[Validation]\nValidateOnRun=0\n")  # the actions' own refusals, not the check before the build
        cases = [(JOB, dict(SourceDir=self.src, DestDir=self.dst), FAKE_TOOL,
                  'Error : No Robocopy jobs have been specified. To run Robocopy without jobs, use the "Robocopy" '
                  'action.'),
                 (ROBOCOPY, dict(SourceDir="%EMPTY%", DestDir=self.dst), FAKE_TOOL, "Source Dir is empty"),
                 (MIRROR, dict(SourceDir=self.src, DestDir=""), FAKE_TOOL, "Destination Dir is empty"),
                 (ROBOCOPY, dict(SourceDir=self.src, DestDir=self.dst, ExcludeDirs="%NOSUCH(%"), FAKE_TOOL,
                  "Error expanding Exclude dir: %NOSUCH(%"),
                 (ROBOCOPY, dict(SourceDir=self.src, DestDir=self.dst), None, "Target executable not specified.")]
        for type_id, props, location, message in cases:
            with self.subTest(type=type_id, props=props):
                self.set_robocopy(location)
                code, out, err = self.run_project([action(type_id, **props)], ["EMPTY"])
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)
                self.assertIsNone(self.tool_argv())

    def test_saved_projects_keep_every_kind_of_property(self):
        # Sets, lists, dates and enumerations written by the text and compressed writers and read back
        # give the same command lines; so does a flag whose default differs between the robocopy types.
        copy = action(ROBOCOPY, SourceDir=self.src, DestDir=self.dst, CopyFlags="[cfData,cfOwnership]",
                      SetAttribInCopiedFiles="[aHidden]", ExcludeFilesAttrib="[aTemporary,aEncrypted]",
                      ExcludeFiles="a.obj\r\nb c.obj", ExcludeOldFiles=True, MaxAgeDate=MARCH_5_2024,
                      IncludeSubDirs=False, Retries=0)
        xcopy = action(XCOPY, Source=self.src, Destination=self.dst, XCopyMode="@mdDirStructure",
                       CopyFilesChnagedAfter=True, ChangedAfterDate=MARCH_5_2024, ExcludeFiles="obj")
        save = action("action.saveproject", SaveAs=True, TargetPath="%OUT%")
        text = project([copy, xcopy], ["OUT"])
        end = text.index("  variable\n")
        second = "\n".join(["  target", "  begin", "    name = Save", "    targetid = {%s}" % str(uuid.uuid4()).upper(),
                            "    rootaction", "    begin", save, "    end", "  end", ""])
        path = os.path.join(self.tmp, "p.qlp8")
        with open(path, "w") as f:
            f.write(text[:end] + second + text[end:])

        def argv_of(project_path):
            """The command lines the two actions log."""
            code, out, err = self.run_qlrun(project_path, "Default")
            self.assertEqual(code, e2e.RC_OK, out + err)
            return [line for line in out.splitlines()
                    if "Calling Robocopy with command line: " in line or "Using command line: xcopy " in line]

        def strip(lines):
            """Without the clock and the random part of the exclude list's name."""
            return [re.sub(r"/qlbuild-[^/]+/xcp\w+", "/qlbuild-*/xcp*", line.split("  ", 1)[1]) for line in lines]

        expected = strip(argv_of(path))
        self.assertEqual(len(expected), 2, expected)
        self.assertIn("/COPY:DO /A+:H", expected[0])
        self.assertIn("/D:3-5-2024", expected[1])
        for ext in ("qlp8", "qlz8"):
            with self.subTest(format=ext):
                saved = os.path.join(self.tmp, "saved." + ext)
                code, out, err = self.run_qlrun(path, "Save", "--var", "OUT=" + saved)
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertEqual(strip(argv_of(saved)), expected)

    def test_values_reach_the_copy_tools_as_text(self):
        marker = os.path.join(self.tmp, "x")
        value = "a; touch " + marker
        for type_id, props in [(XCOPY, dict(Source=self.src, Destination="%V%", ExcludeFiles="%V%")),
                               (ROBOCOPY, dict(SourceDir="%V%", DestDir=self.dst, ExtraCmdLine="%V%"))]:
            with self.subTest(type=type_id):
                code, out, err = self.run_project([action(type_id, **props)], ["V"], V=value)
                self.assertEqual(code, e2e.RC_OK, out + err)
                self.assertIn(value, "\n".join(self.tool_argv()[1]))
                self.assertFalse(os.path.exists(marker))


class ProgramBadInput(e2e.PackageTest):
    PROJECT_NAME = "Iterators"

    def test_a_command_with_nul_is_refused(self):
        marker = os.path.join(self.tmp, "ran")
        path = self.write_project([action(DOSCMD, Command="touch '%s'\0; echo cut" % marker)])
        code, out, err = self.run_qlrun(path)
        self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
        self.assertIn("Failed to execute program. Error : /bin/sh: Invalid argument", out)
        self.assertFalse(os.path.exists(marker))

    def max_rss(self, path):
        """qlrun's peak resident size in bytes, run in a process of its own so that no other child counts."""
        probe = ("import resource, subprocess, sys\n"
                 "rc = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode\n"
                 "print(rc, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        done = subprocess.run([sys.executable, "-c", probe, e2e.QLRUN, "--no-log", path], env=self.env, cwd=self.tmp,
                              capture_output=True, text=True, timeout=120)
        rc, max_rss_kb = map(int, done.stdout.split())
        self.assertEqual(rc, e2e.RC_OK, done.stderr)
        return max_rss_kb * 1024

    def test_a_chatty_command_does_not_fill_the_memory(self):
        # Output streams through the log as it comes: 32 MB of lines (64 MB as text here) must cost
        # qlrun no more than a few MB beyond what 64 KB of them do.
        if e2e.sanitized():
            self.skipTest("a sanitizer build keeps freed memory in quarantine")
        def command(size):
            return self.write_project([action(DOSCMD, Command="head -c %d /dev/zero | tr '\\0' x | fold -w 99" % size)])
        small = self.max_rss(command(64 * 1024))
        large = self.max_rss(command(32 * 1024 * 1024))
        self.assertLess(large - small, 8 * 1024 * 1024)

    def test_close_of_a_process_that_is_gone_or_not_a_process(self):
        gone = subprocess.Popen(["/bin/true"])
        gone.wait()
        for pid, message in [(str(gone.pid), "A window handle for the desired process ID could not be found."),
                             ("4194305", "A window handle for the desired process ID could not be found.")]:
            with self.subTest(pid=pid):
                code, out, err = self.run_qlrun(self.write_project([action(CLOSE, ProcessID=pid)]))
                self.assertEqual(code, e2e.RC_RUNFAILED, out + err)
                self.assertIn(message, out)

    def test_close_of_a_process_of_another_user_is_refused(self):
        # qlrun runs as "nobody" and is asked to close this test, a process it may not signal.
        if os.geteuid() != 0:
            self.skipTest("needs root to run qlrun as another user")
        for root, dirs, files in os.walk(self.tmp):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, 65534, 65534)
        path = self.write_project([action(CLOSE, ProcessID=str(os.getpid()))])
        os.chown(path, 65534, 65534)
        done = subprocess.run([e2e.QLRUN, "--no-log", path], env=self.env, cwd=self.tmp, capture_output=True,
                              text=True, timeout=60, user=65534, group=65534)
        self.assertEqual(done.returncode, e2e.RC_RUNFAILED, done.stdout + done.stderr)
        self.assertIn("Unable to send SIGTERM to process %d: Operation not permitted" % os.getpid(), done.stdout)


if __name__ == "__main__":
    e2e.main()
