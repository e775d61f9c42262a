#!/usr/bin/env bash
# CI check of the Debian packages: builds them (scripts/package.sh), runs the distribution's checks on
# them (lintian with no error or warning, desktop-file-validate, appstreamcli, hardened programs),
# installs them on this machine with apt-get, starts the installed mox-engine and moxdesk on a fresh
# prefix and home, checks that the manual pages are found, and removes the packages again.
# It installs and removes packages, so it runs as root only.
set -euo pipefail
cd "$(dirname "$0")/.."
if ((EUID != 0)); then
    echo "$0: this script installs and removes the MOXDESK packages on this machine, so it must run as root" >&2
    echo "(for example: sudo $0); to only build the packages, run scripts/package.sh" >&2
    exit 1
fi
scripts/install-deps.sh --package-checks
scripts/package.sh
packages=(moxdesk moxdesk-engine)
debs=(build-package/*.deb)
app_id=org.moxdesk.Moxdesk

step() { printf '\n== %s\n' "$*"; }
fail() {
    echo "test-packages: $*" >&2
    exit 1
}

step "lintian"
lintian --fail-on error,warning "${debs[@]}"

step "hardening"
unpacked=$(mktemp -d)
scratch=$(mktemp -d)
cleanup() {
    rm -rf "$unpacked" "$scratch"
}
trap cleanup EXIT
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$unpacked"
done
for program in "$unpacked"/usr/bin/*; do
    name=$(basename "$program")
    # Read whole before matching: grep -q leaving early would fail the pipe under pipefail.
    header=$(readelf -h "$program")
    dynamic=$(readelf -d "$program")
    segments=$(readelf -lW "$program")
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q 'Type:.*DYN' <<<"$header" || fail "$name is not a position-independent executable"
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name is not marked PIE"
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "$name binds symbols lazily (no -z now)"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no read-only relocations (no -z relro)"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$name calls no fortified function"
    echo "$name: PIE, full RELRO, stack protector, fortified"
done

step "apt-get install"
remove_packages() {
    # Programs of a check that failed half way still run from the installed paths.
    local running
    mapfile -t running < <(jobs -p)
    ((${#running[@]} == 0)) || kill "${running[@]}" 2>/dev/null || true
    step "apt-get remove"
    apt-get remove --purge -y -qq "${packages[@]}" || true
}
trap 'remove_packages; cleanup' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]/#/./}"

step "installed desktop entry and metainfo"
desktop-file-validate "/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
for icon in "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "/usr/share/icons/hicolor/48x48/apps/$app_id.png"; do
    [[ -s $icon ]] || fail "$icon is missing"
done

step "manual pages"
man -w moxdesk mox-engine databank

# The installed programs run as an ordinary user, "nobody", who may not write into /usr/bin, with a
# fresh home of its own, without the prefix (~/.moxdesk, the default) or a state directory.
chmod 755 "$scratch"
fresh_user() {
    export HOME=$scratch/$1/home XDG_RUNTIME_DIR=$scratch/$1/runtime
    unset MOXDESK_PREFIX XDG_STATE_HOME
    prefix=$HOME/.moxdesk
    mkdir -p "$HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    chown -R nobody:nogroup "$scratch/$1"
}
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
cd /

step "mox-engine --once on a fresh prefix"
fresh_user engine
"${as_user[@]}" /usr/bin/mox-engine --once || fail "mox-engine --once failed"
[[ -f $prefix/drive_c/FileLoc ]] || fail "the engine made no location databank"
grep -q 'VORN_MOX_Input=C:\\MOX\\Input' "$prefix/drive_c/FileLoc" || fail "the default location names no input directory"
[[ $("${as_user[@]}" databank get 'C:\MOX\Settings' Describtion) == "$(uname -n)" ]] || fail "the settings do not name this machine"

# Runs moxdesk offscreen for a few seconds; it must still be running when it is closed.
run_window() {
    QT_QPA_PLATFORM=offscreen "${as_user[@]}" /usr/bin/moxdesk &
    local window=$!
    sleep 4
    kill -0 "$window" 2>/dev/null || fail "moxdesk stopped by itself"
    kill -TERM "$window"
    wait "$window" || true
}

step "moxdesk on a fresh prefix"
fresh_user window
run_window
[[ -f $prefix/drive_c/FileLoc ]] || fail "moxdesk made no location databank"
log=$HOME/.local/state/moxdesk/MOXDESK.LOG
[[ -s $log ]] || fail "moxdesk wrote no log to $log"
grep -q 'MOX return file: C:\\MOX\\Return' "$log" || fail "the log does not show the default location"

step "mox-engine and moxdesk starting at once on a fresh prefix"
fresh_user both
"${as_user[@]}" /usr/bin/mox-engine &
engine=$!
run_window
kill -TERM "$engine"
wait "$engine" || fail "the engine failed beside the window"
diff <(printf '%s\r\n' 'VORN_MOX_Input=C:\MOX\Input' 'VORN_MOX_Return=C:\MOX\Return' 'OLMK Settings=C:\MOX\Settings' \
    'OLMK Cluster Nodes=C:\MOX\Nodes' 'Temporary path=C:\MOX\Temp') "$prefix/drive_c/FileLoc" ||
    fail "the location databank is not the default one"

step "all package checks passed"
