# A prefix of its own for one mox-engine of a benchmark: drive C: in ROOT/c, the location databank
# naming the input directory C:\mox\in, the return databank C:\mox\ret, the cluster settings (local
# node "local-pc") and an empty nodes directory C:\mox\nodes.
import os

def make_prefix(root):
    """Makes the prefix in root; gives its path, drive C:'s host path and a writer of files on C:."""
    prefix = f"{root}/prefix"; c = f"{root}/c"
    os.makedirs(f"{prefix}/dosdevices"); os.symlink(c, f"{prefix}/dosdevices/c:")
    for d in ("TEMP", "mox/in", "mox/nodes"):
        os.makedirs(f"{c}/{d}")
    def write(rel, text):
        with open(f"{c}/{rel}", "w", newline="") as f: f.write(text)
    write("FileLoc", "VORN_MOX_Input=C:\\mox\\in\r\nVORN_MOX_Return=C:\\mox\\ret\r\nOLMK Settings=C:\\mox\\settings\r\n"
          "OLMK Cluster Nodes=C:\\mox\\nodes\r\nTemporary path=C:\\TEMP\r\n")
    write("mox/settings", "Describtion=local-pc\r\n")
    write("mox/nodes/OLMCREATE.DIR", "")
    return prefix, c, write
