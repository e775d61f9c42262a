#!/usr/bin/python3
# When rclone's daemon starts to answer an operations/list of a directory of COUNT files on an
# OpenSSH server on 127.0.0.1 (internal-sftp, fresh keys), against when its answer ends: curl's time
# to the first byte of the body and its total, ROUNDS times on one warm daemon. A first byte only at
# the end means the daemon answers once its list is whole, and a parse as the bytes arrive could not
# start earlier. Usage (as root): rc_list_first_byte.py COUNT [ROUNDS]
import os, shutil, socket, subprocess, sys, tempfile, time

count = int(sys.argv[1]); rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
root = tempfile.mkdtemp(prefix="moxdesk-first-byte-")

def free_port():
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close(); return p
def wait_for(port):
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close(); return
        except OSError:
            time.sleep(0.02)

os.makedirs(f"{root}/big")
for i in range(count):
    with open(f"{root}/big/File{i}.dat", "w") as f: f.write("x" * (i % 97))
for key in ("host_key", "client_key"):
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", f"{root}/{key}"], check=True)
shutil.copy(f"{root}/client_key.pub", f"{root}/authorized_keys")
port = free_port()
with open(f"{root}/known_hosts", "w") as k:
    k.write(f"[127.0.0.1]:{port} " + " ".join(open(f"{root}/host_key.pub").read().split()[:2]) + "\n")
os.makedirs("/run/sshd", exist_ok=True)
sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", "/dev/null", "-p", str(port), "-h", f"{root}/host_key",
    "-o", "ListenAddress=127.0.0.1", "-o", "PidFile=none", "-o", "UsePAM=yes", "-o", "StrictModes=no",
    "-o", f"AuthorizedKeysFile={root}/authorized_keys", "-o", "PasswordAuthentication=no",
    "-o", "PermitRootLogin=prohibit-password", "-o", "KbdInteractiveAuthentication=no", "-o", "LogLevel=ERROR",
    "-o", "Subsystem=sftp internal-sftp"], stderr=subprocess.DEVNULL)
wait_for(port)
rc_port = free_port()
rcd = subprocess.Popen(["rclone", "rcd", "--rc-no-auth", f"--rc-addr=127.0.0.1:{rc_port}"],
                       env=dict(os.environ, RCLONE_CONFIG="/dev/null", SSH_AUTH_SOCK=""),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wait_for(rc_port)
fs = (f':sftp,host="127.0.0.1",port="{port}",user="root",key_file="{root}/client_key",'
      f'known_hosts_file="{root}/known_hosts",shell_type="none":/')
body = '{"fs":%s,"remote":"%s","opt":{"noMimeType":true}}' % (
    '"' + fs.replace('\\', '\\\\').replace('"', '\\"') + '"', root.lstrip("/") + "/big")
for r in range(rounds + 1):
    out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json", "--data-binary", body,
                          "-w", "%{http_code} %{time_starttransfer} %{time_total} %{size_download}",
                          f"http://127.0.0.1:{rc_port}/operations/list"], capture_output=True, text=True).stdout.split()
    status, first, total, size = out[0], float(out[1]), float(out[2]), int(out[3])
    # The first round connects and reads the directory cold: it is shown apart.
    print(f"count={count} round={'warm-up' if r == 0 else r} status={status} first_byte_ms={first * 1000:.0f} "
          f"total_ms={total * 1000:.0f} after_first_byte_ms={(total - first) * 1000:.1f} answer_MiB={size / 2**20:.1f}")
rcd.terminate(); rcd.wait(10)
sshd.terminate(); sshd.wait(10)
shutil.rmtree(root, ignore_errors=True)
