#!/usr/bin/env python3
"""Every stop ends the build, whatever reads qlrun's output: a reader that never reads (a full pipe)
must not hold a stop back, and nothing the build started may keep running."""
import fcntl
import os
import signal
import struct
import subprocess
import termios
import time

import e2e
from e2e import action

# A bounded wait: a stop ends the build within a second when all is well.
DEADLINE_S = 10


def wait_until(condition, seconds=DEADLINE_S):
    return e2e.wait_until(condition, seconds, 0.02)


def pipe_fill(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class StopsWithAReaderThatNeverReads(e2e.PackageTest):
    def start_unread(self, actions, variables=()):
        """qlrun with its output on a pipe nobody reads, once that pipe is full."""
        self.stderr_path = self.path("stderr.txt")
        with open(self.stderr_path, "wb") as err:
            proc = subprocess.Popen([e2e.QLRUN, "--no-log", self.write_project(actions, variables)], env=self.env, cwd=self.tmp,
                                    stdout=subprocess.PIPE, stderr=err)
        self.addCleanup(self.finish, proc)
        # The pipe holds 64 KiB; once it is nearly full every further write of qlrun's waits.
        self.assertTrue(wait_until(lambda: pipe_fill(proc.stdout.fileno()) > 60000), "the output never filled up")
        return proc

    def finish(self, proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        proc.stdout.close()

    def chatty_program(self):
        # A program that prints without end: only the stop ends it.
        marker = self.path("yes.pid")
        return action("action.process.execute", ProgramName="/bin/sh",
                      Params='-c "echo $$ > \'%s\'; exec yes line"' % marker), marker

    def test_a_stop_ends_the_build_and_its_program_whoever_reads(self):
        cases = [("SIGINT twice", [signal.SIGINT, signal.SIGINT]), ("SIGHUP", [signal.SIGHUP]),
                 ("SIGTERM twice", [signal.SIGTERM, signal.SIGTERM])]
        for name, signals in cases:
            with self.subTest(name):
                chatty, marker = self.chatty_program()
                proc = self.start_unread([chatty])
                with open(marker) as f:
                    program = int(f.read())
                for sig in signals:
                    proc.send_signal(sig)
                    time.sleep(0.05)
                self.assertTrue(wait_until(lambda: proc.poll() is not None), "qlrun still runs after %s" % name)
                self.assertEqual(proc.returncode, e2e.RC_RUNABORTED)
                self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % program)), "the program still runs")
                with open(self.stderr_path) as f:
                    self.assertRegex(f.read(), r"\d+ lines of the build's output were not printed")
                os.remove(marker)

    def test_one_stop_ends_a_build_of_many_quick_actions(self):
        # Each action prints a line; the stop waits only for the running one.
        actions = [action("action.variable.set", VariableName="V", NewValue=str(i)) for i in range(20000)]
        proc = self.start_unread(actions, ["V"])
        proc.send_signal(signal.SIGTERM)
        self.assertTrue(wait_until(lambda: proc.poll() is not None), "qlrun still runs after one SIGTERM")
        self.assertEqual(proc.returncode, e2e.RC_RUNABORTED)


if __name__ == "__main__":
    e2e.main()
