#!/usr/bin/python3
# A stand-in SFTP subsystem (version 3 over standard input and output) serving one synthetic directory
# "big" of COUNT files of 7 bytes whose names are LENGTH bytes; every other path is an empty
# directory. Only what a listing needs is answered (INIT, REALPATH, STAT, LSTAT, OPENDIR, READDIR,
# CLOSE); READDIR packets stay under 30,000 bytes, since SFTP clients refuse longer ones.
# Usage: synthetic_sftp_subsystem.py COUNT LENGTH
import struct, sys

COUNT = int(sys.argv[1])
LENGTH = int(sys.argv[2])
inp = sys.stdin.buffer
out = sys.stdout.buffer

def name_of(i):
    stem = "%08d-" % i
    return (stem + "n" * max(0, LENGTH - len(stem) - 4) + ".txt").encode()

def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = inp.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data

def s(b):
    return struct.pack(">I", len(b)) + b

def send(kind, payload):
    out.write(struct.pack(">IB", len(payload) + 1, kind) + payload)
    out.flush()

def attrs(is_dir, size=0):
    mode = 0o040755 if is_dir else 0o100644
    return struct.pack(">IQIII", 0x1 | 0x4 | 0x8, size, mode, 1600000000, 1600000000)

def status(rid, code, msg=b""):
    send(101, struct.pack(">II", rid, code) + s(msg) + s(b""))

def kind_of(path):
    parts = [p for p in path.split(b"/") if p and p != b"."]
    if parts and parts[-1] == b"big":
        return "big"
    if len(parts) >= 2 and parts[-2] == b"big":
        return "file"
    return "dir"

handles = {}
while True:
    length, kind = struct.unpack(">IB", read_exact(5))
    body = read_exact(length - 1)
    if kind == 1:  # INIT
        send(2, struct.pack(">I", 3))
        continue
    rid = struct.unpack(">I", body[:4])[0]
    rest = body[4:]
    def string_at(offset):
        n = struct.unpack(">I", rest[offset:offset + 4])[0]
        return rest[offset + 4:offset + 4 + n]
    if kind == 16:  # REALPATH
        path = string_at(0)
        if not path.startswith(b"/"):
            path = b"/" + path
        send(104, struct.pack(">II", rid, 1) + s(path) + s(path) + struct.pack(">I", 0))
    elif kind in (17, 7):  # STAT, LSTAT
        k = kind_of(string_at(0))
        send(105, struct.pack(">I", rid) + attrs(k != "file", 7 if k == "file" else 0))
    elif kind == 11:  # OPENDIR
        path = string_at(0)
        handle = str(len(handles) + 1).encode()
        handles[handle] = [kind_of(path), 0]
        send(102, struct.pack(">I", rid) + s(handle))
    elif kind == 12:  # READDIR
        state = handles.get(string_at(0))
        if state is None or state[0] != "big" or state[1] >= COUNT:
            status(rid, 1, b"EOF")
            continue
        entries = []
        size = 0
        while state[1] < COUNT and (not entries or size + 2 * len(name_of(state[1])) + 40 < 30000):
            name = name_of(state[1])
            entries.append(s(name) + s(name) + attrs(False, 7))
            size += 2 * len(name) + 40
            state[1] += 1
        send(104, struct.pack(">II", rid, len(entries)) + b"".join(entries))
    elif kind == 4:  # CLOSE
        handles.pop(string_at(0), None)
        status(rid, 0)
    else:
        status(rid, 8, b"unsupported")
