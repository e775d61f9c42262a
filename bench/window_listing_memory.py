#!/usr/bin/python3
# Peak memory (VmHWM) of moxdesk (offscreen, on a prefix of its own) showing a listing of COUNT names
# of LENGTH bytes that stands in its return databank, measured once it marks the listing shown.
# Usage: window_listing_memory.py MOXDESK COUNT LENGTH
import os, shutil, subprocess, sys, tempfile, time
window, count, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
root = tempfile.mkdtemp(prefix="moxdesk-window-memory-")
prefix = f"{root}/prefix"; c = f"{root}/c"
os.makedirs(f"{prefix}/dosdevices"); os.symlink(c, f"{prefix}/dosdevices/c:")
for d in ("TEMP", "mox/in", "mox/nodes", "Prog"):
    os.makedirs(f"{c}/{d}")
def write(rel, data):
    with open(f"{c}/{rel}", "wb") as f: f.write(data)
write("FileLoc", b"VORN_MOX_Input=C:\\mox\\in\r\nVORN_MOX_Return=C:\\mox\\ret\r\nOLMK Settings=C:\\mox\\settings\r\n"
      b"OLMK Cluster Nodes=C:\\mox\\nodes\r\nTemporary path=C:\\TEMP\r\n")
write("mox/settings", b"Describtion=local-pc\r\n")
write("mox/nodes/OLMCREATE.DIR", b"")
write("mox/nodes/node-s", b"Drive C=/tmp\r\n")
lines = [b"CurrentNode=node-s", b"CurrentDir=C:\\big"]
for i in range(count):
    stem = b"%08d-" % i
    name = stem + b"n" * max(0, length - len(stem) - 4) + b".txt"
    n = str(i + 1).encode()
    lines += [b"File" + n + b"=" + name, b"IsADir" + n + b"=No", b"ByteSize" + n + b"=7",
              b"DateTimeStamp" + n + b"=13.09.2020 12:26:40"]
lines.append(b"New=Yes")
write("mox/ret", b"\r\n".join(lines) + b"\r\n")
env = dict(os.environ, MOXDESK_PREFIX=prefix, QT_QPA_PLATFORM="offscreen", HOME=root)
proc = subprocess.Popen([window], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def hwm(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) // 1024
start = time.time()
shown = False
while time.time() - start < 300 and proc.poll() is None:
    ret = open(f"{c}/mox/ret", "rb").read()
    if b"\r\nOld=Yes\r\n" in b"\r\n" + ret:
        shown = True
        break
    time.sleep(0.2)
time.sleep(1)
peak = hwm(proc.pid) if proc.poll() is None else -1
print(f"count={count} length={length} shown={shown} seconds={time.time()-start:.1f} window_peak_MiB={peak}")
proc.terminate(); proc.wait(20)
shutil.rmtree(root, ignore_errors=True)
