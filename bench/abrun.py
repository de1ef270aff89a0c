"""What the whole-process A/B scripts of bench/ share (action_scale.sh, log_ab.sh, console_ab.sh):
the project of N Set Variable actions, one measured run of a program, runs alternated case by case
so that a change of machine load falls on every case alike, their medians, and callgrind's count
of a run's instructions. The scripts import it with bench/ on PYTHONPATH."""
import glob
import os
import re
import statistics
import subprocess
import sys
import time
import uuid


def gid():
    return "{" + str(uuid.uuid4()).upper() + "}"


def write_set_variables_project(path, count, title):
    """The project of bench/peer_set_variables.sh: V<n> = %V<n-1>%x, the chain restarting every 64."""
    with open(path, "w", encoding="utf-8-sig", newline="\n") as f:
        f.write(f'project\nbegin\n  name = "{title}"\n  projectid = {gid()}\n')
        f.write(f"  target\n  begin\n    name = Default\n    targetid = {gid()}\n    rootaction\n    begin\n")
        for i in range(1, count + 1):
            value = "x" if i % 64 == 1 else f"%V{i - 1}%x"
            f.write(f'      action.variable.set\n      begin\n        id = {gid()}\n'
                    f'        newvalue = "{value}"\n        variablename = V{i}\n      end\n')
        f.write("    end\n  end\n")
        for i in range(count + 1):
            f.write(f"  variable\n  begin\n    name = V{i}\n    variabletype = btString\n  end\n")
        f.write("end\n")


class Usage:
    """One run: wall, CPU (user + system, all threads) and system seconds, minor faults, max RSS
    (KiB), voluntary and involuntary context switches."""

    def __init__(self, wall, usage):
        self.wall = wall
        self.cpu = usage.ru_utime + usage.ru_stime
        self.system = usage.ru_stime
        self.faults = usage.ru_minflt
        self.rss = usage.ru_maxrss
        self.voluntary = usage.ru_nvcsw
        self.involuntary = usage.ru_nivcsw


def run(cmd, stdout=subprocess.DEVNULL, what=None):
    """Runs cmd and measures it alone (its own rusage); a failed run ends the script with its
    standard error."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        code = os.waitstatus_to_exitcode(status)
        sys.exit(f"run failed ({code}): {what or ' '.join(cmd)}\n{err.decode(errors='replace')}")
    return Usage(wall, usage)


def alternate(runs, cases, run_case):
    """run_case(case) for every case in turn, `runs` rounds; each case's results in order."""
    results = {case: [] for case in cases}
    for _ in range(runs):
        for case in cases:
            results[case].append(run_case(case))
    return results


def median(results, field):
    return statistics.median(getattr(r, field) for r in results)


def callgrind(cmd, out, stdout=subprocess.DEVNULL, separate_threads=False):
    """Runs cmd under valgrind's callgrind; the instruction total and the text of each output file
    (one per process, or per thread with separate_threads), which are removed."""
    extra = ["--separate-threads=yes"] if separate_threads else []
    subprocess.run(["valgrind", "--tool=callgrind", *extra, f"--callgrind-out-file={out}.%p", *cmd],
                   stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    files = []
    for path in sorted(glob.glob(glob.escape(out) + ".*")):
        with open(path) as f:
            text = f.read()
        os.remove(path)
        m = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
        if m:
            files.append((int(m.group(1)), text))
    return files
