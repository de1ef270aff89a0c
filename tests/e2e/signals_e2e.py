#!/usr/bin/env python3
"""What ends qlrun from outside: a hang-up, a closed standard output, SIGKILL, a file-size limit and a
descriptor limit; none of them may leave a child of the build running or end qlrun before its build."""
import os
import re
import resource
import select
import signal
import subprocess
import threading
import time
import uuid

import e2e
from process_e2e import group_members

# A bounded wait: the cases end within a second when all is well.
DEADLINE_S = 10


def wait_until(condition, seconds=DEADLINE_S):
    return e2e.wait_until(condition, seconds, 0.01)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"


def program_actions(count):
    return "".join('      action.process.execute\n      begin\n        description = "True %d"\n'
                   "        id = %s\n        programname = /bin/true\n      end\n" % (i, gid())
                   for i in range(count))


class Signals(e2e.QlrunTest):
    def start(self, script):
        # Unbuffered: what select reports is what read returns.
        return subprocess.Popen([e2e.QLRUN, "--no-log", e2e.project("process_shell.qlp8"), "--var",
                                 "SCRIPT=" + script], env=self.env, cwd=self.tmp, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, bufsize=0)

    def read_until(self, proc, prefix):
        """Reads stdout until a whole line holds prefix followed by a number; returns the number.

        The script's own text is printed too, with "$$" where the number will be."""
        seen = b""
        end = time.monotonic() + DEADLINE_S
        while time.monotonic() < end:
            ready, _, _ = select.select([proc.stdout], [], [], 0.1)
            if not ready:
                continue
            chunk = os.read(proc.stdout.fileno(), 65536)
            self.assertTrue(chunk, "qlrun ended early:\n" + seen.decode())
            seen += chunk
            found = re.search(re.escape(prefix) + r"(\d+)\n", seen.decode())
            if found:
                return int(found.group(1))
        self.fail("no line with %r in:\n%s" % (prefix, seen.decode()))

    def end(self, proc, *groups):
        """Leaves nothing behind whatever the case did: qlrun and the groups are killed."""
        for pgid in groups:
            if group_members(pgid):
                os.killpg(pgid, signal.SIGKILL)
        if proc.poll() is None:
            proc.kill()
        proc.communicate()

    def test_a_hang_up_or_a_closed_output_stops_the_build_and_ends_its_process_tree(self):
        tree = "echo group=$$; sleep 100 & sleep 100"
        printing = "echo group=$$; sleep 100 & while :; do echo tick; sleep 0.05; done"
        cases = (("hang-up", tree, lambda proc: proc.send_signal(signal.SIGHUP)),
                 ("closed output, a printing child", printing, lambda proc: proc.stdout.close()),
                 ("closed output, a silent child", tree, lambda proc: proc.stdout.close()))
        for name, script, act in cases:
            with self.subTest(name):
                proc = self.start(script)
                pgid = None
                try:
                    pgid = self.read_until(proc, "group=")
                    self.assertGreaterEqual(len(group_members(pgid)), 2, "the shell and its sleeps run")
                    act(proc)
                    # A hang-up leaves stdout open: it is read to its end meanwhile.
                    drain = threading.Thread(target=lambda: proc.stdout.closed or proc.stdout.read())
                    drain.start()
                    self.assertTrue(wait_until(lambda: proc.poll() is not None), "qlrun did not end")
                    drain.join()
                    self.assertEqual(proc.returncode, e2e.RC_RUNABORTED, proc.stderr.read().decode())
                    self.assertTrue(wait_until(lambda: not group_members(pgid)), group_members(pgid))
                finally:
                    self.end(proc, *([pgid] if pgid else []))

    def test_a_stop_reaches_a_script_waiting_in_shell_run_and_ends_the_programs_group(self):
        # The program writes its group's id where the test finds it: Run drops its output.
        script = ("var shell = new ActiveXObject(\"WScript.Shell\");\n"
                  "shell.Run('/bin/sh -c \"echo $$ > group.txt; sleep 100 & sleep 100\"', 0, true);\n"
                  "WScript.SendLogMessage(\"the wait was not cut short\");")
        path = self.write_script_project(script, "JavaScript")
        pid_file = os.path.join(self.tmp, "group.txt")
        cases = (("a second interrupt", (signal.SIGINT, signal.SIGINT)),
                 ("a second terminate", (signal.SIGTERM, signal.SIGTERM)),
                 ("a hang-up", (signal.SIGHUP,)))
        for name, signals in cases:
            with self.subTest(name):
                if os.path.exists(pid_file):
                    os.unlink(pid_file)
                proc = subprocess.Popen([e2e.QLRUN, "--no-log", path], env=self.env, cwd=self.tmp,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                pgid = None
                try:
                    def group():
                        with open(pid_file) as f:
                            return int(f.read())
                    self.assertTrue(wait_until(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file)),
                                    "the program did not start")
                    pgid = group()
                    self.assertTrue(wait_until(lambda: len(group_members(pgid)) >= 3), "the shell and its sleeps run")
                    for number in signals:
                        if proc.poll() is None:
                            proc.send_signal(number)
                            time.sleep(0.2)
                    out, err = proc.communicate(timeout=DEADLINE_S)
                    self.assertEqual(proc.returncode, e2e.RC_RUNABORTED, out + err)
                    self.assertTrue(wait_until(lambda: not group_members(pgid)), group_members(pgid))
                    self.assertIn('The script was stopped while it waited for "/bin/sh -c', out)
                    self.assertNotIn("the wait was not cut short", out)
                finally:
                    self.end(proc, *([pgid] if pgid else []))

    def test_a_qlrun_killed_outright_takes_its_direct_child_along(self):
        proc = self.start("echo child=$$; sleep 100")
        child = None
        try:
            child = self.read_until(proc, "child=")
            self.assertTrue(alive(child))
            proc.kill()
            proc.wait()
            self.assertTrue(wait_until(lambda: not alive(child)), "the child outlived qlrun")
        finally:
            self.end(proc, *([child] if child else []))

    def test_a_full_output_file_costs_lines_not_the_build(self):
        limit = 4096

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for script, code in (("seq 1 3000", e2e.RC_OK), ("seq 1 3000; exit 3", e2e.RC_RUNFAILED)):
            with self.subTest(script):
                path = os.path.join(self.tmp, "out.txt")
                with open(path, "w") as out:
                    done = subprocess.run([e2e.QLRUN, "--no-log", e2e.project("process_shell.qlp8"), "--var",
                                           "SCRIPT=" + script], env=self.env, cwd=self.tmp, stdout=out,
                                          stderr=subprocess.PIPE, text=True, preexec_fn=limited, timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertEqual(os.path.getsize(path), limit, "the output filled the file up to the limit")

    def test_ten_thousand_program_actions_load_and_run_under_256_descriptors(self):
        # The start target runs a few (a unit test counts descriptors across runs; bench/many_programs.sh
        # runs all 10,000); the other target is only loaded.
        run, loaded = 20, 9980
        path = os.path.join(self.tmp, "many.qlp8")
        with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
            f.write('project\nbegin\n  name = "Many"\n  projectid = %s\n' % gid())
            for name, count in (("Default", run), ("Rest", loaded)):
                f.write("  target\n  begin\n    name = %s\n    targetid = %s\n    rootaction\n    begin\n"
                        % (name, gid()))
                f.write(program_actions(count))
                f.write("    end\n  end\n")
            f.write("end\n")

        def limited():
            resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))

        done = subprocess.run([e2e.QLRUN, "--no-log", "--quiet", path], env=self.env, cwd=self.tmp,
                              capture_output=True, text=True, preexec_fn=limited, timeout=120)
        self.assertEqual(done.returncode, e2e.RC_OK, done.stdout[-2000:] + done.stderr)
        self.assertEqual(done.stdout + done.stderr, "")


if __name__ == "__main__":
    e2e.main()
