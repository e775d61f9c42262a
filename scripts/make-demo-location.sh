#!/usr/bin/env bash
# Makes a demo location in a new prefix directory: drive C: with the location databank C:\FileLoc,
# the engine's directories, the cluster settings and a cluster-nodes directory of three nodes whose
# drives are folders inside the prefix, filled with sample trees by make-demo-trees.sh. Z: maps the
# whole host file system, as in every new prefix.
#
#     scripts/make-demo-location.sh PREFIX
#     scripts/make-demo-location.sh --windows PREFIX
#
# With --windows the location is made for the Windows build run under Wine: the prefix serves drive
# C: as its folder drive_c (no links), the nodes' drives lie inside drive_c, and node files name them
# by Windows paths (Wine shows the host's / as Z:).
set -euo pipefail
# Everything made here is the user's alone (folders 0700, files 0600), as the programs make theirs:
# the location names the engine's input directory, and no other user may write or read there.
umask 077

windows=0
if [[ ${1:-} == --windows ]]; then
    windows=1
    shift
fi
if (($# != 1)); then
    echo "usage: $0 [--windows] PREFIX" >&2
    exit 2
fi
prefix=$1
if [[ -e $prefix && -n $(ls -A "$prefix") ]]; then
    echo "$0: $prefix already exists and is not empty; remove it or name another prefix" >&2
    exit 1
fi
mkdir -p "$prefix"
chmod 700 "$prefix"
prefix=$(cd "$prefix" && pwd)
c="$prefix/drive_c"

# Writes a databank: each argument is one key=value line, ended by CR LF.
databank() {
    local file=$1
    shift
    mkdir -p "$(dirname "$file")"
    : >"$file"
    local line
    for line in "$@"; do
        printf '%s\r\n' "$line" >>"$file"
    done
}

mkdir -p "$c"
cluster="$prefix/cluster"
if ((windows)); then
    cluster="$c/Cluster"
else
    mkdir -p "$prefix/dosdevices"
    ln -s "$c" "$prefix/dosdevices/c:"
    ln -s / "$prefix/dosdevices/z:"
fi

# A node's drive folder as its node file names it: a host path, in Windows form under Wine.
node_drive() {
    if ((windows)); then
        printf 'Z:%s' "${1//\//\\}"
    else
        printf '%s' "$1"
    fi
}

# The listing command runs before each remote directory request, with the directory as its last
# argument. The demo's engine lists directories by itself and needs no helper, so the key names
# "true", which takes the argument and does nothing. (An empty value would count as no entry and
# be removed from the file at its first reading.)
databank "$c/FileLoc" \
    'VORN_MOX_Input=C:\MOX\Input' \
    'VORN_MOX_Return=C:\MOX\Return' \
    'VORN_MOX_DRLS=true' \
    'OLMK Settings=C:\MOX\Settings' \
    'OLMK Cluster Nodes=C:\MOX\Nodes' \
    'Temporary path=C:\MOX\Temp'
mkdir -p "$c/MOX/Input" "$c/MOX/Temp"
databank "$c/MOX/Settings" 'Describtion=demo-desk'

# The cluster-nodes directory: its dircheck file, the local node's file and one file per node.
nodes="$c/MOX/Nodes"
mkdir -p "$nodes"
databank "$nodes/OLMCREATE.DIR" 'Created=by make-demo-location.sh'
databank "$nodes/0.0.0.0" 'Node=demo-desk'
node_names=(node-a node-b node-c)
for node in "${node_names[@]}"; do
    databank "$nodes/$node" "Drive C=$(node_drive "$cluster/$node/c")"
done

# What the drives hold: nested directories, files of several sizes and dates, a directory of
# 10,000 files on node-a, and the local C:\Documents to upload from.
"$(dirname "$0")/make-demo-trees.sh" "$cluster" "$c" "${node_names[@]}"

echo "Demo location made in $prefix"
