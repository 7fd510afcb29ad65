#!/usr/bin/env bash
# debian13: on Debian 13's toolchain, in a root made by debootstrap (bench/debian.sh):
# the README's test command, the start-up benchmark with g++ and clang++, each
# measuring its build as that build is linked (the kind its cache records; its
# targets are its findings, printed), and the link choice (.ci/link-choice.sh), so
# that a toolchain change that the link rule misjudges fails here.
# The root is made inside build-ci/, or reused from WORD_CHAIN_CI_DEBIAN13_ROOT where
# that names one. Where the root can't be made, it says why and is skipped; under CI
# (CI=true) it fails instead, since this is CI's only run of GCC 13 and later on a
# Debian 12 machine.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

echo "== Debian 13 root"
root=${WORD_CHAIN_CI_DEBIAN13_ROOT:-$PWD/build-ci/debian13}
bench/debian.sh trixie "$root" | tee build-ci/debian13.log && status=0 || status=$?
if ((status == 77)); then
    [[ ${CI-} != true ]] || fail "on Debian 13: the root could not be made (above), and CI must run there"
    echo "== Debian 13 root: skipped"
    exit 0
fi
((status == 0)) || fail "on Debian 13, a step above failed (status $status)"
expect_all_passed build-ci/debian13.log
# Read before the next run copies the tree in afresh.
for compiler in gcc clang; do
    dir=/root/word-chain/build-bench-$compiler
    expect_whole_line build-ci/debian13.log "word-chain: $dir/word-chain, linked $(chosen_kind "$root$dir" Release)"
done
bench/debian.sh trixie "$root" bash .ci/link-choice.sh | tee build-ci/debian13-link.log ||
    fail "on Debian 13, the link choice failed"
