#!/usr/bin/env bash
# link-choice: the kind of static link configure chooses is the toolchain's, whatever
# else the flags, the build type or the folder hold, with g++, clang++ and clang++
# with libc++ (where it is installed); a folder configured again with other flags
# chooses anew, and configured again unchanged reuses the cached choice, probing
# nothing and saying the same; where the unwinder can't be examined, configure says
# so and links -static.
# Usage: .ci/link-choice.sh KIND, the kind this toolchain must give (static or
# static-pie). Run by the suites part and, in the Debian 13 root, by the debian13 part.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

kind=$1
case $kind in
static) line="word-chain: linking with -static: this toolchain's unwinder reads the unwind tables only when it needs them" ;;
static-pie) line="word-chain: this toolchain's -static start-up reads all the unwind tables; linking a static PIE (-static-pie" ;;
*) fail "link-choice.sh: no such kind: $kind" ;;
esac
top=build-ci/link-choice
rm -rf "$top"
mkdir -p "$top"

# chosen DIR LOG: configure's lines in LOG and the cache in DIR say KIND, and LOG
# has no other line about the link.
chosen() {
    expect_line "$2" "-- $line"
    [[ $(chosen_kind "$1") == "$kind" ]] || fail "$1 chose another link than $kind"
}

compilers=(gcc:g++: clang:clang++:)
if echo '#include <iostream>' | clang++ -stdlib=libc++ -x c++ -fsyntax-only - 2>/dev/null; then
    compilers+=(libcxx:clang++:-stdlib=libc++)
else
    echo "== link choice with libc++: skipped (clang++ -stdlib=libc++ can't compile here)"
fi
# compiler NAME CXX CXXFLAGS: every case with one compiler.
compiler() {
    local name=$1 cxx=$2 cxxflags=$3 case dir
    set -- -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DBUILD_TESTING=OFF
    # The flags a stripped or debug build adds, in a folder whose path names what
    # the choice looks for.
    for case in plain: s:-DCMAKE_EXE_LINKER_FLAGS=-s strip-all:-DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-all \
        wl-s:-DCMAKE_EXE_LINKER_FLAGS=-Wl,-s debug:-DCMAKE_BUILD_TYPE=Debug; do
        dir=$top/$name-${case%%:*}-registered_frames-unseen_objects
        # shellcheck disable=SC2086 # the case's one argument, or none
        cmake -S . -B "$dir" "$@" ${case#*:} >"$dir.log" || { cat "$dir.log"; fail "configuring $dir failed"; }
        chosen "$dir" "$dir.log"
    done
    dir=$top/$name-plain-registered_frames-unseen_objects
    cmake --build "$dir" >/dev/null
    expect_link "$dir/word-chain" "$kind"
    # Other flags, then the first ones again: chosen anew each time.
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address" >"$dir.asan.log"
    expect_line "$dir.asan.log" "-- word-chain: sanitizers don't support -static; linking dynamically"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" >"$dir.again.log"
    chosen "$dir" "$dir.again.log"
    # Unchanged: nothing probed, the same lines.
    touch "$dir.marker"
    cmake -S . -B "$dir" >"$dir.cached.log"
    chosen "$dir" "$dir.cached.log"
    if grep -q 'Performing Test' "$dir.cached.log" ||
        [[ $(find "$dir/CMakeFiles/word-chain-probes" -newer "$dir.marker" | head -n 1) ]]; then
        fail "configuring $dir again, unchanged, probed again: $(cat "$dir.cached.log")"
    fi
    cmp -s <(grep '^-- word-chain:' "$dir.again.log") <(grep '^-- word-chain:' "$dir.cached.log") ||
        fail "configuring $dir again, unchanged, said other things: $(cat "$dir.cached.log")"
}

# unwinder FILE: the toolchain's unwinder answered as FILE.
unwinder() {
    local dir=$top/unwinder-${1##*/}
    WORD_CHAIN_CI_UNWINDER=$1 cmake -S . -B "$dir" -DBUILD_TESTING=OFF \
        -DCMAKE_CXX_COMPILER="$PWD/.ci/cxx-unwinder" >"$dir.log"
    expect_line "$dir.log" "-- word-chain: linking with -static: the toolchain's unwinder could not be examined"
    [[ $(chosen_kind "$dir") == static ]] || fail "$dir chose another link than -static"
}

# The compilers side by side, each saying what failed in its own log.
: >"$top/empty.a"
jobs=()
for job in "${compilers[@]}" unwinder:libgcc_eh.a "unwinder:$PWD/$top/empty.a"; do
    IFS=: read -r name a b <<<"$job"
    if [[ $name == unwinder ]]; then
        unwinder "$a" >"$top/$name-${a##*/}.out" 2>&1 &
    else
        compiler "$name" "$a" "$b" >"$top/$name.out" 2>&1 &
    fi
    jobs+=("$!:$job")
done
for job in "${jobs[@]}"; do
    echo "== link choice: ${job#*:}"
    wait "${job%%:*}" || { cat "$top/"*.out >&2; fail "the link choice failed with ${job#*:}"; }
done
expect_line "$top/unwinder-libgcc_eh.a.log" "finds no libgcc_eh.a)"
expect_line "$top/unwinder-empty.a.log" "names neither registered_frames nor unseen_objects)"
