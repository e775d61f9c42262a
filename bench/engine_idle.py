#!/usr/bin/python3
# CPU time and wake-ups of mox-engine at rest: the engine starts on a prefix of its own with an empty
# input directory, settles for SETTLE seconds, and is then watched for SECONDS (60 unless given).
# CPU is user + system time of every thread (/proc/<pid>/stat); wake-ups are the voluntary context
# switches of all its threads (/proc/<pid>/task/*/status). The engine is stopped afterwards.
# Usage: engine_idle.py ENGINE [SECONDS]
import os, shutil, signal, subprocess, sys, tempfile, time

from engine_prefix import make_prefix

engine = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
SETTLE = 2.0
ticks = os.sysconf("SC_CLK_TCK")
root = tempfile.mkdtemp(prefix="moxdesk-engine-idle-")
prefix, c, write = make_prefix(root)
os.chmod(f"{c}/mox", 0o700)
write("mox/ret", "Old=No\r\n")

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime
def wake_ups(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        for line in open(f"/proc/{pid}/task/{task}/status"):
            if line.startswith("voluntary_ctxt_switches:"):
                total += int(line.split()[1])
    return total

env = dict(os.environ, MOXDESK_PREFIX=prefix)
proc = subprocess.Popen([engine], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    time.sleep(SETTLE)
    if proc.poll() is not None:
        sys.exit(f"the engine ended at start (exit {proc.returncode}); see {c}/mox/mox-engine.log")
    cpu0, wake0 = cpu_seconds(proc.pid), wake_ups(proc.pid)
    time.sleep(seconds)
    cpu1, wake1 = cpu_seconds(proc.pid), wake_ups(proc.pid)
finally:
    proc.send_signal(signal.SIGTERM)
    proc.wait(30)
    shutil.rmtree(root, ignore_errors=True)
print(f"engine at rest for {seconds:.0f} s: CPU {1000 * (cpu1 - cpu0):.0f} ms, "
      f"{wake1 - wake0} wake-ups ({(wake1 - wake0) / seconds:.2f}/s); exit {proc.returncode}")
