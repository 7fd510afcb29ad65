#!/usr/bin/env bash
# link-choice: with g++, clang++, clang++ with libc++, and clang++ with LLVM's
# unwinder and run-time library, with and without libc++ (each where it can build
# here), WORD_CHAIN_STATIC decides the link: AUTO links -static wherever a -static
# program links and runs with that toolchain (auto_kind in lib.sh finds which, without
# configure), whatever kind of link the user's flags ask for and wherever they stand,
# else as the compiler links, saying why; ON links -static or stops configure in one
# message; OFF links as the compiler does, honouring the PIE policy and the link rule.
# Flags that only look like link requests, or that make a linker warn, profile, or
# drop exceptions, change nothing; neither does a French locale. What configure can't
# see fails the build once linked; each input of the key, changed in an existing
# folder and taken back, gives what a fresh folder gives; a folder configured again
# unchanged runs no compiler, and configurations that can't link differently run the
# compiler as one does. Every build (check_build in lib.sh) prints the line in each
# configuration, is linked as configure's line and its documented result say, and
# installs stripped. The cases run side by side. Run by the suites part and, in the
# Debian 13 root, by the debian13 part.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

top=link-choice
out=build-ci/$top
fresh "$out"
export CCACHE_DIR=$PWD/$out/ccache
stub=$PWD/.ci/cxx-stub
ccache=$(type -P ccache) || fail "ccache is missing (apt-get install ccache)"

# The compilers: a name, the compiler, its flags, and the cases it runs: "all", or
# "plain" for a toolchain whose rules the other cases would only repeat.
compilers=("gcc:g++::all" "clang:clang++::all")
llvm='-rtlib=compiler-rt -unwindlib=libunwind'
for candidate in "libcxx:clang++:-stdlib=libc++:all" "llvm:clang++:$llvm:plain" \
    "llvm-libcxx:clang++:-stdlib=libc++ $llvm:plain"; do
    IFS=: read -r name cxx cxxflags _ <<<"$candidate"
    # shellcheck disable=SC2086 # the flags
    if printf '%s' "$probe_source" | "$cxx" $cxxflags -x c++ - -o "$out/$name.can" 2>"$out/$name.can.log"; then
        compilers+=("$candidate")
    else
        [[ ${CI-} != true ]] || { cat "$out/$name.can.log"; fail "$cxx $cxxflags can't build here (apt-get install libc++-dev libc++abi-dev libclang-rt-dev: on Debian 12 and 13, libc++-dev brings LLVM's libunwind)"; }
        echo "== link choice with $cxx $cxxflags: skipped ($cxx $cxxflags can't build here)"
    fi
done

# A French locale of this part's own, for cmake, the compiler and the linker.
locale=$PWD/$out/locale
if ! { command -v localedef >/dev/null && mkdir -p "$locale" &&
    localedef -i fr_FR -f UTF-8 "$locale/fr_FR.UTF-8" >"$out/locale.log" 2>&1; }; then
    [[ ${CI-} != true ]] || { cat "$out/locale.log"; fail "can't make the fr_FR.UTF-8 locale (apt-get install locales)"; }
    locale=
    echo "== link choice in a French locale: skipped (no localedef, or it failed: $out/locale.log)"
fi

# built NAME KIND [CMAKE-ARG...]: check_build, with the compiler's flags (and those of
# the caller's flags, where set), no tests, and no -Werror: Clang warns of a -pie or
# -no-pie that a static link leaves unused, and the link is what is checked here.
# Then each configuration's install is stripped and whole.
built() {
    local name=$1 kind=$2 config cfgs all="$cxxflags ${extra_flags-}"
    shift 2
    check_build "$top/$name" "$kind" - "$all" "$@" -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$all"
    configs_of "$out/$name"
    for config in "${cfgs[@]}"; do
        cmake --install "$out/$name" --config "$config" --strip --prefix "$PWD/$out/$name.install-$config" >/dev/null
        expect_tree "$out/$name.install-$config"
    done
}

# include NAME LINE...: a file for CMAKE_PROJECT_INCLUDE, as a parent project's own
# settings come before word-chain's; prints its path.
include() {
    printf '%s\n' "${@:2}" >"$out/$1.cmake"
    echo "$PWD/$out/$1.cmake"
}
pie_policy=$(include pie-policy 'include(CheckPIESupported)' 'check_pie_supported()')
# What CMake sets at project() can only be changed after it: CI_<NAME>, where in the
# cache, replaces <NAME>.
# shellcheck disable=SC2016 # CMake's own expansions
overrides=$(include overrides \
    'foreach(name CMAKE_CXX_LINK_OPTIONS_PIE CMAKE_CXX_LINK_OPTIONS_NO_PIE CMAKE_CXX_COMPILE_OPTIONS_PIE)' \
    '  if(DEFINED CACHE{CI_${name}})' '    set(${name} "$CACHE{CI_${name}}")' '  endif()' 'endforeach()')
pie_on=$(include pie-on "include(\"$pie_policy\")" 'set(CMAKE_POSITION_INDEPENDENT_CODE ON)' "include(\"$overrides\")")
pie_off=$(include pie-off "include(\"$pie_policy\")" 'set(CMAKE_POSITION_INDEPENDENT_CODE OFF)' "include(\"$overrides\")")
# append FLAG COMMAND...: a launcher that runs COMMAND with FLAG added at the end.
append=$PWD/$out/append
# shellcheck disable=SC2016 # the script's own
printf '%s\n' '#!/bin/sh' 'flag=$1' 'shift' 'exec "$@" "$flag"' >"$append"
chmod +x "$append"

# The cases. Each takes the folder to make and sees the compiler's name, cxx,
# cxxflags, args (naming the compiler) and auto (the kind AUTO must give).

# kind_case NAME KIND FLAGS [CMAKE-ARG...]: built with FLAGS added to the compile
# flags ('' for none), linked KIND ("auto": what AUTO must give).
kind_case() {
    local kind=$2 extra_flags=$3
    [[ $kind != auto ]] || kind=$auto
    built "$1" "$kind" "${args[@]}" "${@:4}"
}

# Built; with a sanitizer that can't link -static, then without: chosen anew each
# time; then unchanged: the same kind, and no compiler run.
again_case() { # NAME
    local dir=$out/$1 log=$out/$1.compiler.log
    export WORD_CHAIN_CI_CXX=$cxx
    built "$1" "$auto" -DCMAKE_CXX_COMPILER="$stub"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address" >"$dir.asan.log"
    [[ $(said_kind "$dir.asan.log") == dynamic-pie ]] || fail "$dir with a sanitizer is not linked dynamically"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" >"$dir.again.log"
    [[ $(said_kind "$dir.again.log") == "$auto" ]] || fail "$dir configured again did not choose $auto"
    : >"$log"
    WORD_CHAIN_CI_LOG=$PWD/$log cmake -S . -B "$dir" >"$dir.cached.log"
    [[ $(said_kind "$dir.cached.log") == "$auto" ]] || fail "$dir configured again, unchanged, did not say $auto"
    [[ ! -s $log ]] || fail "configuring $dir again, unchanged, ran the compiler: $(head -n 3 "$log")"
}

# The compiler named with an argument: the same command, the same link, and a
# start-up the benchmark can measure.
launcher_case() { # NAME
    local dir=$out/$1
    CXX="$ccache $cxx" built "$1" "$auto"
    grep -q "^CMAKE_CXX_COMPILER_ARG1:[A-Z]*=.*$cxx" "$dir/CMakeCache.txt" ||
        fail "$dir does not name $cxx as the compiler's argument"
    measured "$dir.bench.log" "$dir"
}

# ON with a link -static can't make: configure fails, in one message of word-chain's,
# and says nothing of a link.
on_fails_case() { # NAME CMAKE-ARG...
    local dir=$out/$1 status=0
    cmake -S . -B "$dir" "${args[@]}" -DBUILD_TESTING=OFF -DWORD_CHAIN_STATIC=ON "${@:2}" >"$dir.log" 2>&1 ||
        status=$?
    ((status != 0)) || fail "$dir configured with WORD_CHAIN_STATIC=ON and a link -static can't make"
    [[ $(grep -c '^CMake Error' "$dir.log") == 1 ]] || { cat "$dir.log"; fail "$dir did not fail in one message"; }
    grep -A 1 '^CMake Error' "$dir.log" | grep -q '^  word-chain: link' ||
        { cat "$dir.log"; fail "$dir's message is not word-chain's"; }
    if grep -q '^-- word-chain: link' "$dir.log"; then fail "$dir said it links, then failed"; fi
}

# With -pg, whatever runs writes gmon.out in its working folder: configure's test
# programs run in a folder of their own, never the one configure was started from
# nor the source tree, and the program, run, writes one.
pg_case() { # NAME
    local dir=$out/$1 start=$PWD/$out/$1.start made
    fresh "$start/run"
    touch "$start.marker"
    (cd "$start" && cmake -S "$OLDPWD" -B "$OLDPWD/$dir" "${args[@]}" -DCMAKE_CXX_FLAGS="$cxxflags -pg") \
        >"$dir.log" 2>&1 || { cat "$dir.log"; fail "configuring $dir failed"; }
    logged "$dir.build.log" "building $dir" cmake --build "$dir"
    made=$(find . "$start" -path ./build-ci -prune -o -name gmon.out -newer "$start.marker" -print)
    [[ -z $made ]] || fail "configuring $dir wrote gmon.out in the source tree or where it started: $made"
    expect_said_link "$dir" "$dir.log"
    [[ $(said_kind "$dir.log") == "$auto" ]] || fail "$dir with -pg chose $(said_kind "$dir.log"), not $auto"
    (cd "$start/run" && "$OLDPWD/$dir/word-chain") >"$dir.out"
    cmp -s "$dir.out" tests/line.txt || fail "$dir/word-chain did not print the line"
    [[ -s $start/run/gmon.out ]] || fail "$dir/word-chain, built with -pg, wrote no gmon.out: the case judges nothing"
}

# In a French locale (readelf and ld speak French there), the same kind as in C.
locale_case() { # NAME KIND [CMAKE-ARG...]
    export LOCPATH=$locale LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
    [[ $(readelf -h /nonexistent 2>&1) != "$(LC_ALL=C readelf -h /nonexistent 2>&1)" ]] ||
        fail "readelf speaks no French in fr_FR.UTF-8 here: the case judges nothing"
    kind_case "$@"
}

# A compiler wrapper that appends a PIE option to every command: -static holds.
wrapper_case() { # NAME OPTION
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_APPEND=$2 built "$1" "$auto" -DCMAKE_CXX_COMPILER="$stub"
}

# A -static test program that links but crashes at start-up is run, and never
# chosen: the link is the compiler's.
crash_case() { # NAME
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_CRASH=-static built "$1" dynamic-pie -DCMAKE_CXX_COMPILER="$stub"
}

# Each configuration of a multi-config folder gets its own link, a flag in Debug's
# flags changing Debug's only (to DEBUG-KIND), in CMake's configurations or the
# folder's own; a plain build builds one configuration, and a plain install and
# cpack take that one where the user chose no default build (CMake's install
# default), and an install given another takes that.
multi_case() { # NAME DEBUG-KIND VARIABLE=VALUE [CMAKE-ARG...]
    local dir=$out/$1 debug=$2 built_ones config cfgs want
    built "$1" any "${args[@]}" -G "Ninja Multi-Config" "-D$3" "${@:4}"
    configs_of "$dir"
    for config in "${cfgs[@]}"; do
        want=$auto
        [[ ${config^^} != DEBUG ]] || want=$debug
        [[ $want == any || $(chosen_kind "$dir" "$config") == "$want" ]] ||
            fail "$dir chose $(chosen_kind "$dir" "$config") for $config, not $want"
    done
    rm -f "$dir"/*/word-chain
    cmake --build "$dir" >/dev/null
    built_ones=$(find "$dir" -name word-chain -type f)
    [[ $(wc -l <<<"$built_ones") == 1 ]] || fail "$dir did not build one configuration by default: $built_ones"
    [[ $3 != CMAKE_DEFAULT_BUILD_TYPE=* ]] || return 0
    logged "$dir.install.log" "the plain install of $dir" cmake --install "$dir" --prefix "$PWD/$dir.install-default"
    cmp "$built_ones" "$dir.install-default/bin/word-chain" || fail "$dir installs another configuration than it builds"
    logged "$dir.cpack.log" "the plain cpack of $dir" cmake -E chdir "$dir" cpack
    for config in "${cfgs[@]}"; do
        [[ $dir/$config/word-chain != "$built_ones" ]] || continue
        cmake --build "$dir" --config "$config" >/dev/null
        logged "$dir.install.log" "installing $dir's $config" \
            cmake --install "$dir" --config "$config" --prefix "$PWD/$dir.install-$config-given"
        cmp "$dir/$config/word-chain" "$dir.install-$config-given/bin/word-chain" ||
            fail "$dir, told to install $config, installs another configuration"
        break
    done
}

# A program that needs shared libraries but has no loader is no static PIE, however
# its headers start.
no_loader_case() { # NAME
    local dir=$out/$1
    mkdir "$dir"
    printf '%s' "$probe_source" >"$dir/p.cpp"
    # shellcheck disable=SC2086 # the flags, or none
    "$cxx" $cxxflags -fPIE -static-pie -static-libstdc++ "$dir/p.cpp" -o "$dir/p"
    if link_kind "$dir/p" 2>"$dir/kind.err"; then
        fail "link_kind calls $dir/p, which needs shared libraries and has no loader, $(link_kind "$dir/p")"
    fi
    expect_line "$dir/kind.err" "needs shared libraries but has no interpreter to load them"
}

# Something the test programs can't see (a parent's link_libraries() LINE) makes the
# program another kind than configure chose (KIND), or one that can't start: the
# build fails, in one line naming the program, KIND and TEXT (the other kind, or
# what is missing; "-": nothing more), and fails again the next time.
after_link_case() { # NAME GENERATOR LINE KIND TEXT CMAKE-ARG...
    local dir=$out/$1 build cfgs prog
    configure "$top/$1" "$cxxflags" "${args[@]}" -G "$2" "-DCMAKE_PROJECT_INCLUDE=$(include "$1" "$3")" \
        "${@:6}" >/dev/null
    [[ $(said_kind "$dir.log") == "$4" ]] || fail "$dir chose $(said_kind "$dir.log"), not $4"
    # The first configuration, Debug where there are several.
    configs_of "$dir"
    prog=$(program "$dir" "${cfgs[0]}")
    for build in first again; do
        if cmake --build "$dir" --config "${cfgs[0]}" --target word-chain >"$dir.$build.log" 2>&1; then
            fail "$dir built a program configure did not choose: $(cat "$dir.$build.log")"
        fi
        grep -F "$prog " "$dir.$build.log" | grep -F " $4" | grep -qF -- "${5#-}" ||
            { cat "$dir.$build.log"; fail "$dir's build did not say, in one line, what went wrong"; }
        [[ ! -e $prog ]] || fail "$dir's build left the program"
    done
}

# A response file that changes after configure (its new CONTENT makes the chosen
# link, FIRST, come out another kind or fail outright): the build fails, and the next
# configure decides anew, from the file as it now is (ANEW), and builds.
rsp_case() { # NAME FIRST CONTENT ANEW CMAKE-ARG...
    local dir=$out/$1 rsp=$PWD/$out/$1.rsp
    : >"$rsp"
    configure "$top/$1" "$cxxflags" "${args[@]}" -DBUILD_TESTING=OFF "-DCMAKE_EXE_LINKER_FLAGS=@$rsp" \
        "${@:5}" >/dev/null
    logged "$dir.first.log" "building $dir" cmake --build "$dir"
    [[ $(said_kind "$dir.log") == "$2" ]] || fail "$dir chose $(said_kind "$dir.log"), not $2"
    echo "$3" >"$rsp"
    cmake "$dir" >"$dir.again.log"
    if cmake --build "$dir" --clean-first >"$dir.changed.log" 2>&1; then
        fail "$dir built a program configure did not choose: $(cat "$dir.changed.log")"
    fi
    cmake "$dir" >"$dir.anew.log"
    [[ $(said_kind "$dir.anew.log") == "$4" ]] ||
        fail "$dir, configured again after its link came out otherwise, chose $(said_kind "$dir.anew.log"), not $4"
    logged "$dir.anew.build.log" "building $dir again" cmake --build "$dir"
    expect_said_link "$dir" "$dir.anew.log"
}

# The suite's link test fails a program of another kind put in the program's place.
link_test_case() { # NAME
    local other=$out/$1
    configure "$top/$1" "$cxxflags" "${args[@]}" >/dev/null
    cmake --build "$other" >/dev/null
    ctest --test-dir "$other" -R '^link$' --no-tests=error >"$other.link.log"
    cp /bin/true "$other/word-chain"
    if ctest --test-dir "$other" -R '^link$' --output-on-failure --no-tests=error >"$other.link.log"; then
        fail "the link test passed $other/word-chain, a program of another kind"
    fi
    grep -F "$other/word-chain " "$other.link.log" | grep -F " $(link_kind /bin/true)" |
        grep -qF " $auto" || { cat "$other.link.log"; fail "the link test did not say what went wrong"; }
}

# verdict DIR LOG STATUS: what a configure (its LOG, and STATUS) and then a build of
# the folder DIR come to: "configure fails", "build fails", or the kind of link, and
# with BUILD_TESTING whether the out-of-memory test passes or reports itself skipped.
verdict() {
    local kind oom
    if [[ $3 != 0 ]]; then
        echo configure fails
        return
    elif ! cmake --build "$1" >"$2.build" 2>&1; then
        echo build fails
        return
    fi
    expect_said_link "$1" "$2"
    kind=$(chosen_kind "$1" Release)
    if grep -q '^BUILD_TESTING:BOOL=ON' "$1/CMakeCache.txt"; then
        oom=$(oom_result "$1" Release)
        kind+=" oom $oom"
    fi
    echo "$kind"
}

# configured DIR LOG CMAKE-ARG...: configures DIR, and prints its verdict.
configured() {
    local dir=$1 log=$2 status=0
    shift 2
    cmake -S . -B "$dir" "$@" >"$log" 2>&1 || status=$?
    verdict "$dir" "$log" "$status"
}

# A folder configured again with one input of the key changed (SET...) comes to what a
# fresh folder with that input comes to, and to other than before, and configured
# again with it taken back (UNSET...), to what it came to first; each input of the key,
# as configure lists it, has its case in key_cases.
key_case() { # NAME SET... -- UNSET...
    local dir=$out/$1 set=() unset=() first fresh got
    shift
    while (($#)) && [[ $1 != -- ]]; do set+=("$1"); shift; done
    unset=("${@:2}")
    first=$(configured "$dir" "$dir.log" -DCMAKE_CXX_COMPILER="$cxx" "${base[@]}")
    [[ $first != *fails ]] || fail "$dir failed to begin with: $(cat "$dir.log" "$dir.log.build")"
    fresh=$(configured "$dir-fresh" "$dir-fresh.log" -DCMAKE_CXX_COMPILER="$cxx" "${base[@]}" "${set[@]}")
    [[ $fresh != "$first" ]] || fail "$dir: ${set[*]} changes nothing a fresh folder shows ($first)"
    got=$(configured "$dir" "$dir.set.log" "${set[@]}")
    [[ $got == "$fresh" ]] || fail "$dir, configured again with ${set[*]}, came to $got, not $fresh"
    got=$(configured "$dir" "$dir.unset.log" "${unset[@]}")
    [[ $got == "$first" ]] || fail "$dir, configured again with ${unset[*]}, came to $got, not $first"
    echo "$dir: $first; with ${set[*]}: $fresh"
}

# A link configure would take whose test program can't start stops configure,
# naming what is missing.
stops_case() { # NAME TEXT CMAKE-ARG...
    local dir=$out/$1
    if (configure "$top/$1" "$cxxflags" "${args[@]}" "${@:3}") >/dev/null 2>&1; then
        fail "$dir configured with a link whose test program can't start"
    fi
    expect_message "$dir.log" "$2"
}

# Configurations whose flags differ only in what can't change a link run the
# compiler as one configuration does, unless the directory's link options hold a
# generator expression (one that makes Beta's -static link fail, here); and a folder
# whose probes are gone checks anew, saying nothing more.
shared_case() { # NAME
    local dir=$out/$1 one two
    one=$out/$1.one.compiler.log two=$out/$1.two.compiler.log
    : >"$one"
    : >"$two"
    export WORD_CHAIN_CI_CXX=$cxx
    WORD_CHAIN_CI_LOG=$PWD/$one configure "$top/$1-one" '' -DCMAKE_CXX_COMPILER="$stub" \
        -G "Ninja Multi-Config" -DCMAKE_CONFIGURATION_TYPES=Release >/dev/null
    WORD_CHAIN_CI_LOG=$PWD/$two configure "$top/$1" '' -DCMAKE_CXX_COMPILER="$stub" \
        -G "Ninja Multi-Config" "-DCMAKE_CONFIGURATION_TYPES=Debug;Release;RelWithDebInfo" >/dev/null
    built "$1" "$auto" -DCMAKE_CXX_COMPILER="$stub" -G "Ninja Multi-Config" \
        "-DCMAKE_CONFIGURATION_TYPES=Debug;Release;RelWithDebInfo"
    [[ $(wc -l <"$two") == $(wc -l <"$one") ]] ||
        fail "$dir ran the compiler $(wc -l <"$two") times for three configurations, $(wc -l <"$one") for one"
    rm -rf "$dir/CMakeFiles/word-chain-probes"
    cmake -S . -B "$dir" >"$dir.gone.log" 2>&1
    if grep -q 'Warning' "$dir.gone.log"; then fail "$dir warned: $(cat "$dir.gone.log")"; fi
    logged "$dir.gone.build.log" "building $dir again" cmake --build "$dir"
    built "$1-genex" any "${args[@]}" -G "Ninja Multi-Config" "-DCMAKE_CONFIGURATION_TYPES=Alpha;Beta" \
        "-DCMAKE_PROJECT_INCLUDE=$(include genex 'add_link_options($<$<CONFIG:Beta>:-fsanitize=address>)')"
    [[ $(chosen_kind "$dir-genex" Alpha) == "$auto" && $(chosen_kind "$dir-genex" Beta) == dynamic-pie ]] ||
        fail "$dir-genex chose $(chosen_kind "$dir-genex" Alpha) for Alpha, $(chosen_kind "$dir-genex" Beta) for Beta"
}

# A build folder whose path the shell and Make would read ($, a backquote), a glob
# would (*, [x]) and env would (=), and a configuration named to climb out of it:
# configure writes and removes nothing outside the folder, links as it does
# anywhere, and the suite passes.
paths_case() { # NAME
    local dir=$out/$1 odd
    # shellcheck disable=SC2016 # the folder's name, as it stands
    odd=$dir/'a$HOME`touch made`b=c *[x]'
    mkdir -p "$dir"
    echo kept >"$dir/kept"
    check_build "$top/$1/${odd##*/}" "$auto" - "$cxxflags" "${args[@]}" -DCMAKE_BUILD_TYPE=../../..
    # Beside it, only what check_build writes.
    [[ $(cd "$dir" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | sort) == "$(printf '%s\n' kept "${odd##*/}"{,.build.log,.log,.out,.test.log} | sort)" &&
        ! -e made && ! -e $odd/made ]] || fail "configuring $odd wrote or removed outside it: $(ls -A "$dir")"
}

jobs=()
# job NAME FUNCTION ARG...: runs a case in the background, its output in NAME.job;
# with WORD_CHAIN_CI_CASES, a regular expression, only the cases it matches.
job() {
    [[ $1 =~ ${WORD_CHAIN_CI_CASES:-.} ]] || return 0
    "${@:2}" >"$out/$1.job" 2>&1 &
    jobs+=("$!:$1")
}

# at_least VERSION: this CMake is VERSION or later.
at_least() { printf '%s\n' "$1" "$(cmake --version | sed -n 's/^cmake version //p')" | sort -V -C; }

for compiler in "${compilers[@]}"; do
    IFS=: read -r name cxx cxxflags cases <<<"$compiler"
    args=(-DCMAKE_CXX_COMPILER="$cxx")
    # shellcheck disable=SC2086 # the flags, or none
    auto=$(auto_kind "$out/$name.auto" "$cxx" $cxxflags)
    echo "== $cxx $cxxflags: AUTO must link $auto"
    job "$name-plain" again_case "$name-plain"
    job "$name-s" kind_case "$name-s" auto '' -DCMAKE_EXE_LINKER_FLAGS=-s
    [[ $cases == all ]] || continue

    # Flags in every place that reaches the link, and the kind they get: the name,
    # the kind ("auto": AUTO's), the compile flags, then CMake's arguments.
    while IFS='|' read -r case kind row_flags arguments; do
        trim case kind row_flags
        eval "row_flags=$row_flags arguments=($arguments)"
        job "$name-$case" kind_case "$name-$case" "$kind" "$row_flags" "${arguments[@]}"
    done <<'EOF'
strip-all        | auto        | ''                | -DCMAKE_EXE_LINKER_FLAGS=-Wl,--strip-all
wl-s             | auto        | ''                | -DCMAKE_EXE_LINKER_FLAGS=-Wl,-s
debug            | auto        | ''                | -DCMAKE_BUILD_TYPE=Debug
pie              | auto        | ''                | -DCMAKE_EXE_LINKER_FLAGS=-pie
pie-off          | dynamic-pie | ''                | -DCMAKE_EXE_LINKER_FLAGS=-pie -DWORD_CHAIN_STATIC=OFF
no-pie-off       | dynamic     | ''                | -DCMAKE_EXE_LINKER_FLAGS=-no-pie -DWORD_CHAIN_STATIC=OFF
static-pie       | static-pie  | ''                | -DCMAKE_EXE_LINKER_FLAGS=-static-pie
pie-in-a-define  | auto        | -Wp,-D,X=-pie     |
fatal-warnings   | auto        | ''                | -DCMAKE_EXE_LINKER_FLAGS=-Wl,--fatal-warnings
no-exceptions    | auto        | '-fno-exceptions -fno-rtti' |
asan             | dynamic-pie | -fsanitize=address |
libstdc++        | auto        | ''                | -DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++
libstdc++-release | auto       | ''                | -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-static-libstdc++
libstdc++-debug  | auto        | ''                | -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXE_LINKER_FLAGS_DEBUG=-static-libstdc++
libstdc++-relwithdebinfo | auto | ''               | -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-static-libstdc++
EOF
    job "$name-on-asan" on_fails_case "$name-on-asan" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address"
    job "$name-pg" pg_case "$name-pg"
    job "$name-launcher" launcher_case "$name-launcher"
    job "$name-crash-static" crash_case "$name-crash-static"
    job "$name-multi-libstdc++" multi_case "$name-multi-libstdc++" "$auto" CMAKE_EXE_LINKER_FLAGS_DEBUG=-static-libstdc++
    job "$name-multi-static" multi_case "$name-multi-static" "$auto" CMAKE_EXE_LINKER_FLAGS_DEBUG=-static
    job "$name-multi-asan" multi_case "$name-multi-asan" dynamic-pie "CMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=address"
    if command -v ld.gold >/dev/null; then
        job "$name-multi-gold" multi_case "$name-multi-gold" any CMAKE_EXE_LINKER_FLAGS_DEBUG=-fuse-ld=gold
    else
        [[ ${CI-} != true ]] || fail "ld.gold is missing (apt-get install binutils-gold)"
        echo "== link choice with gold in Debug's flags: left out (no ld.gold here)"
    fi
    job "$name-multi-types" multi_case "$name-multi-types" "$auto" "CMAKE_CONFIGURATION_TYPES=Debug;RelWithDebInfo" \
        -DCMAKE_EXE_LINKER_FLAGS_RELWITHDEBINFO=-static-libstdc++
    job "$name-multi-own-types" multi_case "$name-multi-own-types" "$auto" \
        "CMAKE_CONFIGURATION_TYPES=Profile;Debug;MinSizeRel" -DCMAKE_EXE_LINKER_FLAGS_PROFILE=-static
    job "$name-no-loader" no_loader_case "$name-no-loader"
    [[ $name == gcc ]] || continue

    # How configure reads what reaches the link is the same for every compiler.
    job pie-policy-on kind_case pie-policy-on auto '' "-DCMAKE_PROJECT_INCLUDE=$pie_on"
    job pie-policy-on-off kind_case pie-policy-on-off dynamic-pie '' "-DCMAKE_PROJECT_INCLUDE=$pie_on" \
        -DWORD_CHAIN_STATIC=OFF
    job pie-policy-off-off kind_case pie-policy-off-off dynamic '' "-DCMAKE_PROJECT_INCLUDE=$pie_off" \
        -DWORD_CHAIN_STATIC=OFF
    # The PIE policy's link options, replaced: what configure says is what the build makes.
    job pie-options-off kind_case pie-options-off static-pie '' "-DCMAKE_PROJECT_INCLUDE=$pie_on" \
        -DCI_CMAKE_CXX_LINK_OPTIONS_PIE=-static-pie -DWORD_CHAIN_STATIC=OFF
    job libstdc++-standard-libraries kind_case libstdc++-standard-libraries auto '' \
        -DCMAKE_CXX_STANDARD_LIBRARIES=-static-libstdc++
    job libstdc++-link-options kind_case libstdc++-link-options auto '' \
        "-DCMAKE_PROJECT_INCLUDE=$(include static-libstdc++ 'add_link_options(-static-libstdc++)')"
    # dpkg's hardening without PIE: a specs file that asks for no PIE.
    command -v dpkg-buildflags >/dev/null || fail "dpkg-buildflags is missing (apt-get install dpkg-dev)"
    no_pie_flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all,-pie dpkg-buildflags --get "$1"; }
    for static in ON:static OFF:dynamic; do
        job "dpkg-no-pie-${static%%:*}" kind_case "dpkg-no-pie-${static%%:*}" "${static#*:}" \
            "$(no_pie_flags CXXFLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(no_pie_flags LDFLAGS)" \
            "-DWORD_CHAIN_STATIC=${static%%:*}"
    done
    if [[ $locale ]]; then
        job locale-auto locale_case locale-auto auto ''
        job locale-off locale_case locale-off dynamic-pie '' -DWORD_CHAIN_STATIC=OFF
    fi
    job wrapper-no-pie wrapper_case wrapper-no-pie -no-pie
    job wrapper-pie wrapper_case wrapper-pie -pie
    job multi-default multi_case multi-default any CMAKE_DEFAULT_BUILD_TYPE=Debug
    job multi-lower-case multi_case multi-lower-case "$auto" "CMAKE_CONFIGURATION_TYPES=debug;release"
    for generator in "Unix Makefiles" Ninja; do
        g=${generator%% *}
        job "after-link-kind-$g" after_link_case "after-link-kind-$g" "$generator" \
            'link_libraries(-static)' dynamic-pie ' static' -DWORD_CHAIN_STATIC=OFF
        job "after-link-loader-$g" after_link_case "after-link-loader-$g" "$generator" \
            'link_libraries(-Wl,--dynamic-linker=/nonexistent/ld.so)' dynamic-pie /nonexistent/ld.so \
            -DWORD_CHAIN_STATIC=OFF
        job "after-link-libraries-$g" after_link_case "after-link-libraries-$g" "$generator" \
            'link_libraries(-static-libstdc++)' static-pie - -DCMAKE_EXE_LINKER_FLAGS=-static-pie \
            -DWORD_CHAIN_STATIC=OFF
    done
    # The line names the configuration whose link to look at.
    job after-link-multi after_link_case after-link-multi "Ninja Multi-Config" \
        'link_libraries($<$<CONFIG:Debug>:-static>)' dynamic-pie '--config Debug' -DWORD_CHAIN_STATIC=OFF
    job link-test link_test_case link-test
    job response-file rsp_case response-file dynamic-pie -static-pie static-pie -DWORD_CHAIN_STATIC=OFF
    job response-file-fails rsp_case response-file-fails static -fsanitize=address dynamic-pie
    job stops-loader stops_case stops-loader /nonexistent/ld.so -DWORD_CHAIN_STATIC=OFF \
        "-DCMAKE_PROJECT_INCLUDE=$(include loader 'add_link_options(-Wl,--dynamic-linker=/nonexistent/ld.so)')"
    job shared shared_case shared
    job paths paths_case paths
    # A toolchain file may have CMake's own checks build libraries, which link nothing.
    job try-static-library kind_case try-static-library auto '' -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY

    # Each input of the key: the arguments that set it, then "--", then those that
    # take it back, separated by "|"; and those the folder starts from, with tests on
    # (and g++, or the compiler key_compiler names).
    rule='<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>'
    declare -A key_cases=(
        [CMAKE_CXX_FLAGS]="-DCMAKE_CXX_FLAGS=-fsanitize=address|--|-DCMAKE_CXX_FLAGS="
        ["CMAKE_CXX_FLAGS_<CONFIG>"]="-DCMAKE_CXX_FLAGS_RELEASE=-fsanitize=address|--|-DCMAKE_CXX_FLAGS_RELEASE=-O3"
        [CMAKE_EXE_LINKER_FLAGS]="-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address|--|-DCMAKE_EXE_LINKER_FLAGS="
        ["CMAKE_EXE_LINKER_FLAGS_<CONFIG>"]="-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-fsanitize=address|--|-DCMAKE_EXE_LINKER_FLAGS_RELEASE="
        [CMAKE_CXX_STANDARD_LIBRARIES]="-DCMAKE_CXX_STANDARD_LIBRARIES=-lgcc_s|--|-DCMAKE_CXX_STANDARD_LIBRARIES="
        [CMAKE_POSITION_INDEPENDENT_CODE]="-DCMAKE_POSITION_INDEPENDENT_CODE=OFF|--|-UCMAKE_POSITION_INDEPENDENT_CODE"
        [CMAKE_CXX_LINK_PIE_SUPPORTED]="-DCMAKE_CXX_LINK_PIE_SUPPORTED=ON|--|-DCMAKE_CXX_LINK_PIE_SUPPORTED=OFF"
        [CMAKE_CXX_LINK_NO_PIE_SUPPORTED]="-DCMAKE_CXX_LINK_NO_PIE_SUPPORTED=ON|--|-DCMAKE_CXX_LINK_NO_PIE_SUPPORTED=OFF"
        [CMAKE_CXX_LINK_OPTIONS_PIE]="-DCI_CMAKE_CXX_LINK_OPTIONS_PIE=-static-pie|--|-UCI_CMAKE_CXX_LINK_OPTIONS_PIE"
        [CMAKE_CXX_LINK_OPTIONS_NO_PIE]="-DCI_CMAKE_CXX_LINK_OPTIONS_NO_PIE=-static|--|-UCI_CMAKE_CXX_LINK_OPTIONS_NO_PIE"
        [CMAKE_CXX_COMPILE_OPTIONS_PIE]="-DCI_CMAKE_CXX_COMPILE_OPTIONS_PIE=-fno-such-option|--|-UCI_CMAKE_CXX_COMPILE_OPTIONS_PIE"
        [CMAKE_CXX_LINK_EXECUTABLE]="-DCMAKE_CXX_LINK_EXECUTABLE=$rule -static|--|-UCMAKE_CXX_LINK_EXECUTABLE"
        [CMAKE_CXX_COMPILER_LAUNCHER]="-DCMAKE_CXX_COMPILER_LAUNCHER=$append;-fno-such-option|--|-UCMAKE_CXX_COMPILER_LAUNCHER"
        [CMAKE_CXX_LINKER_LAUNCHER]="-DCMAKE_CXX_LINKER_LAUNCHER=$append;-static|--|-UCMAKE_CXX_LINKER_LAUNCHER"
        [CMAKE_LINKER_TYPE]="-DCMAKE_LINKER_TYPE=GOLD|--|-UCMAKE_LINKER_TYPE"
        [CMAKE_SYSROOT]="-DCMAKE_SYSROOT=/nonexistent|--|-UCMAKE_SYSROOT"
        [CMAKE_SYSROOT_LINK]="-DCMAKE_SYSROOT_LINK=/nonexistent|--|-UCMAKE_SYSROOT_LINK"
        [CMAKE_CXX_COMPILER_TARGET]="-DCMAKE_CXX_COMPILER_TARGET=nonesuch|--|-UCMAKE_CXX_COMPILER_TARGET"
        [CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN]="-DCMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN=/nonexistent|--|-UCMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN"
        [CMAKE_CROSSCOMPILING_EMULATOR]="-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64-static;-L;/usr/aarch64-linux-gnu|--|-UCMAKE_CROSSCOMPILING_EMULATOR"
        [WORD_CHAIN_STATIC]="-DWORD_CHAIN_STATIC=OFF|--|-DWORD_CHAIN_STATIC=ON"
        [BUILD_TESTING]="-DBUILD_TESTING=ON|--|-DBUILD_TESTING=OFF"
    )
    off=-DWORD_CHAIN_STATIC=OFF
    declare -A key_base=(
        [BUILD_TESTING]="-DBUILD_TESTING=OFF"
        [CMAKE_POSITION_INDEPENDENT_CODE]="$off|-DCMAKE_PROJECT_INCLUDE=$pie_policy"
        [CMAKE_CXX_LINK_PIE_SUPPORTED]="$off|-DCMAKE_POSITION_INDEPENDENT_CODE=ON|-DCMAKE_PROJECT_INCLUDE=$overrides|-DCI_CMAKE_CXX_LINK_OPTIONS_PIE=-static-pie"
        [CMAKE_CXX_LINK_NO_PIE_SUPPORTED]="$off|-DCMAKE_POSITION_INDEPENDENT_CODE=OFF"
        [CMAKE_CXX_LINK_OPTIONS_PIE]="$off|-DCMAKE_PROJECT_INCLUDE=$pie_on"
        [CMAKE_CXX_LINK_OPTIONS_NO_PIE]="$off|-DCMAKE_PROJECT_INCLUDE=$pie_off"
        [CMAKE_CXX_COMPILE_OPTIONS_PIE]="-DCMAKE_PROJECT_INCLUDE=$overrides"
        [CMAKE_CXX_LINK_EXECUTABLE]="$off"
        [CMAKE_CXX_LINKER_LAUNCHER]="$off"
        # gold makes no static PIE.
        [CMAKE_LINKER_TYPE]="$off|-DCMAKE_EXE_LINKER_FLAGS=-static-pie"
        [CMAKE_CROSSCOMPILING_EMULATOR]="-DCMAKE_SYSTEM_NAME=Linux|-DCMAKE_SYSTEM_PROCESSOR=aarch64"
    )
    # GCC links even with a --sysroot that is not there.
    declare -A key_compiler=([CMAKE_CXX_COMPILER_TARGET]=clang++ [CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN]=clang++
        [CMAKE_SYSROOT_LINK]=clang++ [CMAKE_CROSSCOMPILING_EMULATOR]=aarch64-linux-gnu-g++)
    # The CMake each input needs, where it is later than the project's own.
    declare -A key_cmake=([CMAKE_LINKER_TYPE]=3.29 [CMAKE_CXX_LINKER_LAUNCHER]=3.21)
    mapfile -t inputs < <(cmake -P cmake/WordChainLink.cmake)
    ((${#inputs[@]} > 1)) || fail "cmake -P cmake/WordChainLink.cmake lists no inputs"
    for input in "${inputs[@]}" WORD_CHAIN_STATIC BUILD_TESTING; do
        [[ ${key_cases[$input]+set} ]] || fail "the key's input $input has no case here"
    done
    for input in "${!key_cases[@]}"; do
        if [[ ${key_cmake[$input]+set} ]] && ! at_least "${key_cmake[$input]}"; then
            echo "== link choice, $input configured again: left out (it needs CMake ${key_cmake[$input]})"
            continue
        elif [[ $input == CMAKE_LINKER_TYPE ]] && ! command -v ld.gold >/dev/null; then
            [[ ${CI-} != true ]] || fail "ld.gold is missing (apt-get install binutils-gold)"
            echo "== link choice, $input configured again: left out (no ld.gold here)"
            continue
        fi
        case=key-${input,,}
        case=${case//[<>]/}
        IFS='|' read -ra base <<<"-DBUILD_TESTING=ON|${key_base[$input]-}"
        IFS='|' read -ra arguments <<<"${key_cases[$input]}"
        cxx=${key_compiler[$input]:-g++} job "$case" key_case "$case" "${arguments[@]}"
    done
done
failed=()
for job in "${jobs[@]}"; do
    wait "${job%%:*}" || failed+=("${job#*:}")
done
for job in "${failed[@]}"; do
    echo "== link choice, $job:"
    cat "$out/$job.job"
done
((${#failed[@]} == 0)) || fail "the link choice failed: ${failed[*]}"
echo "== link choice: ${#jobs[@]} cases passed"
