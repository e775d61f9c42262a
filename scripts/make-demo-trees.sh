#!/usr/bin/env bash
# Fills the demo's drives with something to browse: for each node named, its drive C: in
# CLUSTER/<node>/c gets nested directories and files of several sizes and dates, the first node
# also a directory of 10,000 files; LOCAL_C (the local drive C:) gets the files to upload in
# Documents. Each node has a Documents directory too, where an upload from the local
# C:\Documents lands.
#
#     scripts/make-demo-trees.sh CLUSTER LOCAL_C NODE...
set -euo pipefail

if (($# < 3)); then
    echo "usage: $0 CLUSTER LOCAL_C NODE..." >&2
    exit 2
fi
cluster=$1
local_c=$2
shift 2

# Writes a file of the given size in bytes, made of its name repeated in CR LF lines, last
# modified at the given date ("2024-03-05 08:15").
sample() {
    local path=$1 size=$2 date=$3
    mkdir -p "$(dirname "$path")"
    head -c "$size" < <(yes "$(basename "$path") sample line"$'\r') >"$path"
    touch -d "$date" "$path"
}

# Gives every directory below root (deepest first) and root itself the date, since adding files
# made them all "now".
date_directories() {
    local root=$1 date=$2
    find "$root" -depth -type d -exec touch -d "$date" {} +
}

# 10,000 small files in one directory, made by a single xargs run rather than one process each.
many_files() {
    local directory=$1
    mkdir -p "$directory"
    (cd "$directory" && seq -f 'entry-%05g.log' 1 10000 | xargs touch -d '2024-06-30 23:59:59')
}

node_tree() {
    local node=$1 root=$2
    sample "$root/readme.txt" 64 '2023-11-02 09:30'
    sample "$root/boot.ini" 212 '2021-01-15 07:00'
    sample "$root/data/notes.txt" 1200 '2024-02-29 12:00'
    sample "$root/data/logs/start.log" 4096 '2024-05-01 06:45:12'
    sample "$root/data/logs/2023/december.log" 65536 '2023-12-31 23:59:59'
    sample "$root/data/logs/2024/january.log" 32768 '2024-01-31 18:20'
    sample "$root/data/logs/2024/february.log" 24576 '2024-02-29 18:20'
    sample "$root/reports/q1/summary.csv" 3000 '2024-04-02 10:00'
    sample "$root/reports/q1/figures.csv" 250000 '2024-04-03 16:30'
    sample "$root/reports/yearly.pdf" 1048576 '2024-01-10 11:11'
    sample "$root/reports/empty.txt" 0 '2022-08-08 08:08'
    sample "$root/Documents/welcome-$node.txt" 500 '2024-03-05 08:15'
    mkdir -p "$root/Documents/Shared/Archive"
    printf 'Hello from %s\r\n' "$node" >"$root/hello-$node.txt"
    touch -d '2024-07-01 12:00' "$root/hello-$node.txt"
}

first=1
for node in "$@"; do
    root="$cluster/$node/c"
    node_tree "$node" "$root"
    if ((first)); then
        many_files "$root/many-files"
        first=0
    fi
    date_directories "$root" '2024-07-01 12:00'
done

sample "$local_c/Documents/upload-me.txt" 25 '2024-05-20 14:00'
sample "$local_c/Documents/budget.csv" 18000 '2024-03-31 17:45'
sample "$local_c/Documents/Letters/letter.txt" 300 '2023-12-24 10:00'
sample "$local_c/Documents/Letters/older-letter.txt" 280 '2020-06-01 09:00'
