#!/usr/bin/env bash
# Builds and tests the source with the README's test command, then runs the start-up
# benchmark with g++ and with clang++, on Debian 13's toolchain: in a root made by
# debootstrap (minbase, then g++ clang cmake make valgrind strace time) from the
# package archive apt uses here. The root is made once and reused; the work tree is
# copied into it afresh each time, less .git and build folders.
# Usage, as root: bench/debian13.sh ROOT. Exits 77 if the root can't be made, else
# with the status of the first step that failed.
set -euo pipefail

root=$1
src=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "debian13.sh: $*" >&2; }
skip() {
    say "$*; skipped"
    exit 77
}

if [[ ! -x $root/usr/bin/cmake || ! -x $root/usr/bin/clang++ ]]; then
    ((EUID == 0)) || skip "making a root with debootstrap needs root"
    command -v debootstrap >/dev/null || skip "debootstrap is missing (apt-get install debootstrap)"
    # The archive apt takes this system's own release from.
    # shellcheck disable=SC1091 # the running system's
    . /etc/os-release
    # shellcheck disable=SC2016 # apt's own fields
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk -v r="$VERSION_CODENAME" '$2 == r { print $1; exit }')
    [[ $mirror ]] || skip "apt names no archive for $VERSION_CODENAME"
    say "making $root with debootstrap from the archive apt uses"
    debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
        skip "debootstrap failed (its log: $root.debootstrap.log)"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends g++ clang cmake make valgrind strace time \
        >>"$root.debootstrap.log" 2>&1 ||
        skip "installing the toolchain in $root failed (its log: $root.debootstrap.log)"
fi

rm -rf "$root/root/word-chain"
mkdir -p "$root/root/word-chain"
tar -C "$src" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$root/root/word-chain" -xf -

# A private mount of /proc for strace and valgrind, gone when the run ends.
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c 'mount -t proc proc "$1/proc" &&
    exec chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -c "$2"' sh "$root" '
    set -e
    cd /root/word-chain
    echo "== Debian $(cat /etc/debian_version): $(g++ --version | head -n 1); $(clang++ --version | head -n 1)"
    echo "== README test command"
    cmake -S . -B build && cmake --build build && ctest --test-dir build --output-on-failure
    echo "== benchmark, g++"
    status=0
    bench/startup.sh build-bench-gcc || status=$?
    echo "== benchmark, clang++"
    cmake -S . -B build-bench-clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    bench/startup.sh build-bench-clang || status=$?
    exit $status'
