#!/usr/bin/env bash
# The README's tests and the start-up benchmark on Debian 13's toolchain, in a root
# made by debootstrap inside build-ci/, so that a toolchain change that costs start-up
# fails here. Skipped, saying why, where the root can't be made.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

echo "== Debian 13 root"
bench/debian13.sh "$PWD/build-ci/debian13" | tee build-ci/debian13.log && status=0 || status=$?
if ((status == 77)); then
    echo "== Debian 13 root: skipped"
elif ((status != 0)); then
    fail "on Debian 13, the README's tests or the benchmark failed (status $status)"
else
    expect_test build-ci/debian13.log memory-limit Passed
fi
