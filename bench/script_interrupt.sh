#!/usr/bin/env bash
# How soon a JavaScript script that never ends (`while (true) {}` in a BeforeAction script) stops
# once qlrun gets Ctrl-C (SIGINT): the time from the signal to the line "Script execution
# interrupted." on qlrun's output, and to qlrun's exit. The peer is the same measurement on an
# action that only waits (a Delay of a minute), which is how fast a stop reaches any action.
# Each side runs RUNS times; the medians are printed. Run by hand (never by CI).
# Usage: bench/script_interrupt.sh [RUNS]   (QLRUN=path overrides build/bin/qlrun)
set -euo pipefail

RUNS=${1:-9}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QLRUN=${QLRUN:-$ROOT/build/bin/qlrun}
[ -x "$QLRUN" ] || { echo "no qlrun at $QLRUN: run scripts/setup.sh first" >&2; exit 1; }

python3 - "$QLRUN" "$RUNS" <<'PY'
import os, signal, statistics, subprocess, sys, tempfile, threading, time

qlrun, runs = sys.argv[1], int(sys.argv[2])
work = tempfile.mkdtemp()
env = dict(os.environ, QL_MACHINE_DIR=os.path.join(work, "m"), QL_USER_DIR=os.path.join(work, "u"), HOME=work)
for d in ("m", "u"):
    os.makedirs(os.path.join(work, d), exist_ok=True)

def project(name, body):
    path = os.path.join(work, name + ".qlp8")
    with open(path, "w") as f:
        f.write("project\nbegin\n  name = Stop\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n"
                + body + "    end\n  end\n  variable\n  begin\n    name = V\n    variabletype = btString\n  end\nend\n")
    return path

script = project("script", """      action.variable.set
      begin
        description = "Spin"
        id = {00000000-0000-4000-8000-000000000001}
        newvalue = x
        variablename = V
        action.script
        begin
          name = BeforeAction
          script >
          beginscript
            WScript.SendLogMessage("looping");
            while (true) {}
          endscript
          scriptlanguage = JavaScript
        end
      end
""")
delay = project("delay", """      action.variable.set
      begin
        description = "Mark"
        id = {00000000-0000-4000-8000-000000000002}
        newvalue = x
        variablename = V
        action.script
        begin
          name = BeforeAction
          script >
          beginscript
            WScript.SendLogMessage("looping");
          endscript
          scriptlanguage = JavaScript
        end
      end
      action.delay
      begin
        description = "Wait"
        id = {00000000-0000-4000-8000-000000000003}
        delay = 60000
      end
""")

def once(path, final):
    proc = subprocess.Popen([qlrun, "--no-log", path], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    marks = {}
    ready = threading.Event()
    def read():
        for line in proc.stdout:
            if "looping" in line:
                ready.set()
            if final and final in line and "final" not in marks:
                marks["final"] = time.monotonic()
    reader = threading.Thread(target=read)
    reader.start()
    if not ready.wait(30):
        proc.kill()
        raise SystemExit("qlrun never reached the script")
    time.sleep(0.3)  # well inside the loop
    sent = time.monotonic()
    proc.send_signal(signal.SIGINT)
    proc.wait(30)
    ended = time.monotonic()
    reader.join()
    return ((marks.get("final", ended) - sent) * 1000, (ended - sent) * 1000, "final" in marks or not final)

for name, path, final in (("while (true) {}", script, "Script execution interrupted."), ("Delay 60 s", delay, None)):
    results = [once(path, final) for _ in range(runs)]
    if not all(r[2] for r in results):
        print(f"{name}: the interrupted text was missing in some runs")
    line = statistics.median(r[0] for r in results)
    end = statistics.median(r[1] for r in results)
    print(f"{name}: median {line:.1f} ms from SIGINT to the message, {end:.1f} ms to qlrun's exit ({runs} runs)")
PY
