#!/usr/bin/env python3
"""A qlrun killed with SIGKILL in the middle of an action: nothing the build started keeps running
(the real Ant's java and what it runs, the real svn and its tunnel, a shell's grandchildren, one of
them in a session of its own) and its temporary files go at the next start of qlrun."""
import glob
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import time
import unittest

import e2e
from e2e import action

DEADLINE_S = 30


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat_line = f.read()
    except OSError:
        return False
    return stat_line[stat_line.rindex(")") + 2] != "Z"


def wait_until(condition, seconds=DEADLINE_S):
    return e2e.wait_until(condition, seconds, 0.05)


class KilledBuild(e2e.PackageTest):
    PACKAGES_USED = ("filepack", "javapack", "svnpack")

    def setUp(self):
        super().setUp()
        self.env.pop("JAVA_HOME", None)
        self.use_packages(*self.PACKAGES_USED, more="[ant]\nAntLocation=%s\n" % shutil.which("ant"))
        self.marker = self.path("started")
        self.left = []

    def tearDown(self):
        for pid in self.left:  # a failed case leaves nothing either
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        super().tearDown()

    def kill_mid_action(self, actions, expected):
        """Starts qlrun on the actions, waits until the marker file holds a line for each of the
        expected processes, kills qlrun with SIGKILL and answers the processes that were below it."""
        proc = subprocess.Popen([e2e.QLRUN, "--no-log", self.write_project(actions)], env=self.env, cwd=self.tmp,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        seen = b""
        try:
            end = time.monotonic() + DEADLINE_S
            while time.monotonic() < end:
                if os.path.exists(self.marker):
                    with open(self.marker) as f:
                        if len(f.read().split()) >= expected:
                            break
                ready, _, _ = select.select([proc.stdout], [], [], 0.1)
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 65536)
                    self.assertTrue(chunk, "qlrun ended early:\n" + seen.decode())
                    seen += chunk
            else:
                self.fail("the action never got going:\n" + seen.decode())
            below = e2e.descendants(proc.pid)
            self.left = [pid for pid, _, _ in below]
            with open(self.marker) as f:
                self.left += [int(p) for p in f.read().split()]
            proc.kill()
            proc.wait()
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
        return below

    def assert_nothing_left_running(self, below, *names):
        for name in names:
            self.assertTrue(any(name in argv for _, argv, _ in below), "%s never ran: %s" % (name, below))
        self.assertTrue(wait_until(lambda: not any(alive(pid) for pid in self.left)),
                        "left running: %s" % [(pid, argv) for pid, argv, _ in below if alive(pid)])

    def temp_files(self):
        return sorted(os.path.relpath(p, self.env["TMPDIR"])
                      for p in glob.glob(os.path.join(self.env["TMPDIR"], "**"), recursive=True)
                      if p != self.env["TMPDIR"] + "/")

    def assert_next_run_removes_the_temporary_files(self, *patterns):
        left = self.temp_files()
        for pattern in patterns:
            self.assertTrue(glob.glob(os.path.join(self.env["TMPDIR"], "qlbuild-*", pattern)), (pattern, left))
        code, out, err = self.run_project([action("action.variable.set", VariableName="V", NewValue="x")], ["V"])
        self.assertEqual(code, e2e.RC_OK, out + err)
        self.assertEqual(self.temp_files(), [])

    def test_ant_its_java_and_what_that_runs_end_with_qlrun(self):
        self.write("build.xml", """<project name="p" default="slow">
  <target name="slow">
    <!-- "$$" is a lone "$" to Ant -->
    <exec executable="/bin/sh"><arg value="-c"/><arg value="echo $$$$ >> '%s'; exec sleep 300"/></exec>
  </target>
</project>
""" % self.marker)
        self.env["ANT_HOME"] = "/usr/share/ant"
        self.env["JAVA_HOME"] = os.path.realpath("/usr/lib/jvm/default-java")
        below = self.kill_mid_action([action("action.ant.execute", BuildFile=self.path("build.xml"))], 1)
        self.assert_nothing_left_running(below, "java", "sleep 300")
        self.assert_next_run_removes_the_temporary_files("QLAntWrapper*.sh")

    def test_svn_and_its_tunnel_end_with_qlrun(self):
        # svn reaches an svn+ssh:// URL through the tunnel program; this one never answers.
        tunnel = self.write("tunnel.sh", "#!/bin/sh\necho $$ >> '%s'\nexec sleep 300\n" % self.marker)
        os.chmod(tunnel, stat.S_IRWXU)
        self.env["SVN_SSH"] = tunnel
        below = self.kill_mid_action([action("action.svn.checkout", Source="svn+ssh://localhost/repo/trunk",
                                             Destination="wc", WorkFolder=self.tmp)], 1)
        self.assert_nothing_left_running(below, "svn checkout", "sleep 300")

    def test_a_shells_grandchildren_end_with_qlrun_one_in_a_session_of_its_own_too(self):
        # The second sleep leaves the build's process group (and session) while its parent waits.
        script = ("(sleep 300 & echo $! >> '{m}'; wait) & (setsid sh -c 'echo $$ >> \"{m}\"; exec sleep 300' & wait) "
                  "& wait").format(m=self.marker)
        below = self.kill_mid_action([action("action.process.execute", ProgramName="/bin/sh",
                                             Params='-c "%s"' % script.replace('"', '\\"'))], 2)
        self.assert_nothing_left_running(below, "sleep 300")

    def kid(self):
        """A script that writes its pid to the marker and holds on."""
        return self.write("kid.sh", "echo $$ >> '%s'\nexec sleep 300\n" % self.marker)

    def test_a_grandchild_in_a_session_of_its_own_ends_though_its_parent_is_killed_with_qlrun(self):
        # Its parent, the program, is alive at the kill: the end of qlrun must not take the parent
        # before the watchdog has seen who descends from it.
        below = self.kill_mid_action([action("action.process.execute", ProgramName="/bin/sh",
                                             Params='-c "setsid sh %s & exec sleep 120"' % self.kid())], 1)
        self.assert_nothing_left_running(below, "sleep 120")

    def test_a_watchdog_killed_first_is_replaced_at_once_and_ends_the_build_with_qlrun(self):
        proc = subprocess.Popen([e2e.QLRUN, "--no-log", self.write_project(
            [action("action.process.execute", ProgramName="/bin/sh", Params='-c "sh %s & exec sleep 120"' % self.kid())])],
            env=self.env, cwd=self.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def watchdog():
                found = [pid for pid, argv, _ in e2e.descendants(proc.pid) if argv.startswith("qlwatchdog")]
                return found[0] if found else None
            self.assertTrue(wait_until(lambda: os.path.exists(self.marker) and os.path.getsize(self.marker) > 0
                                       and watchdog()), "the program never got going")
            with open(self.marker) as f:
                self.left = [int(f.read().split()[0])]
            first = watchdog()
            # Its own command line: a search for qlrun's does not find it.
            with open("/proc/%d/cmdline" % first, "rb") as f:
                self.assertNotIn(b"qlrun", f.read())
            os.kill(first, signal.SIGKILL)
            self.assertTrue(wait_until(lambda: watchdog() not in (None, first)), "no new watchdog")
            proc.kill()
            proc.wait()
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.assertTrue(wait_until(lambda: not any(alive(pid) for pid in self.left)), "left running: %s" % self.left)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                         "needs root for a pid namespace whose next pid can be set (unshare -pf)")
    def test_a_reused_group_id_is_never_signalled(self):
        # In a pid namespace of its own the next pid can be chosen: once the first action's group has
        # emptied, an unrelated process in a session of its own is given the group's id.
        driver = self.write("driver.py", REUSE_DRIVER)
        group_pid = self.path("g.pid")
        actions = [action("action.process.execute", ProgramName="/bin/sh",
                          Params='-c "echo $$ > \'%s\'; sleep 1 & exit 0"' % group_pid),
                   action("action.process.execute", ProgramName="/bin/sleep", Params="4")]
        project = self.write_project(actions)
        for how in ("end", "kill"):
            with self.subTest(how):
                if os.path.exists(group_pid):
                    os.remove(group_pid)
                out = subprocess.run(["unshare", "-pf", "--mount-proc", sys.executable, driver, e2e.QLRUN, project,
                                      group_pid, how], env=self.env, cwd=self.tmp, capture_output=True, text=True,
                                     timeout=60)
                if "id held" in out.stdout:
                    self.skipTest("the group's id stays held by qlrun during the build, so it cannot be reused")
                self.assertIn("unrelated alive", out.stdout, out.stdout + out.stderr)


    def test_after_a_normal_end_neither_the_watchdog_nor_a_left_grandchild_runs(self):
        # qlrun's children while the program runs: the program and the watchdog. The grandchild
        # stays behind in the program's group when the program ends.
        script = "sleep 300 & echo $! >> '{m}'; cat /proc/$PPID/task/*/children >> '{m}'".format(m=self.marker)
        code, out, err = self.run_project([action("action.process.execute", ProgramName="/bin/sh",
                                                  Params='-c "%s"' % script)])
        self.assertEqual(code, e2e.RC_OK, out + err)
        with open(self.marker) as f:
            self.left = [int(p) for p in f.read().split()]
        self.assertEqual(len(self.left), 3, self.left)
        self.assertTrue(wait_until(lambda: not any(alive(pid) for pid in self.left)),
                        "left running: %s" % [pid for pid in self.left if alive(pid)])


# Runs as the first process of a pid namespace: qlrun, then an unrelated process given the id of the
# group qlrun's first action left, then the end of qlrun (normal, or SIGKILL); says whether the
# unrelated process survived it.
REUSE_DRIVER = r"""
import os, signal, subprocess, sys, time
qlrun, project, group_file, how = sys.argv[1:5]
proc = subprocess.Popen([qlrun, "--no-log", project], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def members(pgid):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                stat = open("/proc/%s/stat" % name).read()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            if fields[0] != "Z" and int(fields[2]) == pgid:
                found.append(int(name))
    return found
end = time.monotonic() + 20
while not (os.path.exists(group_file) and open(group_file).read().strip()):
    assert time.monotonic() < end, "no group"
    time.sleep(0.02)
group = int(open(group_file).read())
def reap():
    # The first process of the namespace adopts the group's orphans: their zombies keep the id.
    while True:
        try:
            info = os.waitid(os.P_ALL, 0, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        except ChildProcessError:
            return
        if info is None or info.si_pid == proc.pid:
            return
        os.waitpid(info.si_pid, 0)
while members(group) or reap():
    assert time.monotonic() < end, "the group never emptied"
    time.sleep(0.05)
time.sleep(0.5)
reap()
# Threads of qlrun take ids too: tried until the id is the group's.
for attempt in range(200):
    with open("/proc/sys/kernel/ns_last_pid", "w") as f:
        f.write(str(group - 1))
    unrelated = subprocess.Popen(["sleep", "100"], start_new_session=True)
    if unrelated.pid == group:
        break
    unrelated.kill()
    unrelated.wait()
if unrelated.pid != group:
    # Something still holds the id (qlrun's pidfd of the group's leader does while the action's
    # process object lives): it cannot be reused, which is safe, and shows nothing here.
    unrelated.kill()
    print("id held")
    sys.exit(0)
if how == "kill":
    time.sleep(0.3)
    proc.kill()
proc.wait()
# The watchdog ends what it ends within its grace period.
def watchdog_running():
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open("/proc/%s/stat" % name).read()
            if stat[stat.index("(") + 1:stat.rindex(")")] == "qlwatchdog" and stat[stat.rindex(")") + 2] != "Z":
                return True
        except OSError:
            pass
    return False
while watchdog_running() and time.monotonic() < end + 10:
    time.sleep(0.05)
time.sleep(0.2)
print("unrelated alive" if unrelated.poll() is None else "unrelated killed")
unrelated.kill()
"""


if __name__ == "__main__":
    e2e.main()
