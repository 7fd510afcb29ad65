#!/usr/bin/env bash
# link-choice: with g++, clang++, clang++ with libc++, and clang++ with LLVM's
# unwinder and run-time library, with and without libc++ (each where it can build
# here), configure chooses the static link this toolchain starts fastest with
# (measured by fast_kind, not by what configure looks at; where no static link works,
# the compiler's own), whatever else the flags, the build type or the folder hold,
# and whatever form the compiler is named in. Requests, in every form and place that
# reaches the link, get the link the compiler makes of them, under the rules that
# HACKING.md's "How the link is chosen" lists; what can't be seen at configure fails
# the build once linked; each input of the key, changed in an existing folder, gives
# what a fresh folder gives; a folder configured again unchanged runs no compiler, and
# configurations that can't link differently run the compiler as one does. Every
# build (check_build in lib.sh) prints the line in each configuration, is linked as
# configure's line and its documented result say, and installs stripped. The cases
# run side by side. Run by the suites part and, in the Debian 13 root, by the
# debian13 part.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

top=link-choice
out=build-ci/$top
fresh "$out"
export CCACHE_DIR=$PWD/$out/ccache
stub=$PWD/.ci/cxx-stub
ccache=$(type -P ccache) || fail "ccache is missing (apt-get install ccache)"

# The compilers: a name, the compiler, its flags, and the cases it runs: "all", or "plain" for a toolchain whose rules the
# other cases would only repeat.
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

# built NAME KIND [CMAKE-ARG...]: check_build, with the compiler's flags, no tests, and
# no -Werror: Clang warns of a -pie or -no-pie that a static link leaves unused, and
# the link is what is checked here. Then each configuration's install is stripped
# and whole.
built() {
    local name=$1 kind=$2 config cfgs
    shift 2
    check_build "$top/$name" "$kind" - "$cxxflags" "$@" -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$cxxflags"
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
linker_no_pie=$(include linker-no-pie 'add_link_options(LINKER:--no-pie)')

# The cases. Each takes the folder to make and sees the compiler's name, cxx,
# cxxflags, args (naming the compiler) and fast (the kind it starts fastest with).

# The flags a stripped or debug build adds, in a folder whose path names what the
# unwinder's rules look for.
flags_case() { # NAME [CMAKE-ARG...]
    built "$1" "$fast" "${args[@]}" "${@:2}"
}

# Built; other flags, then the first ones again: chosen anew each time; then unchanged: the
# same kind, and no compiler run.
again_case() { # NAME
    local dir=$out/$1 log=$out/$1.compiler.log
    export WORD_CHAIN_CI_CXX=$cxx
    built "$1" "$fast" -DCMAKE_CXX_COMPILER="$stub"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address" >"$dir.asan.log"
    [[ $(said_kind "$dir.asan.log") == dynamic-pie ]] || fail "$dir with a sanitizer is not linked dynamically"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" >"$dir.again.log"
    [[ $(said_kind "$dir.again.log") == "$fast" ]] || fail "$dir configured again did not choose $fast"
    : >"$log"
    WORD_CHAIN_CI_LOG=$PWD/$log cmake -S . -B "$dir" >"$dir.cached.log"
    [[ $(said_kind "$dir.cached.log") == "$fast" ]] || fail "$dir configured again, unchanged, did not say $fast"
    [[ ! -s $log ]] || fail "configuring $dir again, unchanged, ran the compiler: $(head -n 3 "$log")"
}

# The compiler named with an argument: the same command, the same fast link, and
# start-up within the benchmark's targets (set for the platform's own library).
launcher_case() { # NAME
    local dir=$out/$1
    CXX="$ccache $cxx" built "$1" "$fast"
    grep -q "^CMAKE_CXX_COMPILER_ARG1:[A-Z]*=.*$cxx" "$dir/CMakeCache.txt" ||
        fail "$dir does not name $cxx as the compiler's argument"
    if [[ $name != libcxx ]]; then
        logged "$dir.bench.log" "the benchmark of $dir" bench/startup.sh "$dir"
    fi
}

# Requests: the kind the compiler makes of them (a dynamic non-PIE, where no PIE is
# all they ask, being -static).
request_case() { # NAME KIND CMAKE-ARG...
    built "$1" "$2" "${args[@]}" "${@:3}"
}

# Something that makes a static PIE need the C library it can't load, in any place
# that reaches the link: the test program gets it as the program does, and can't
# start (link_kind refuses it too), so the link falls back to -static. Where the
# toolchain never tries a static PIE, -static is its choice anyway.
no_start_case() { # NAME CMAKE-ARG...
    built "$1" static "${args[@]}" "${@:2}"
}

# A compiler wrapper that appends a PIE option to every command: the static PIE's
# test program comes out another kind, and is refused; -static holds.
wrapper_case() { # NAME OPTION
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_APPEND=$2 built "$1" static -DCMAKE_CXX_COMPILER="$stub"
}

# A test program that links but crashes at start-up is run, and never chosen: a
# -static one falls back to a dynamic link, a static PIE to -static.
crash_case() { # NAME OPTION KIND
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_CRASH=$2 built "$1" "$3" -DCMAKE_CXX_COMPILER="$stub"
}

# Each configuration of a multi-config folder gets its own link, a request or a
# failing flag in one configuration's flags changing that one only, in CMake's
# configurations or the folder's own; a plain build builds one configuration, and
# a plain install and cpack take that one where the user chose no default build
# (CMake's install default), and an install given another takes that.
multi_case() { # NAME DEBUG-KIND VARIABLE=VALUE [CMAKE-ARG...]
    local dir=$out/$1 debug=$2 built_ones config cfgs
    built "$1" any "${args[@]}" -G "Ninja Multi-Config" "-D$3" "${@:4}"
    if [[ $debug != any && $(chosen_kind "$dir" Debug) != "$debug" ]]; then
        fail "$dir chose $(chosen_kind "$dir" Debug) for Debug, not $debug"
    fi
    if grep -q '^CMAKE_CONFIGURATION_TYPES:.*Release' "$dir/CMakeCache.txt" &&
        [[ $(chosen_kind "$dir" Release) != "$fast" ]]; then
        fail "$dir chose $(chosen_kind "$dir" Release) for Release, not $fast"
    fi
    rm -f "$dir"/*/word-chain
    cmake --build "$dir" >/dev/null
    built_ones=$(find "$dir" -name word-chain -type f)
    [[ $(wc -l <<<"$built_ones") == 1 ]] || fail "$dir did not build one configuration by default: $built_ones"
    [[ $3 != CMAKE_DEFAULT_BUILD_TYPE=* ]] || return 0
    logged "$dir.install.log" "the plain install of $dir" cmake --install "$dir" --prefix "$PWD/$dir.install-default"
    cmp "$built_ones" "$dir.install-default/bin/word-chain" || fail "$dir installs another configuration than it builds"
    logged "$dir.cpack.log" "the plain cpack of $dir" cmake -E chdir "$dir" cpack
    configs_of "$dir"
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

# Such a program is no static PIE, however its headers start.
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

# The linker names FILE as the unwinder the static link takes, or no file, of no
# kind the rules know: configure links -static.
unwinder_case() { # NAME FILE
    local dir=$out/$1
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_UNWINDER=$2 built "$1" static -DCMAKE_CXX_COMPILER="$stub"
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
        grep -qF " $fast" || { cat "$other.link.log"; fail "the link test did not say what went wrong"; }
}

# verdict DIR LOG STATUS: what a configure (its LOG, and STATUS) and then a build of
# the folder DIR come to: "configure fails", "build fails", or the kind of link, and
# with BUILD_TESTING whether it has the out-of-memory test.
verdict() {
    local kind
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
        if oom_tested "$1" Release; then kind+=" oom"; else kind+=" no-oom"; fi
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
    local name=$1 dir=$out/$1 set=() unset=() first fresh got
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
    built "$1" "$fast" -DCMAKE_CXX_COMPILER="$stub" -G "Ninja Multi-Config" \
        "-DCMAKE_CONFIGURATION_TYPES=Debug;Release;RelWithDebInfo"
    [[ $(wc -l <"$two") == $(wc -l <"$one") ]] ||
        fail "$dir ran the compiler $(wc -l <"$two") times for three configurations, $(wc -l <"$one") for one"
    rm -rf "$dir/CMakeFiles/word-chain-probes"
    cmake -S . -B "$dir" >"$dir.gone.log" 2>&1
    if grep -q 'Warning' "$dir.gone.log"; then fail "$dir warned: $(cat "$dir.gone.log")"; fi
    logged "$dir.gone.build.log" "building $dir again" cmake --build "$dir"
    built "$1-genex" any "${args[@]}" -G "Ninja Multi-Config" "-DCMAKE_CONFIGURATION_TYPES=Alpha;Beta" \
        "-DCMAKE_PROJECT_INCLUDE=$(include genex 'add_link_options($<$<CONFIG:Beta>:-fsanitize=address>)')"
    [[ $(chosen_kind "$dir-genex" Alpha) == "$fast" && $(chosen_kind "$dir-genex" Beta) == dynamic-pie ]] ||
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
    check_build "$top/$1/${odd##*/}" "$fast" - "$cxxflags" "${args[@]}" -DCMAKE_BUILD_TYPE=../../..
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

: >"$out/empty.a"
for compiler in "${compilers[@]}"; do
    IFS=: read -r name cxx cxxflags cases <<<"$compiler"
    args=(-DCMAKE_CXX_COMPILER="$cxx")
    # shellcheck disable=SC2086 # the flags, or none
    read -r fast counts < <(fast_kind "$cxx" $cxxflags)
    if [[ $fast == none ]]; then
        # shellcheck disable=SC2086 # the flags, or none
        printf '%s' "$probe_source" | "$cxx" $cxxflags -x c++ - -o "$out/$name.own"
        fast=$(link_kind "$out/$name.own")
        echo "== $cxx $cxxflags links no static program that runs; its own link is $fast"
    else
        echo "== $cxx $cxxflags starts fastest linked $fast (instructions, -static then static PIE: $counts)"
    fi
    paths=registered_frames-unseen_objects-__unw_getcontext
    job "$name-plain" again_case "$name-plain-$paths"
    job "$name-s" flags_case "$name-s-$paths" -DCMAKE_EXE_LINKER_FLAGS=-s
    [[ $cases == all ]] || continue

    for case in strip-all:-Wl,--strip-all wl-s:-Wl,-s; do
        job "$name-${case%%:*}" flags_case "$name-${case%%:*}-$paths" "-DCMAKE_EXE_LINKER_FLAGS=${case#*:}"
    done
    job "$name-debug" flags_case "$name-debug-$paths" -DCMAKE_BUILD_TYPE=Debug
    job "$name-launcher" launcher_case "$name-launcher"
    # Requests in the linker flags, and the kind the compiler makes of them.
    # shellcheck disable=SC2054 # commas within the linker's options
    requests=(
        static:-static static-pie:-static-pie static:-no-pie dynamic-pie:-pie "static:-pie -no-pie"
        "dynamic-pie:-no-pie -pie" static:-Wl,-no-pie dynamic-pie:-Wl,--pie
        dynamic-pie:-Wl,--pic-executable "static:-pie -Wl,-z,now,--no-pie"
        "dynamic-pie:-Wl,-z,relro -Wl,-pie -Wl,-z,now" "dynamic-pie:-Wl,-z,relro -Wl,-z,now,--pie"
        "static:-Wl,--no-pie -pie" "static:-pie -Xlinker --no-pie"
    )
    # Spellings GCC takes and Clang refuses.
    [[ $name != gcc ]] || requests+=(static:--static static-pie:--static-pie)
    n=0
    for request in "${requests[@]}"; do
        n=$((n + 1))
        job "$name-request-$n" request_case "$name-request-$n" "${request%%:*}" \
            "-DCMAKE_EXE_LINKER_FLAGS=${request#*:}"
    done
    # LINKER: is -Wl, for GCC and -Xlinker for Clang.
    job "$name-link-options" request_case "$name-link-options" static \
        -DCMAKE_EXE_LINKER_FLAGS=-pie "-DCMAKE_PROJECT_INCLUDE=$linker_no_pie"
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
    [[ $name == gcc ]] || continue

    # How the rules read what reaches the link is the same for every compiler: a
    # request wherever it stands.
    job pie-policy-on request_case pie-policy-on dynamic-pie \
        "-DCMAKE_PROJECT_INCLUDE=$pie_policy" -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    job pie-policy-off request_case pie-policy-off static \
        "-DCMAKE_PROJECT_INCLUDE=$pie_policy" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
    job request-standard-libraries request_case request-standard-libraries dynamic-pie \
        -DCMAKE_CXX_STANDARD_LIBRARIES=-pie
    job request-genex-pie request_case request-genex-pie dynamic-pie \
        "-DCMAKE_PROJECT_INCLUDE=$(include genex-pie 'add_link_options("$<$<LINK_LANGUAGE:CXX>:-pie>")')"
    genex_no_pie=$(include genex-no-pie 'add_link_options("$<$<CONFIG:Release>:-no-pie>")')
    job request-genex-no-pie request_case request-genex-no-pie static "-DCMAKE_PROJECT_INCLUDE=$genex_no_pie"
    job request-genex-no-pie-dynamic request_case request-genex-no-pie-dynamic dynamic \
        "-DCMAKE_PROJECT_INCLUDE=$genex_no_pie" -DWORD_CHAIN_STATIC=OFF
    # dpkg's hardening without PIE: a specs file that asks for no PIE.
    command -v dpkg-buildflags >/dev/null || fail "dpkg-buildflags is missing (apt-get install dpkg-dev)"
    no_pie_flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all,-pie dpkg-buildflags --get "$1"; }
    for static in ON:static OFF:dynamic; do
        job "request-dpkg-no-pie-${static%%:*}" request_case "request-dpkg-no-pie-${static%%:*}" "${static#*:}" \
            "-DCMAKE_CXX_FLAGS=$cxxflags $(no_pie_flags CXXFLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(no_pie_flags LDFLAGS)" \
            "-DWORD_CHAIN_STATIC=${static%%:*}"
    done
    job no-start-standard-libraries no_start_case no-start-standard-libraries \
        -DCMAKE_CXX_STANDARD_LIBRARIES=-static-libstdc++
    job no-start-link-options no_start_case no-start-link-options \
        "-DCMAKE_PROJECT_INCLUDE=$(include static-libstdc++ 'add_link_options(-static-libstdc++)')"
    job wrapper-no-pie wrapper_case wrapper-no-pie -no-pie
    job wrapper-pie wrapper_case wrapper-pie -pie
    job multi-default multi_case multi-default any CMAKE_DEFAULT_BUILD_TYPE=Debug
    job multi-lower-case multi_case multi-lower-case any "CMAKE_CONFIGURATION_TYPES=debug;release"
    job unwinder-none unwinder_case unwinder-none ''
    job unwinder-empty.a unwinder_case unwinder-empty.a "$PWD/$out/empty.a"
    for generator in "Unix Makefiles" Ninja; do
        g=${generator%% *}
        job "after-link-kind-$g" after_link_case "after-link-kind-$g" "$generator" \
            'link_libraries(-static)' dynamic-pie ' static' -DWORD_CHAIN_STATIC=OFF
        job "after-link-loader-$g" after_link_case "after-link-loader-$g" "$generator" \
            'link_libraries(-Wl,--dynamic-linker=/nonexistent/ld.so)' dynamic-pie /nonexistent/ld.so \
            -DWORD_CHAIN_STATIC=OFF
        job "after-link-libraries-$g" after_link_case "after-link-libraries-$g" "$generator" \
            'link_libraries(-static-libstdc++)' static-pie - -DCMAKE_EXE_LINKER_FLAGS=-static-pie
    done
    # The line names the configuration whose link to look at.
    job after-link-multi after_link_case after-link-multi "Ninja Multi-Config" \
        'link_libraries($<$<CONFIG:Debug>:-static>)' dynamic-pie '--config Debug' -DWORD_CHAIN_STATIC=OFF
    job link-test link_test_case link-test
    job stops-loader stops_case stops-loader /nonexistent/ld.so -DWORD_CHAIN_STATIC=OFF \
        "-DCMAKE_PROJECT_INCLUDE=$(include loader 'add_link_options(-Wl,--dynamic-linker=/nonexistent/ld.so)')"
    job shared shared_case shared
    job paths paths_case paths
    # A toolchain file may have CMake's own checks build libraries, which link nothing.
    job try-static-library flags_case try-static-library -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY
    # Each input of the key: the arguments that set it, then those that take it back,
    # from a folder configured with base's (and g++, or clang++ where an input is
    # Clang's alone).
    declare -A key_cases=(
        [CMAKE_CXX_FLAGS]="-DCMAKE_CXX_FLAGS=-pie -- -DCMAKE_CXX_FLAGS="
        ["CMAKE_CXX_FLAGS_<CONFIG>"]="-DCMAKE_CXX_FLAGS_RELEASE=-pie -- -DCMAKE_CXX_FLAGS_RELEASE=-O3"
        [CMAKE_EXE_LINKER_FLAGS]="-DCMAKE_EXE_LINKER_FLAGS=-pie -- -DCMAKE_EXE_LINKER_FLAGS="
        ["CMAKE_EXE_LINKER_FLAGS_<CONFIG>"]="-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-pie -- -DCMAKE_EXE_LINKER_FLAGS_RELEASE="
        [CMAKE_CXX_STANDARD_LIBRARIES]="-DCMAKE_CXX_STANDARD_LIBRARIES=-pie -- -DCMAKE_CXX_STANDARD_LIBRARIES="
        [CMAKE_POSITION_INDEPENDENT_CODE]="-DCMAKE_POSITION_INDEPENDENT_CODE=ON -- -UCMAKE_POSITION_INDEPENDENT_CODE"
        [CMAKE_CXX_LINK_PIE_SUPPORTED]="-DCMAKE_CXX_LINK_PIE_SUPPORTED=ON -- -DCMAKE_CXX_LINK_PIE_SUPPORTED=OFF"
        [CMAKE_CXX_LINK_NO_PIE_SUPPORTED]="-DCMAKE_CXX_LINK_NO_PIE_SUPPORTED=ON -- -DCMAKE_CXX_LINK_NO_PIE_SUPPORTED=OFF"
        [CMAKE_LINKER_TYPE]="-DCMAKE_LINKER_TYPE=GOLD -- -UCMAKE_LINKER_TYPE"
        [CMAKE_SYSROOT]="-DCMAKE_SYSROOT=/nonexistent -- -UCMAKE_SYSROOT"
        [CMAKE_SYSROOT_LINK]="-DCMAKE_SYSROOT_LINK=/nonexistent -- -UCMAKE_SYSROOT_LINK"
        [CMAKE_CXX_COMPILER_TARGET]="-DCMAKE_CXX_COMPILER_TARGET=nonesuch -- -UCMAKE_CXX_COMPILER_TARGET"
        [CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN]="-DCMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN=/nonexistent -- -UCMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN"
        [CMAKE_CROSSCOMPILING_EMULATOR]="-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64-static;-L;/usr/aarch64-linux-gnu -- -UCMAKE_CROSSCOMPILING_EMULATOR"
        [WORD_CHAIN_STATIC]="-DWORD_CHAIN_STATIC=OFF -- -DWORD_CHAIN_STATIC=ON"
        [BUILD_TESTING]="-DBUILD_TESTING=ON -- -DBUILD_TESTING=OFF"
    )
    declare -A key_base=(
        [BUILD_TESTING]="-DBUILD_TESTING=OFF"
        # Without an emulator, a cross build's sanitizer links as the compiler does.
        [CMAKE_CROSSCOMPILING_EMULATOR]="-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 -DCMAKE_CXX_FLAGS=-fsanitize=undefined"
        [CMAKE_POSITION_INDEPENDENT_CODE]="-DCMAKE_PROJECT_INCLUDE=$pie_policy"
        [CMAKE_CXX_LINK_PIE_SUPPORTED]="-DCMAKE_POSITION_INDEPENDENT_CODE=ON"
        [CMAKE_CXX_LINK_NO_PIE_SUPPORTED]="-DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DWORD_CHAIN_STATIC=OFF"
    )
    # GCC links even with a --sysroot that is not there.
    declare -A key_compiler=([CMAKE_CXX_COMPILER_TARGET]=clang++ [CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN]=clang++
        [CMAKE_SYSROOT_LINK]=clang++ [CMAKE_CROSSCOMPILING_EMULATOR]=aarch64-linux-gnu-g++)
    mapfile -t inputs < <(cmake -P cmake/WordChainProbe.cmake)
    ((${#inputs[@]})) || fail "cmake/WordChainProbe.cmake lists no inputs"
    for input in "${inputs[@]}"; do
        [[ ${key_cases[$input]+set} ]] || fail "the key's input $input has no case here"
    done
    for input in "${!key_cases[@]}"; do
        # CMAKE_LINKER_TYPE is CMake 3.29's.
        if [[ $input == CMAKE_LINKER_TYPE ]] && ! { command -v ld.gold >/dev/null &&
            printf '%s\n' 3.29 "$(cmake --version | sed -n 's/^cmake version //p')" | sort -V -C; }; then
            echo "== link choice, $input configured again: left out (CMake before 3.29, or no ld.gold)"
            continue
        fi
        case=key-${input,,}
        case=${case//[<>]/}
        # shellcheck disable=SC2206 # arguments as written above
        base=(-DBUILD_TESTING=ON ${key_base[$input]-})
        # shellcheck disable=SC2086 # arguments as written above
        cxx=${key_compiler[$input]:-g++} job "$case" key_case "$case" ${key_cases[$input]}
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
