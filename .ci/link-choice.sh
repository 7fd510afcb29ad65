#!/usr/bin/env bash
# link-choice: with g++, clang++ and clang++ with libc++ (where it is installed),
# configure chooses the static link this toolchain starts fastest with (measured by
# fast_kind, not by what configure looks at), whatever else the flags, the build type
# or the folder hold, and whatever form the compiler is named in (CXX="ccache g++",
# where the benchmark's targets hold too); a folder configured again with other flags
# chooses anew, and configured again unchanged reuses the cached choice, probing
# nothing and saying the same; each request in the flags, in each spelling the
# compiler takes, is read as the compiler reads it, the last PIE request winning; in
# a multi-config folder each configuration gets a link chosen with its own flags, and
# a request in one configuration's flags changes that one only; a test program that
# can't start or crashes when run is never chosen (nor is such a program taken for a
# static PIE by link_kind); where the unwinder can't be examined, configure says so
# and links -static. Every build (setup in lib.sh) prints the line in each
# configuration, says one thing of each configuration's link, is linked as it says,
# and installs stripped. The cases run side by side. Run by the suites part and, in
# the Debian 13 root, by the debian13 part.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

top=link-choice
fresh "build-ci/$top"
export CCACHE_DIR=$PWD/build-ci/$top/ccache

compilers=(gcc:g++: clang:clang++:)
if echo '#include <iostream>' | clang++ -stdlib=libc++ -x c++ -fsyntax-only - 2>/dev/null; then
    compilers+=(libcxx:clang++:-stdlib=libc++)
else
    [[ ${CI-} != true ]] || fail "clang++ -stdlib=libc++ can't compile here (apt-get install libc++-dev libc++abi-dev)"
    echo "== link choice with libc++: skipped (clang++ -stdlib=libc++ can't compile here)"
fi
ccache=$(type -P ccache) || fail "ccache is missing (apt-get install ccache)"

# built NAME KIND [CMAKE-ARG...]: setup, with the compiler's flags, no tests, and no
# -Werror: Clang warns of a -pie or -no-pie that a static link leaves unused, and the
# link is what is checked here. Then each configuration's install is stripped and
# whole.
built() {
    local name=$1 kind=$2 config
    shift 2
    setup "$top/$name" "$kind" - "$cxxflags" "$@" -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$cxxflags"
    while IFS= read -r config; do
        cmake --install "build-ci/$top/$name" --config "$config" --strip \
            --prefix "$PWD/build-ci/$top/$name.install-$config" >/dev/null
        expect_tree "build-ci/$top/$name.install-$config"
    done < <(configs "build-ci/$top/$name")
}

# The cases. Each takes the folder to make and sees the compiler's name, cxx,
# cxxflags, args (naming the compiler) and fast (the kind it starts fastest with).

# The flags a stripped or debug build adds, in a folder whose path names what the
# choice looks for.
flags_case() { # NAME [CMAKE-ARG]
    built "$1" "$fast" "${args[@]}" "${@:2}"
}

# Built; other flags, then the first ones again: chosen anew each time; then
# unchanged: nothing probed, the same lines.
again_case() { # NAME
    local dir=build-ci/$top/$1
    built "$1" "$fast" "${args[@]}"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address" >"$dir.asan.log"
    [[ $(said_kind "$dir.asan.log") == dynamic-pie ]] || fail "$dir with a sanitizer is not linked dynamically"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" >"$dir.again.log"
    [[ $(said_kind "$dir.again.log") == "$fast" ]] || fail "$dir configured again did not choose $fast"
    touch "$dir.marker"
    cmake -S . -B "$dir" >"$dir.cached.log"
    [[ $(said_kind "$dir.cached.log") == "$fast" ]] || fail "$dir configured again, unchanged, did not say $fast"
    if grep -q 'Performing Test' "$dir.cached.log" ||
        [[ $(find "$dir/CMakeFiles/word-chain-probes" -newer "$dir.marker" | head -n 1) ]]; then
        fail "configuring $dir again, unchanged, probed again: $(cat "$dir.cached.log")"
    fi
    cmp -s <(grep '^-- word-chain:' "$dir.again.log") <(grep '^-- word-chain:' "$dir.cached.log") ||
        fail "configuring $dir again, unchanged, said other things: $(cat "$dir.cached.log")"
}

# The compiler named with an argument: the same command, the same fast link, and
# start-up within the benchmark's targets (set for the platform's own library).
launcher_case() { # NAME
    local dir=build-ci/$top/$1
    CXX="$ccache $cxx" built "$1" "$fast"
    grep -q "^CMAKE_CXX_COMPILER_ARG1:[A-Z]*=.*$cxx" "$dir/CMakeCache.txt" ||
        fail "$dir does not name $cxx as the compiler's argument"
    if [[ $name != libcxx ]]; then
        bench/startup.sh "$dir" >"$dir.bench.log" 2>&1 || { cat "$dir.bench.log"; fail "the benchmark of $dir failed"; }
    fi
}

# Requests in the linker flags, read in order: the kind they ask for, and the line
# names the argument that decided.
request_case() { # NAME KIND FLAGS DECIDING
    built "$1" "$2" "${args[@]}" "-DCMAKE_EXE_LINKER_FLAGS=$3"
    expect_line "build-ci/$top/$1.log" "($4)"
}

# A flag that makes a static PIE need the C library it can't load: the test program
# gets it as the program does, common or of the configuration built, and can't start
# (link_kind refuses it too), so the link falls back to -static. Where the toolchain never tries a static PIE,
# -static is its choice anyway.
no_start_case() { # NAME CMAKE-ARG...
    local dir=build-ci/$top/$1 config probe
    built "$1" static "${args[@]}" "${@:2}"
    config=$(configs "$dir")
    probe=$dir/CMakeFiles/word-chain-probes/$config-static-pie
    [[ $(chosen_kind "$dir" "$config") == static ]] || fail "$dir chose $(chosen_kind "$dir" "$config")"
    if [[ $fast == static-pie ]]; then
        [[ -f $probe ]] || fail "$dir tried no static PIE"
        if link_kind "$probe" 2>/dev/null; then
            fail "$dir refused a static PIE that can start"
        fi
    fi
}

# A test program that links but crashes at start-up is run, and never chosen: a
# -static one falls back to a dynamic link, a static PIE to -static.
crash_case() { # NAME OPTION KIND
    local dir=build-ci/$top/$1 probe
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_CRASH=$2 built "$1" "$3" -DCMAKE_CXX_COMPILER="$PWD/.ci/cxx-stub"
    probe=$dir/CMakeFiles/word-chain-probes/Release${2}
    grep -qE '^Status: [^0]' "$probe.log" || fail "$probe.log does not hold a failed run"
    expect_line "$dir.log" "(its output: $PWD/$probe.log)"
}

# Each configuration of a multi-config folder gets its own link, a request or a
# failing flag in one configuration's flags changing that one only, in CMake's
# configurations or the folder's own; a plain build builds the configuration a
# plain install takes.
multi_case() { # NAME DEBUG-KIND VARIABLE=VALUE [CMAKE-ARG...]
    local dir=build-ci/$top/$1 debug=$2 default
    built "$1" any "${args[@]}" -G "Ninja Multi-Config" "-D$3" "${@:4}"
    if [[ $debug != any && $(chosen_kind "$dir" Debug) != "$debug" ]]; then
        fail "$dir chose $(chosen_kind "$dir" Debug) for Debug, not $debug"
    fi
    if configs "$dir" | grep -qx Release && [[ $(chosen_kind "$dir" Release) != "$fast" ]]; then
        fail "$dir chose $(chosen_kind "$dir" Release) for Release, not $fast"
    fi
    # What cmake --install and cpack take by default.
    default=$(configs "$dir" | awk '{ seen[$0] = 1 } NR == 1 { first = $0 } END {
        split("Release MinSizeRel RelWithDebInfo Debug", order, " ")
        for (i = 1; i <= 4; i++) if (order[i] in seen) { print order[i]; exit }
        print first }')
    grep -qF "CMAKE_INSTALL_CONFIG_NAME \"$default\"" "$dir/cmake_install.cmake" ||
        fail "$dir installs another configuration than $default by default"
    rm -f "$dir"/*/word-chain
    cmake --build "$dir" >/dev/null
    [[ -x $dir/$default/word-chain && $(find "$dir" -name word-chain -type f | wc -l) == 1 ]] ||
        fail "$dir did not build $default alone by default: $(find "$dir" -name word-chain -type f)"
    cmake --install "$dir" --strip --prefix "$PWD/$dir.install-default" >/dev/null
    expect_tree "$dir.install-default"
}

# Such a program is no static PIE, however its headers start.
no_loader_case() { # NAME
    local dir=build-ci/$top/$1
    mkdir "$dir"
    printf '%s' "$probe_source" >"$dir/p.cpp"
    # shellcheck disable=SC2086 # the flags, or none
    "$cxx" $cxxflags -fPIE -static-pie -static-libstdc++ "$dir/p.cpp" -o "$dir/p"
    if link_kind "$dir/p" 2>"$dir/kind.err"; then
        fail "link_kind calls $dir/p, which needs shared libraries and has no loader, $(link_kind "$dir/p")"
    fi
    expect_line "$dir/kind.err" "needs shared libraries but has no interpreter to load them"
}

# The toolchain's unwinder answered as FILE: configure says it can't examine it,
# naming what it was given, and links -static.
unwinder_case() { # NAME FILE
    WORD_CHAIN_CI_UNWINDER=$2 built "$1" static -DCMAKE_CXX_COMPILER="$PWD/.ci/cxx-stub"
    expect_line "build-ci/$top/$1.log" "$2"
}

jobs=()
# job NAME FUNCTION ARG...: runs a case in the background, its output in NAME.job.
job() {
    "${@:2}" >"build-ci/$top/$1.job" 2>&1 &
    jobs+=("$!:$1")
}

: >"build-ci/$top/empty.a"
cxx=g++ cxxflags=''
job unwinder-libgcc_eh.a unwinder_case unwinder-libgcc_eh.a libgcc_eh.a
job unwinder-empty.a unwinder_case unwinder-empty.a "$PWD/build-ci/$top/empty.a"
for compiler in "${compilers[@]}"; do
    IFS=: read -r name cxx cxxflags <<<"$compiler"
    # shellcheck disable=SC2086 # the flags, or none
    read -r fast counts < <(fast_kind "$cxx" $cxxflags)
    echo "== $cxx $cxxflags starts fastest linked $fast (instructions, -static then static PIE: $counts)"
    args=(-DCMAKE_CXX_COMPILER="$cxx")
    paths=registered_frames-unseen_objects
    job "$name-plain" again_case "$name-plain-$paths"
    for case in s:-s strip-all:-Wl,--strip-all wl-s:-Wl,-s; do
        job "$name-${case%%:*}" flags_case "$name-${case%%:*}-$paths" "-DCMAKE_EXE_LINKER_FLAGS=${case#*:}"
    done
    job "$name-debug" flags_case "$name-debug-$paths" -DCMAKE_BUILD_TYPE=Debug
    job "$name-launcher" launcher_case "$name-launcher"
    # Requests: a kind, the flags, and the argument that decides.
    # shellcheck disable=SC2054 # commas within the linker's options
    requests=(
        static:-static:-static static-pie:-static-pie:-static-pie static:-no-pie:-no-pie
        dynamic-pie:-pie:-pie "static:-pie -no-pie:-no-pie" "dynamic-pie:-no-pie -pie:-pie"
        "static:-pie -static:-static" "static:-static -pie:-static" static:-Wl,-no-pie:-Wl,-no-pie
        dynamic-pie:-Wl,--pie:-Wl,--pie "static:-pie -Wl,-z,now,--no-pie:-Wl,-z,now,--no-pie"
    )
    # Spellings GCC takes and Clang refuses.
    [[ $name != gcc ]] || requests+=(static:--static:--static static-pie:--static-pie:--static-pie)
    n=0
    for request in "${requests[@]}"; do
        n=$((n + 1))
        IFS=: read -r kind flags deciding <<<"$request"
        job "$name-request-$n" request_case "$name-request-$n" "$kind" "$flags" "$deciding"
    done
    for variable in CMAKE_EXE_LINKER_FLAGS CMAKE_EXE_LINKER_FLAGS_RELEASE; do
        job "$name-no-start-$variable" no_start_case "$name-no-start-$variable" "-D$variable=-static-libstdc++"
    done
    for type in Debug RelWithDebInfo; do
        job "$name-no-start-$type" no_start_case "$name-no-start-$type" -DCMAKE_BUILD_TYPE=$type \
            "-DCMAKE_EXE_LINKER_FLAGS_${type^^}=-static-libstdc++"
    done
    job "$name-crash-static" crash_case "$name-crash-static" -static dynamic-pie
    if [[ $fast == static-pie ]]; then
        job "$name-crash-static-pie" crash_case "$name-crash-static-pie" -static-pie static
    fi
    job "$name-multi-no-start" multi_case "$name-multi-no-start" static CMAKE_EXE_LINKER_FLAGS_DEBUG=-static-libstdc++
    job "$name-multi-static" multi_case "$name-multi-static" static CMAKE_EXE_LINKER_FLAGS_DEBUG=-static
    if command -v ld.gold >/dev/null; then
        job "$name-multi-gold" multi_case "$name-multi-gold" any CMAKE_EXE_LINKER_FLAGS_DEBUG=-fuse-ld=gold
    else
        [[ ${CI-} != true ]] || fail "ld.gold is missing (apt-get install binutils-gold)"
        echo "== link choice with gold in Debug's flags: left out (no ld.gold here)"
    fi
    job "$name-multi-types" multi_case "$name-multi-types" "$fast" "CMAKE_CONFIGURATION_TYPES=Debug;RelWithDebInfo" \
        -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-static-libstdc++
    job "$name-multi-own-types" multi_case "$name-multi-own-types" "$fast" \
        "CMAKE_CONFIGURATION_TYPES=Profile;Debug;MinSizeRel" -DCMAKE_EXE_LINKER_FLAGS_PROFILE=-static
    job "$name-no-loader" no_loader_case "$name-no-loader"
done
failed=()
for job in "${jobs[@]}"; do
    wait "${job%%:*}" || failed+=("${job#*:}")
done
for job in "${failed[@]}"; do
    echo "== link choice, $job:"
    cat "build-ci/$top/$job.job"
done
((${#failed[@]} == 0)) || fail "the link choice failed: ${failed[*]}"
echo "== link choice: ${#jobs[@]} cases passed"
