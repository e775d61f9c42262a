#!/usr/bin/python3
# Memory of mox-engine answering a "Call_Directory" of a local directory of COUNT empty files with
# names of LENGTH bytes (at least 12; 12 unless given), beside
# `ls -l` of the same directory in the same run. Each round runs `ls -l DIR >/dev/null` (its peak
# resident size from wait4) and then the engine's listing of DIR (its peak, VmHWM, reset before the
# round through /proc/<pid>/clear_refs); after the last round the engine is left at rest for IDLE
# seconds and its resident size (VmRSS) is read against the one it had before the first request.
# The directory is made in a temporary folder, or once in DIR (moved into the prefix for the run and
# back afterwards, so that later runs reuse it).
# Usage: local_listing_memory.py ENGINE COUNT [LENGTH] [ROUNDS] [IDLE] [DIR]
import os, shutil, signal, subprocess, sys, tempfile, time

from engine_prefix import make_prefix

engine, count = sys.argv[1], int(sys.argv[2])
length = max(12, int(sys.argv[3])) if len(sys.argv) > 3 else 12
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
idle = float(sys.argv[5]) if len(sys.argv) > 5 else 5.0
kept_dir = sys.argv[6] if len(sys.argv) > 6 else None
root = tempfile.mkdtemp(prefix="moxdesk-local-listing-memory-")
prefix, c, write = make_prefix(root)
os.chmod(f"{c}/mox", 0o700)
write("mox/ret", "Old=No\r\n")

big = f"{c}/big"
if kept_dir and os.path.isdir(kept_dir):
    os.rename(kept_dir, big)
def name(i):
    return f"f{i:07d}" + "n" * (length - 12) + ".dat"
os.makedirs(big, exist_ok=True)
if not os.path.exists(f"{big}/{name(0)}") or len(os.listdir(big)) != count:
    shutil.rmtree(big)
    os.makedirs(big)
    for i in range(count):
        os.close(os.open(f"{big}/{name(i)}", os.O_CREAT | os.O_WRONLY, 0o644))

def status(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) // 1024
    return 0

def ls_peak():
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(["ls", "-l", big + "/"], stdout=null, stderr=null)
        _, code, usage = os.wait4(child.pid, 0)
    if code != 0:
        sys.exit("ls -l failed")
    return usage.ru_maxrss // 1024

env = dict(os.environ, MOXDESK_PREFIX=prefix)
proc = subprocess.Popen([engine], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    time.sleep(1.0)
    if proc.poll() is not None:
        sys.exit(f"the engine ended at start (exit {proc.returncode}); see {c}/mox/mox-engine.log")
    start_rss = status(proc.pid, "VmRSS")
    for n in range(1, rounds + 1):
        ls_mib = ls_peak()
        with open(f"/proc/{proc.pid}/clear_refs", "w") as refs:
            refs.write("5")  # resets VmHWM to the present resident size
        before = time.time()
        write(f"mox/in/{n}", "ReturnFile=C:\\mox\\ret\r\nToName=local-pc\r\nToPath=C:\\big\r\n"
              "moxAction=Call_Directory\r\n")
        while os.path.exists(f"{c}/mox/in/{n}") and time.time() - before < 600:
            time.sleep(0.02)
        seconds = time.time() - before
        engine_mib = status(proc.pid, "VmHWM")
        listed = open(f"{c}/mox/ret", "rb").read().count(b"\r\nIsADir")
        print(f"round {n}: count={count} length={length} listed={listed} seconds={seconds:.1f} engine_peak_MiB={engine_mib} "
              f"ls_l_peak_MiB={ls_mib} ratio={engine_mib / ls_mib:.2f}",
              flush=True)
    time.sleep(idle)
    idle_rss = status(proc.pid, "VmRSS")
    print(f"engine at rest: start_MiB={start_rss} after_{idle:.0f}s_MiB={idle_rss} "
          f"difference_MiB={idle_rss - start_rss}")
finally:
    proc.send_signal(signal.SIGTERM)
    proc.wait(30)
    if kept_dir:
        os.rename(big, kept_dir)
    shutil.rmtree(root, ignore_errors=True)
