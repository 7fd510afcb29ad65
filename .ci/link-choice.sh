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
# -static. Every build prints the line, says one thing of its link, is linked as it
# says, and installs stripped. The cases run side by side. Run by the suites part
# and, in the Debian 13 root, by the debian13 part.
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

# configured DIR ARG...: configures DIR with the compiler's arguments and ARG...,
# keeping its output in DIR.log.
configured() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "${args[@]}" "$@" >"$dir.log" 2>&1 || { cat "$dir.log"; fail "configuring $dir failed"; }
}

# The cases. Each takes the folder to make and sees the compiler's name, cxx,
# cxxflags, args, kind and line.

# The flags a stripped or debug build adds, in a folder whose path names what the
# choice looks for.
flags_case() { # DIR [CMAKE-ARG]
    configured "$@"
    chosen "$1" "$1.log"
}

# Built; other flags, then the first ones again: chosen anew each time; then
# unchanged: nothing probed, the same lines.
again_case() { # DIR
    local dir=$1
    configured "$dir"
    chosen "$dir" "$dir.log"
    made "$dir" "$dir.log"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address" >"$dir.asan.log"
    expect_line "$dir.asan.log" "-- word-chain: sanitizers don't support -static; linking dynamically"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" >"$dir.again.log"
    chosen "$dir" "$dir.again.log"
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

# The compiler named with an argument: the same command, the same fast link, and
# start-up within the benchmark's targets (set for the platform's own library).
launcher_case() { # DIR
    local dir=$1
    CXX="$ccache $cxx" cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" -DBUILD_TESTING=OFF >"$dir.log"
    chosen "$dir" "$dir.log"
    made "$dir" "$dir.log"
    grep -q "^CMAKE_CXX_COMPILER_ARG1:[A-Z]*=.*$cxx" "$dir/CMakeCache.txt" ||
        fail "$dir does not name $cxx as the compiler's argument"
    if [[ $name != libcxx ]]; then
        bench/startup.sh "$dir" >"$dir.bench.log" 2>&1 || { cat "$dir.bench.log"; fail "the benchmark of $dir failed"; }
    fi
}

# A request in the linker flags, named and honoured.
request_case() { # DIR FLAG LINE
    configured "$1" "-DCMAKE_EXE_LINKER_FLAGS=$2"
    expect_line "$1.log" "-- word-chain: $3"
    made "$1" "$1.log"
}

# A flag that makes a static PIE need the C library it can't load: the test program
# gets it as the program does, common or per-configuration, and crashes, so the
# link falls back to -static, the run's status in the log it names.
crash_case() { # DIR VARIABLE
    local log
    configured "$1" "-D$2=-static-libstdc++"
    made "$1" "$1.log"
    [[ $(chosen_kind "$1") == static ]] || fail "$1 did not fall back to -static"
    if [[ $kind == static-pie ]]; then
        log=$(sed -n 's/.*, but a static PIE (.*) failed when run ([^)]*) (its output: \(.*\)); linking with -static$/\1/p' "$1.log")
        [[ $log ]] || fail "$1.log does not say that the static PIE failed when run: $(grep word-chain: "$1.log")"
        grep -qE '^Status: [^0]' "$log" || fail "$log does not hold the run's status"
    fi
}

# Such a program is no static PIE, however its headers start.
no_loader_case() { # DIR
    mkdir "$1"
    printf '#include <iostream>\nint main() { std::cout << "x" << std::endl; }\n' >"$1/p.cpp"
    # shellcheck disable=SC2086 # the flags, or none
    "$cxx" $cxxflags -fPIE -static-pie -static-libstdc++ "$1/p.cpp" -o "$1/p"
    if link_kind "$1/p" 2>"$1/kind.err"; then
        fail "link_kind calls $1/p, which needs shared libraries and has no loader, $(link_kind "$1/p")"
    fi
    expect_line "$1/kind.err" "needs shared libraries but has no interpreter to load them"
}

# The toolchain's unwinder answered as FILE: configure says it can't examine it.
unwinder_case() { # DIR FILE
    WORD_CHAIN_CI_UNWINDER=$2 cmake -S . -B "$1" -DBUILD_TESTING=OFF \
        -DCMAKE_CXX_COMPILER="$PWD/.ci/cxx-stub" >"$1.log"
    expect_line "$1.log" "-- word-chain: linking with -static: the toolchain's unwinder could not be examined"
    [[ $(chosen_kind "$1") == static ]] || fail "$1 chose another link than -static"
}

jobs=()
# job NAME FUNCTION ARG...: runs a case in the background, its output in NAME.job.
job() {
    "${@:2}" >"$top/$1.job" 2>&1 &
    jobs+=("$!:$1")
}

: >"$top/empty.a"
job unwinder-libgcc_eh.a unwinder_case "$top/unwinder-libgcc_eh.a" libgcc_eh.a
job unwinder-empty.a unwinder_case "$top/unwinder-empty.a" "$PWD/$top/empty.a"
for compiler in "${compilers[@]}"; do
    IFS=: read -r name cxx cxxflags <<<"$compiler"
    # shellcheck disable=SC2086 # the flags, or none
    read -r kind counts < <(fast_kind "$cxx" $cxxflags)
    echo "== $cxx $cxxflags starts fastest linked $kind (instructions, -static then static PIE: $counts)"
    case $kind in
    static) line="word-chain: linking with -static: this toolchain's unwinder reads the unwind tables only when it needs them" ;;
    static-pie) line="word-chain: this toolchain's -static start-up reads all the unwind tables; linking a static PIE (-static-pie" ;;
    esac
    args=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DBUILD_TESTING=OFF)
    paths=registered_frames-unseen_objects
    job "$name-plain" again_case "$top/$name-plain-$paths"
    for case in s:-s strip-all:-Wl,--strip-all wl-s:-Wl,-s; do
        job "$name-${case%%:*}" flags_case "$top/$name-${case%%:*}-$paths" "-DCMAKE_EXE_LINKER_FLAGS=${case#*:}"
    done
    job "$name-debug" flags_case "$top/$name-debug-$paths" -DCMAKE_BUILD_TYPE=Debug
    job "$name-launcher" launcher_case "$top/$name-launcher"
    job "$name-no-pie" request_case "$top/$name-no-pie" -no-pie \
        "-no-pie in the linker flags asks for an executable that is not position-independent; linking with -static"
    job "$name-static" request_case "$top/$name-static" -static \
        "-static in the linker flags asks for a static executable; linking so"
    for variable in CMAKE_EXE_LINKER_FLAGS CMAKE_EXE_LINKER_FLAGS_RELEASE; do
        job "$name-crash-$variable" crash_case "$top/$name-crash-$variable" "$variable"
    done
    job "$name-no-loader" no_loader_case "$top/$name-no-loader"
done
failed=()
for job in "${jobs[@]}"; do
    wait "${job%%:*}" || failed+=("${job#*:}")
done
for job in "${failed[@]}"; do
    echo "== link choice, $job:"
    cat "$top/$job.job"
done
((${#failed[@]} == 0)) || fail "the link choice failed: ${failed[*]}"
echo "== link choice: ${#jobs[@]} cases passed"
expect_line "$top/unwinder-libgcc_eh.a.log" "finds no libgcc_eh.a)"
expect_line "$top/unwinder-empty.a.log" "names neither registered_frames nor unseen_objects)"
