#!/usr/bin/env bash
# Builds and tests the source with the README's test command, then runs the start-up
# benchmark with g++ and with clang++, on another Debian release's toolchain: in a
# root made by debootstrap (minbase) from the package archive apt uses here, with
# the packages bench/packages.txt marks "root". The root is made once and reused; the work tree is copied
# into it afresh each time, less .git and build folders.
# Usage, as root: bench/debian.sh RELEASE ROOT [COMMAND...], RELEASE a suite or code
# name that archive has (trixie, sid); with COMMAND, that runs in the copied tree
# instead. Exits 77 if the root can't be made; otherwise it names each step that
# failed and exits with the status of the first. It writes nowhere but ROOT: its logs
# of making the root are ROOT/var/log/word-chain-*.log.
unset CDPATH
set -euo pipefail

if (($# < 2)); then
    echo "usage: bench/debian.sh RELEASE ROOT [COMMAND...]" >&2
    exit 2
fi
release=$1 root=$2
shift 2
src=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "debian.sh: $*" >&2; }
if [[ $(realpath -m -- "$root") == / ]]; then
    say "ROOT is this system's own root"
    exit 2
fi
logs=$root/var/log
skip() {
    say "$*; skipped"
    exit 77
}
mapfile -t toolchain < <(awk '$2 == "root" && $3 != "optional" { print $1 }' "$src/bench/packages.txt")
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

if [[ ! -e $root/usr/bin/apt-get ]]; then
    ((EUID == 0)) || skip "making a root with debootstrap needs root"
    command -v debootstrap >/dev/null || skip "debootstrap is missing (apt-get install debootstrap)"
    # The archive apt takes this system's own release from.
    # shellcheck disable=SC1091 # the running system's
    . /etc/os-release
    # shellcheck disable=SC2016 # apt's own fields
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v r="$VERSION_CODENAME" '$2 == r { print $1; exit }')
    [[ $mirror ]] || skip "apt names no archive for $VERSION_CODENAME"
    say "making $root ($release) with debootstrap from the archive apt uses"
    mkdir -p "$logs"
    debootstrap --variant=minbase "$release" "$root" "$mirror" >"$logs/word-chain-debootstrap.log" 2>&1 ||
        skip "debootstrap failed (its log: $logs/word-chain-debootstrap.log)"
fi
# One run a root at a time: each installs there and replaces the one copy of the tree.
mkdir -p "$root/var/lock"
exec 9>"$root/var/lock/word-chain-debian.lock"
if ! flock -n 9; then
    say "waiting for another run in $root"
    flock 9
fi
# Those the release may not have, where its archive has them.
mapfile -t optional < <(awk '$2 == "root" && $3 == "optional" { print $1 }' "$src/bench/packages.txt")
for package in "${optional[@]}"; do
    if [[ $(in_root apt-cache policy "$package" 2>/dev/null) == *'Candidate: '[!\(]* ]]; then
        toolchain+=("$package")
    fi
done
# A root that exists (made here before, or by hand) gets what it lacks of the toolchain;
# dpkg-query fails on a package it has never heard of.
installed() {
    local status
    # shellcheck disable=SC2016 # dpkg-query's own field
    status=$(in_root dpkg-query -W -f '${db:Status-Abbrev}\n' "${toolchain[@]}" 2>/dev/null) &&
        ! grep -qv '^ii' <<<"$status"
}
if ! installed; then
    ((EUID == 0)) || skip "installing the toolchain in $root needs root"
    say "installing the toolchain in $root"
    # The package lists debootstrap left are tried first: an archive whose lists have
    # since expired (as a mirror of unstable may be) refuses an update.
    install=(apt-get install -y -q --no-install-recommends "${toolchain[@]}")
    { in_root "${install[@]}" || { in_root apt-get update -q && in_root "${install[@]}"; }; } \
        >>"$logs/word-chain-toolchain.log" 2>&1 ||
        skip "installing the toolchain in $root failed (its log: $logs/word-chain-toolchain.log)"
fi

rm -rf "$root/root/word-chain"
mkdir -p "$root/root/word-chain"
tar -C "$src" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$root/root/word-chain" -xf -

# A private mount of /proc for strace and valgrind, gone when the run ends. Each step
# is a command of its own: a failure inside an && list would not stop set -e.
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c 'mount -t proc proc "$1/proc" && root=$1 script=$2 && shift 2 &&
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -c "$script" sh "$@"' \
    sh "$root" '
    cd /root/word-chain || exit 1
    status=0
    # step NAME COMMAND...: runs COMMAND; a failure is named and its status kept.
    step() {
        name=$1
        shift
        echo "== $name"
        "$@" && return 0
        s=$?
        echo "debian.sh: $name failed (status $s)" >&2
        [ "$status" != 0 ] || status=$s
        return 1
    }
    echo "== Debian $(cat /etc/debian_version): $(g++ --version | head -n 1); $(clang++ --version | head -n 1)"
    if [ $# -gt 0 ]; then
        step "$*" "$@"
        exit "$status"
    fi
    step "README test command: configure" cmake -S . -B build &&
        step "README test command: build" cmake --build build &&
        step "README test command: ctest" ctest --test-dir build --output-on-failure --no-tests=error
    [ "$status" = 0 ] || exit "$status"
    # A missed target is the benchmark'"'"'s finding, printed above: only one that
    # could not measure (status 2) fails.
    measure() { bench/startup.sh "$1" || [ $? = 1 ]; }
    step "benchmark, g++" measure build-bench-gcc
    step "benchmark, clang++: configure" cmake -S . -B build-bench-clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
        step "benchmark, clang++" measure build-bench-clang
    exit "$status"' "$@" 9>&-
