#!/usr/bin/env bash
# debian13: on Debian 13's toolchain, in a root made by debootstrap inside build-ci/
# (bench/debian.sh): the README's test command, the start-up benchmark with g++ and
# clang++, each linked as a static PIE, and the link choice (.ci/link-choice.sh), so
# that a toolchain change that costs start-up fails here. Skipped, saying why, where
# the root can't be made.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

echo "== Debian 13 root"
root=$PWD/build-ci/debian13
bench/debian.sh trixie "$root" | tee build-ci/debian13.log && status=0 || status=$?
if ((status == 77)); then
    echo "== Debian 13 root: skipped"
    exit 0
fi
((status == 0)) || fail "on Debian 13, a step above failed (status $status)"
expect_test build-ci/debian13.log memory-limit Passed
for compiler in gcc clang; do
    expect_line build-ci/debian13.log "word-chain: /root/word-chain/build-bench-$compiler/word-chain, linked static-pie"
done
bench/debian.sh trixie "$root" bash .ci/link-choice.sh static-pie ||
    fail "on Debian 13, the link choice failed"
