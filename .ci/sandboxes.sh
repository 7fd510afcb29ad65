#!/usr/bin/env bash
# sandboxes: the default build's suite where what it uses is missing, each group
# skipping, leaving a case out or failing, and saying so, never passing on what it
# could not see: as root, in private mount namespaces, /proc a bare tmpfs (traced
# says Skipped) and a /dev without full (write-error says it left the case out, and
# nothing is made there); a PATH without prlimit (memory-limit fails, at its first
# case); and a PATH without strace and groff, where configure names each tool missing
# and the test that needs it, which reports itself skipped; and a readelf that is
# not there, where configure stops, naming what to install. Under CI (CI=true), a
# machine where the namespaces can't be made fails; either way, unshare's own error
# says why. What it makes lies in build-ci/sandboxes/.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh
build_unless_built gcc-static "${gcc_static[@]}"
out=build-ci/sandboxes
fresh "$out"

jobs=$(nproc)
# The cases make device nodes, which only root can.
private=no
if ((EUID != 0)); then
    why="they need root, and this runs as user $EUID"
elif why=$(unshare -m true 2>&1); then
    private=yes
else
    why="unshare -m fails here: ${why:-it printed nothing}"
fi
if [[ $private == yes ]]; then
    echo "== build-ci/gcc-static without /proc"
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m sh -c 'mount -t tmpfs tmpfs /proc && ctest --test-dir "$1" -j "$2" --output-on-failure --no-tests=error' \
        sh build-ci/gcc-static "$jobs" | tee "$out/no-proc.log"
    expect_test "$out/no-proc.log" traced Skipped

    echo "== build-ci/gcc-static without /dev/full"
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m bash -c 'set -e
        mount -t tmpfs -o mode=755 tmpfs /dev
        mknod -m 666 /dev/null c 1 3
        mknod -m 666 /dev/zero c 1 5
        mknod -m 666 /dev/urandom c 1 9
        ln -s /proc/self/fd /dev/fd
        ctest --test-dir "$1" -j "$2" -V --no-tests=error >"$3" || { cat "$3"; exit 1; }
        if [ -e /dev/full ]; then echo "ci: the suite made /dev/full" >&2; exit 1; fi' \
        sh build-ci/gcc-static "$jobs" "$out/no-dev-full.log"
    expect_line "$out/no-dev-full.log" 'left out: full device'
else
    # CI's machine is root and can make mount namespaces; where it can't, this part
    # has not done its work.
    [[ ${CI-} != true ]] || fail "sandboxes without /proc and /dev/full: $why"
    echo "== sandboxes without /proc and /dev/full: skipped: $why"
fi

echo "== build-ci/gcc-static without prlimit on PATH"
path_without "$out/no-prlimit" prlimit
if PATH=$PWD/$out/no-prlimit ctest --test-dir build-ci/gcc-static -R '^memory-limit$' \
    --output-on-failure --no-tests=error >"$out/no-prlimit.log" 2>&1; then
    cat "$out/no-prlimit.log"
    fail "memory-limit passed without prlimit"
fi
grep -q 'FAIL: run through prlimit, no limit set' "$out/no-prlimit.log" ||
    { cat "$out/no-prlimit.log"; fail "memory-limit failed without prlimit, but not at its first case"; }

# Without readelf, configure stops, saying what to install.
echo "== a folder configured without readelf"
if cmake -S . -B "$out/no-readelf" -DCMAKE_READELF="$PWD/$out/nonexistent" >"$out/no-readelf.log" 2>&1; then
    fail "configure without readelf succeeded: $(cat "$out/no-readelf.log")"
fi
expect_message "$out/no-readelf.log" "install binutils"

echo "== a folder configured and tested without strace and groff on PATH"
path_without "$out/no-tools" strace groff
dir=$out/no-tools-build
PATH=$PWD/$out/no-tools logged "$dir.log" "configuring $dir" cmake -S . -B "$dir"
for need in traced:strace manual:groff; do
    grep -- "${need#*:}" "$dir.log" | grep -q -- "${need%%:*}" ||
        { cat "$dir.log"; fail "configure without ${need#*:} did not name it and the ${need%%:*} test"; }
done
logged "$dir.build.log" "building $dir" cmake --build "$dir" -j "$(nproc)"
PATH=$PWD/$out/no-tools logged "$dir.test.log" "the suite of $dir" \
    ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error
expect_all_passed "$dir.test.log" traced manual
