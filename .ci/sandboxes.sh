#!/usr/bin/env bash
# sandboxes: the default build's suite where what it uses is missing, each group
# skipping, leaving a case out or failing, and saying so, never passing on what it
# could not see: as root, in private mount namespaces, /proc a bare tmpfs (traced
# says Skipped) and a /dev without full (write-error says it left the case out, and
# nothing is made there); and a PATH without prlimit (memory-limit fails, at its
# first case).
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh
made gcc-static "${gcc_static[@]}"

jobs=$(nproc)
if ((EUID == 0)) && unshare -m true 2>/dev/null; then
    echo "== build-ci/gcc-static without /proc"
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m sh -c 'mount -t tmpfs tmpfs /proc && ctest --test-dir "$1" -j "$2" --output-on-failure' \
        sh build-ci/gcc-static "$jobs" | tee build-ci/no-proc.log
    expect_test build-ci/no-proc.log traced Skipped

    echo "== build-ci/gcc-static without /dev/full"
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m bash -c 'set -e
        mount -t tmpfs -o mode=755 tmpfs /dev
        mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/urandom c 1 9
        ln -s /proc/self/fd /dev/fd
        ctest --test-dir "$1" -j "$2" -V >"$1.no-dev-full.log" || { cat "$1.no-dev-full.log"; exit 1; }
        if [ -e /dev/full ]; then echo "ci: the suite made /dev/full" >&2; exit 1; fi' \
        sh build-ci/gcc-static "$jobs"
    expect_line build-ci/gcc-static.no-dev-full.log 'left out: full device'
else
    echo "== sandboxes without /proc and /dev/full: skipped (needs root and unshare -m)"
fi

echo "== build-ci/gcc-static without prlimit on PATH"
path_without prlimit build-ci/no-prlimit
if PATH=$PWD/build-ci/no-prlimit ctest --test-dir build-ci/gcc-static -R '^memory-limit$' \
    --output-on-failure >build-ci/no-prlimit.log 2>&1; then
    cat build-ci/no-prlimit.log
    fail "memory-limit passed without prlimit"
fi
grep -q 'FAIL: run through prlimit, no limit set' build-ci/no-prlimit.log ||
    { cat build-ci/no-prlimit.log; fail "memory-limit failed without prlimit, but not at its first case"; }
