#!/usr/bin/env bash
# Installs the Debian packages that a task needs, when any is missing:
#
#     scripts/install-deps.sh                   # the build, the tests, the benchmarks and the demo
#     scripts/install-deps.sh --packaging       # the build and the Debian packages (scripts/package.sh)
#     scripts/install-deps.sh --package-checks  # that, and the checks of scripts/test-packages.sh
#     scripts/install-deps.sh windows           # the Windows cross-build and its tests under Wine
set -euo pipefail
build=(cmake ninja-build ccache g++ qt6-base-dev libgl-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev)
# What the remote-node tests run: rclone, the SSH client and a local SSH server.
tests=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth rclone openssh-server openssh-client)
# CPack finds the programs with file(1) and their library dependencies with dpkg-shlibdeps.
packaging=(dpkg-dev file gzip)
package_checks=(lintian desktop-file-utils appstream man-db binutils)
case "${1:-}" in
    "") packages=("${build[@]}" "${tests[@]}") ;;
    --packaging) packages=("${build[@]}" "${packaging[@]}") ;;
    --package-checks) packages=("${build[@]}" "${packaging[@]}" "${package_checks[@]}") ;;
    # wine gives the wine and wineserver commands; wine64 alone only recommends it.
    windows) packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix googletest wine wine64) ;;
    *)
        echo "usage: $0 [--packaging | --package-checks | windows]" >&2
        exit 2
        ;;
esac
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    ((EUID == 0)) || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
