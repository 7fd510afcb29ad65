#!/usr/bin/env bash
# link-choice: with g++, clang++ and clang++ with libc++ (where it is installed),
# configure chooses the static link this toolchain starts fastest with (measured by
# fast_kind, not by what configure looks at), whatever else the flags, the build type
# or the folder hold, and whatever form the compiler is named in (CXX="ccache g++",
# where the benchmark's targets hold too); a folder configured again with other flags
# chooses anew, and configured again unchanged reuses the cached choice, probing
# nothing and saying the same; a link request or a per-configuration flag is taken
# as the program's own link takes it, and a test program that would crash is never
# chosen, its log holding why (nor is such a program taken for a static PIE by
# link_kind); where the unwinder can't be examined, configure says so and links
# -static. Every build prints the line, says one thing of its link, is
# linked as it says, and installs stripped. Run by the suites part and, in the
# Debian 13 root, by the debian13 part.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

top=build-ci/link-choice
fresh "$top"
export CCACHE_DIR=$PWD/$top/ccache

compilers=(gcc:g++: clang:clang++:)
if echo '#include <iostream>' | clang++ -stdlib=libc++ -x c++ -fsyntax-only - 2>/dev/null; then
    compilers+=(libcxx:clang++:-stdlib=libc++)
else
    echo "== link choice with libc++: skipped (clang++ -stdlib=libc++ can't compile here)"
fi
ccache=$(type -P ccache) || fail "ccache is missing (apt-get install ccache)"

# made DIR LOG: the build in DIR, configured with LOG, builds; it prints the line,
# says one thing of its link and is linked so, and its install is stripped.
made() {
    cmake --build "$1" >"$1.build.log" 2>&1 || { cat "$1.build.log"; fail "building $1 failed"; }
    "$1/word-chain" >"$1.out" || fail "$1/word-chain failed"
    cmp -s "$1.out" tests/line.txt || fail "$1/word-chain did not print the line"
    expect_said_link "$1" "$2"
    cmake --install "$1" --strip --prefix "$PWD/$1.install" >/dev/null
    expect_tree "$1.install"
}

# chosen DIR LOG: configure's lines in LOG and the cache in DIR name the fast kind.
chosen() {
    expect_line "$2" "-- $line"
    [[ $(said_kind "$2") == "$kind" ]] || fail "$2 says another link than $kind"
    [[ $(chosen_kind "$1") == "$kind" ]] || fail "$1 chose another link than $kind"
}

# compiler NAME CXX CXXFLAGS: every case with one compiler.
compiler() {
    local name=$1 cxx=$2 cxxflags=$3 case dir counts kind line log
    # shellcheck disable=SC2086 # the flags, or none
    read -r kind counts < <(fast_kind "$cxx" $cxxflags)
    echo "== $cxx $cxxflags starts fastest linked $kind (instructions, -static then static PIE: $counts)"
    case $kind in
    static) line="word-chain: linking with -static: this toolchain's unwinder reads the unwind tables only when it needs them" ;;
    static-pie) line="word-chain: this toolchain's -static start-up reads all the unwind tables; linking a static PIE (-static-pie" ;;
    esac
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
    made "$dir" "$dir.log"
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

    # The compiler named with an argument: the same command, the same fast link, and
    # start-up within the benchmark's targets (set for the platform's own library).
    dir=$top/$name-launcher
    CXX="$ccache $cxx" cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" -DBUILD_TESTING=OFF >"$dir.log"
    chosen "$dir" "$dir.log"
    made "$dir" "$dir.log"
    grep -q "^CMAKE_CXX_COMPILER_ARG1:[A-Z]*=.*$cxx" "$dir/CMakeCache.txt" ||
        fail "$dir does not name $cxx as the compiler's argument"
    if [[ $name != libcxx ]]; then
        bench/startup.sh "$dir" >"$dir.bench.log" 2>&1 || { cat "$dir.bench.log"; fail "the benchmark of $dir failed"; }
    fi

    # Requests in the linker flags, named and honoured.
    dir=$top/$name-no-pie
    cmake -S . -B "$dir" "$@" -DCMAKE_EXE_LINKER_FLAGS=-no-pie >"$dir.log"
    expect_line "$dir.log" "-- word-chain: -no-pie in the linker flags asks for an executable that is not position-independent; linking with -static"
    made "$dir" "$dir.log"
    dir=$top/$name-static
    cmake -S . -B "$dir" "$@" -DCMAKE_EXE_LINKER_FLAGS=-static >"$dir.log"
    expect_line "$dir.log" "-- word-chain: -static in the linker flags asks for a static executable; linking so"
    made "$dir" "$dir.log"

    # A flag that makes a static PIE need the C library it can't load: the test
    # program gets it as the program does, common or per-configuration, and crashes,
    # so the link falls back to -static, the run's status in the log it names.
    for case in common:CMAKE_EXE_LINKER_FLAGS release:CMAKE_EXE_LINKER_FLAGS_RELEASE; do
        dir=$top/$name-static-libstdc++-${case%%:*}
        cmake -S . -B "$dir" "$@" "-D${case#*:}=-static-libstdc++" >"$dir.log"
        made "$dir" "$dir.log"
        [[ $(chosen_kind "$dir") == static ]] || fail "$dir did not fall back to -static"
        if [[ $kind == static-pie ]]; then
            log=$(sed -n 's/.*, but a static PIE (.*) failed when run ([^)]*) (its output: \(.*\)); linking with -static$/\1/p' "$dir.log")
            [[ $log ]] || fail "$dir.log does not say that the static PIE failed when run: $(grep word-chain: "$dir.log")"
            grep -qE '^Status: [^0]' "$log" || fail "$log does not hold the run's status"
        fi
    done
    # Such a program is no static PIE, however its headers start.
    dir=$top/$name-no-loader
    mkdir "$dir"
    printf '#include <iostream>\nint main() { std::cout << "x" << std::endl; }\n' >"$dir/p.cpp"
    # shellcheck disable=SC2086 # the flags, or none
    "$cxx" $cxxflags -fPIE -static-pie -static-libstdc++ "$dir/p.cpp" -o "$dir/p"
    if link_kind "$dir/p" 2>"$dir/kind.err"; then
        fail "link_kind calls $dir/p, which needs shared libraries and has no loader, $(link_kind "$dir/p")"
    fi
    expect_line "$dir/kind.err" "needs shared libraries but has no interpreter to load them"
}

# unwinder FILE: the toolchain's unwinder answered as FILE.
unwinder() {
    local dir=$top/unwinder-${1##*/}
    WORD_CHAIN_CI_UNWINDER=$1 cmake -S . -B "$dir" -DBUILD_TESTING=OFF \
        -DCMAKE_CXX_COMPILER="$PWD/.ci/cxx-stub" >"$dir.log"
    expect_line "$dir.log" "-- word-chain: linking with -static: the toolchain's unwinder could not be examined"
    [[ $(chosen_kind "$dir") == static ]] || fail "$dir chose another link than -static"
}

# The compilers side by side, each saying what failed in its own log.
: >"$top/empty.a"
jobs=()
for job in "${compilers[@]}" unwinder:libgcc_eh.a "unwinder:$PWD/$top/empty.a"; do
    IFS=: read -r name a b <<<"$job"
    if [[ $name == unwinder ]]; then
        unwinder "$a" >"$top/$name-${a##*/}.job" 2>&1 &
    else
        compiler "$name" "$a" "$b" >"$top/$name.job" 2>&1 &
    fi
    jobs+=("$!:$job")
done
for job in "${jobs[@]}"; do
    echo "== link choice: ${job#*:}"
    wait "${job%%:*}" || { cat "$top/"*.job >&2; fail "the link choice failed with ${job#*:}"; }
done
cat "$top/"*.job
expect_line "$top/unwinder-libgcc_eh.a.log" "finds no libgcc_eh.a)"
expect_line "$top/unwinder-empty.a.log" "names neither registered_frames nor unseen_objects)"
