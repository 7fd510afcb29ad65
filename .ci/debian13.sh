#!/usr/bin/env bash
# debian13: on Debian 13's toolchain, in a root made by debootstrap inside build-ci/
# (bench/debian.sh): the README's test command, the start-up benchmark with g++ and
# clang++, each linked as the static link that toolchain starts fastest with (as the
# link choice measures it there), and the link choice (.ci/link-choice.sh), so that a
# toolchain change that costs start-up fails here. Where the root can't be made, it
# says why and is skipped; under CI (CI=true) it fails instead, since this is CI's
# only run of GCC 13 and later on a Debian 12 machine.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

echo "== Debian 13 root"
root=$PWD/build-ci/debian13
bench/debian.sh trixie "$root" | tee build-ci/debian13.log && status=0 || status=$?
if ((status == 77)); then
    [[ ${CI-} != true ]] || fail "on Debian 13: the root could not be made (above), and CI must run there"
    echo "== Debian 13 root: skipped"
    exit 0
fi
((status == 0)) || fail "on Debian 13, a step above failed (status $status)"
expect_all_passed build-ci/debian13.log
bench/debian.sh trixie "$root" bash .ci/link-choice.sh | tee build-ci/debian13-link.log ||
    fail "on Debian 13, the link choice failed"
for compiler in gcc:g++ clang:clang++; do
    kind=$(sed -n "s/^== ${compiler#*:}  starts fastest linked \([a-z-]*\) .*/\1/p" build-ci/debian13-link.log)
    [[ $kind ]] || fail "on Debian 13, the link choice measured no fast kind for ${compiler#*:}"
    expect_line build-ci/debian13.log "word-chain: /root/word-chain/build-bench-${compiler%%:*}/word-chain, linked $kind"
done
