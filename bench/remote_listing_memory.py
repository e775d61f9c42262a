#!/usr/bin/python3
# Peak memory (VmHWM) of mox-engine and of its rclone daemon answering one "Call_Directory" of a
# remote directory of COUNT names of LENGTH bytes. No host directory holds names over 255 bytes, so
# synthetic_sftp_subsystem.py plays the directory as the SFTP subsystem of an OpenSSH server on
# 127.0.0.1 (fresh keys, run as root: a subsystem other than internal-sftp runs through the user's
# shell, and nobody has none). The engine runs on a prefix of its own and is stopped afterwards.
# Usage (as root): remote_listing_memory.py ENGINE COUNT LENGTH
import os, pwd, shutil, signal, socket, subprocess, sys, tempfile, time

from engine_prefix import make_prefix

engine, count, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
here = os.path.dirname(os.path.abspath(__file__))
root = tempfile.mkdtemp(prefix="moxdesk-listing-memory-")
os.chmod(root, 0o711)
nobody = pwd.getpwnam("nobody")

def free_port():
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close(); return p

for key in ("host_key", "client_key"):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", f"{root}/{key}"], check=True)
shutil.copy(f"{root}/client_key.pub", f"{root}/authorized_keys")
for f in ("host_key", "authorized_keys"):
    os.chown(f"{root}/{f}", nobody.pw_uid, nobody.pw_gid)
port = free_port()
with open(f"{root}/known_hosts", "w") as k:
    k.write(f"[127.0.0.1]:{port} " + " ".join(open(f"{root}/host_key.pub").read().split()[:2]) + "\n")
os.chmod(f"{root}/known_hosts", 0o600)
os.makedirs("/run/sshd", exist_ok=True)
sshd = subprocess.Popen(["/usr/sbin/sshd",
    "-D", "-e", "-f", "/dev/null", "-p", str(port), "-h", f"{root}/host_key",
    "-o", "ListenAddress=127.0.0.1", "-o", "PidFile=none", "-o", "UsePAM=yes", "-o", "StrictModes=no",
    "-o", f"AuthorizedKeysFile={root}/authorized_keys", "-o", "PasswordAuthentication=no", "-o", "PermitRootLogin=prohibit-password",
    "-o", "KbdInteractiveAuthentication=no", "-o", "LogLevel=ERROR", "-o", "PrintMotd=no",
    "-o", f"Subsystem=sftp {here}/synthetic_sftp_subsystem.py {count} {length}"])
for _ in range(250):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close(); break
    except OSError:
        time.sleep(0.02)

prefix, c, write = make_prefix(root)
write("mox/nodes/node-s", f"Transport=sftp\r\nHost=127.0.0.1\r\nPort={port}\r\nUser=root\r\n"
      f"Key File={root}/client_key\r\nKnown Hosts File={root}/known_hosts\r\nDrive C=/srv\r\n")
write("mox/ret", "Old=No\r\n")

env = dict(os.environ, MOXDESK_PREFIX=prefix, SSH_AUTH_SOCK="")
proc = subprocess.Popen([engine], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(0.5)
write("mox/in/1", "ReturnFile=C:\\mox\\ret\r\nToName=node-s\r\nToPath=C:\\big\r\nmoxAction=Call_Directory\r\n")

def hwm(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) // 1024
    except OSError:
        return 0
    return 0
def children(pid):
    try:
        found = []
        for task in os.listdir(f"/proc/{pid}/task"):
            found += [int(x) for x in open(f"/proc/{pid}/task/{task}/children").read().split()]
        return found
    except OSError:
        return []

start = time.time(); rclone_peak = 0
while os.path.exists(f"{c}/mox/in/1") and time.time() - start < 600:
    for child in children(proc.pid):
        rclone_peak = max(rclone_peak, hwm(child))
    time.sleep(0.05)
elapsed = time.time() - start
for child in children(proc.pid):
    rclone_peak = max(rclone_peak, hwm(child))
engine_peak = hwm(proc.pid)
ret = open(f"{c}/mox/ret", "rb").read()
listed = ret.count(b"\r\nIsADir")
msg = [l for l in ret.split(b"\r\n") if l.startswith(b"MSGBOX_Text=")]
log = open(f"{c}/mox/mox-engine.log", "rb").read().decode(errors="replace") if os.path.exists(f"{c}/mox/mox-engine.log") else ""
notes = [l for l in log.splitlines() if "left out" in l]
print(f"count={count} length={length} seconds={elapsed:.1f} engine_peak_MiB={engine_peak} rclone_peak_MiB={rclone_peak} "
      f"return_MiB={len(ret)/2**20:.1f} listed={listed} message={msg[0][12:200].decode(errors='replace') if msg else ''} notes={notes[-1][-120:] if notes else ''}")
proc.send_signal(signal.SIGTERM); proc.wait(30)
sshd.terminate(); sshd.wait(10)
shutil.rmtree(root, ignore_errors=True)
