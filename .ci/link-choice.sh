#!/usr/bin/env bash
# link-choice: with g++, clang++, clang++ with libc++, and clang++ with LLVM's
# unwinder and run-time library, with and without libc++ (each where it can build
# here), configure chooses the static link this toolchain starts fastest with
# (measured by fast_kind, not by what configure looks at; where no static link works,
# the compiler's own), whatever else the flags, the build type or the folder hold,
# and whatever form the compiler is named in (CXX="ccache g++", where the
# benchmark's targets hold too). Each request in the flags, in each spelling the
# compiler takes, is read as the compiler and the linker read it, the last PIE
# request winning, and the linker's own over the compiler's. In a multi-config
# folder each configuration gets a link chosen with its own flags, a request in one
# configuration's flags changing that one only, and a plain build builds what a
# plain install and cpack take, the user's default build too, while an install or
# a package that names a configuration, in any way, takes that. A test
# program that can't start, crashes when run, or comes out another kind than it was
# linked to be (a compiler wrapper's options) is never chosen. What else reaches the
# link reaches the test programs: CMAKE_CXX_STANDARD_LIBRARIES, the directory's link
# options and the PIE policy, read as requests where they are; what does not (a
# link_libraries() of a parent's) fails the build once the program is linked, and the
# suite's link test fails a program of another kind. A folder configured again with
# any input of the checks changed (a per-configuration linker flag, the linker type,
# the standard libraries, the directory's link options, the PIE policy) checks anew
# and decides as a fresh folder does, and configured again unchanged reuses the
# cached choice, probing nothing and saying the same; configurations of the same
# flags share one answer, and a folder whose test programs are gone checks anew. A
# link configure would take whose test program can't start stops configure; a
# toolchain's CMAKE_TRY_COMPILE_TARGET_TYPE changes nothing. Where the unwinder can't
# be judged, configure names it unknown and links -static. Every build (check_build in
# lib.sh) prints the line in each configuration, says one thing of each
# configuration's link, is linked as it says, and installs stripped. The cases run
# side by side. Run by the suites part and, in the Debian 13 root, by the debian13
# part.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

top=link-choice
out=build-ci/$top
fresh "$out"
export CCACHE_DIR=$PWD/$out/ccache
stub=$PWD/.ci/cxx-stub
ccache=$(type -P ccache) || fail "ccache is missing (apt-get install ccache)"

# The compilers: a name, the compiler, its flags, whose unwinder its static link
# takes, and the cases it runs: "all", or "plain" for a toolchain whose rules the
# other cases would only repeat.
compilers=("gcc:g++::GCC's:all" "clang:clang++::GCC's:all")
llvm='-rtlib=compiler-rt -unwindlib=libunwind'
for candidate in "libcxx:clang++:-stdlib=libc++:GCC's:all" "llvm:clang++:$llvm:LLVM's:plain" \
    "llvm-libcxx:clang++:-stdlib=libc++ $llvm:LLVM's:plain"; do
    IFS=: read -r name cxx cxxflags _ _ <<<"$candidate"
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
# cxxflags, args (naming the compiler), unwinder (whose it is) and fast (the kind it
# starts fastest with).

# The flags a stripped or debug build adds, in a folder whose path names what the
# unwinder's rules look for.
flags_case() { # NAME [CMAKE-ARG...]
    built "$1" "$fast" "${args[@]}" "${@:2}"
}

# Built, the line naming whose unwinder the static link takes (where one links);
# other flags, then the first ones again: chosen anew each time; then unchanged:
# nothing probed, the same lines.
again_case() { # NAME
    local dir=$out/$1
    built "$1" "$fast" "${args[@]}"
    [[ $fast == dynamic* ]] || expect_line "$dir.log" "($unwinder, "
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags -fsanitize=address" >"$dir.asan.log"
    [[ $(said_kind "$dir.asan.log") == dynamic-pie ]] || fail "$dir with a sanitizer is not linked dynamically"
    cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS="$cxxflags" >"$dir.again.log"
    [[ $(said_kind "$dir.again.log") == "$fast" ]] || fail "$dir configured again did not choose $fast"
    touch "$dir.marker"
    cmake -S . -B "$dir" >"$dir.cached.log"
    [[ $(said_kind "$dir.cached.log") == "$fast" ]] || fail "$dir configured again, unchanged, did not say $fast"
    if [[ $(find "$dir/CMakeFiles/word-chain-probes" -newer "$dir.marker" | head -n 1) ]]; then
        fail "configuring $dir again, unchanged, probed again: $(cat "$dir.cached.log")"
    fi
    cmp -s <(grep '^-- word-chain:' "$dir.again.log") <(grep '^-- word-chain:' "$dir.cached.log") ||
        fail "configuring $dir again, unchanged, said other things: $(cat "$dir.cached.log")"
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

# Requests, read in order: the kind they ask for, and the line names the argument
# that decided (or, where CMake adds it, the variable that made it add it).
request_case() { # NAME KIND DECIDING CMAKE-ARG...
    built "$1" "$2" "${args[@]}" "${@:4}"
    expect_line "$out/$1.log" "$3"
}

# Something that makes a static PIE need the C library it can't load, in any place
# that reaches the link: the test program gets it as the program does, and can't
# start (link_kind refuses it too), so the link falls back to -static. Where the
# toolchain never tries a static PIE, -static is its choice anyway.
no_start_case() { # NAME CMAKE-ARG...
    local dir=$out/$1 cfgs probe
    built "$1" static "${args[@]}" "${@:2}"
    configs_of "$dir"
    probe=$dir/CMakeFiles/word-chain-probes/${cfgs[0]}-static-pie
    if [[ $fast == static-pie ]]; then
        [[ -f $probe ]] || fail "$dir tried no static PIE"
        if link_kind "$probe" 2>/dev/null; then
            fail "$dir refused a static PIE that can start"
        fi
    fi
}

# A compiler wrapper that appends a PIE option to every command: the static PIE's
# test program comes out another kind, and is refused; -static holds.
wrapper_case() { # NAME OPTION
    local dir=$out/$1 probe
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_APPEND=$2 built "$1" static -DCMAKE_CXX_COMPILER="$stub"
    probe=$dir/CMakeFiles/word-chain-probes/Release-static-pie
    if [[ $fast == static-pie ]]; then
        [[ -f $probe ]] || fail "$dir tried no static PIE"
        [[ $(link_kind "$probe") != static-pie ]] || fail "$dir: the wrapper's $2 made no difference"
    fi
}

# A test program that links but crashes at start-up is run, and never chosen: a
# -static one falls back to a dynamic link, a static PIE to -static.
crash_case() { # NAME OPTION KIND
    local dir=$out/$1 probe
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_CRASH=$2 built "$1" "$3" -DCMAKE_CXX_COMPILER="$stub"
    probe=$dir/CMakeFiles/word-chain-probes/Release${2}
    grep -qE '^Status: [^0]' "$probe.log" || fail "$probe.log does not hold a failed run"
    expect_line "$dir.log" "(its output: $PWD/$probe.log)"
}

# Each configuration of a multi-config folder gets its own link, a request or a
# failing flag in one configuration's flags changing that one only, in CMake's
# configurations or the folder's own; a plain build builds one configuration, and
# a plain install and cpack take that one, and an install given another takes that.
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

# The linker names FILE as the unwinder the static link takes, or no file: configure
# says the unwinder is unknown, naming the file (or the log it looked in), and links
# -static.
unwinder_case() { # NAME FILE
    local dir=$out/$1
    WORD_CHAIN_CI_CXX=$cxx WORD_CHAIN_CI_UNWINDER=$2 built "$1" static -DCMAKE_CXX_COMPILER="$stub"
    expect_line "$dir.log" "${2:-$PWD/$dir/CMakeFiles/word-chain-probes/Release-static.log}"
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

# A folder configured again with one input of the checks changed (SET...) checks anew
# and says what a fresh folder with that input says, and its build is linked so; so
# with the input taken back again (UNSET...).
key_case() { # NAME SET... -- UNSET...
    local name=$1 dir=$out/$1 set=() unset=() step
    shift
    while (($#)) && [[ $1 != -- ]]; do set+=("$1"); shift; done
    unset=("${@:2}")
    configure "$top/$name" "$cxxflags" "${args[@]}" -DBUILD_TESTING=OFF >/dev/null
    configure "$top/$name-fresh" "$cxxflags" "${args[@]}" -DBUILD_TESTING=OFF "${set[@]}" >/dev/null
    grep '^-- word-chain: link' "$dir.log" >"$dir.first"
    for step in set unset; do
        touch "$dir.marker"
        if [[ $step == set ]]; then
            cmake -S . -B "$dir" "${set[@]}" >"$dir.$step.log"
            # Lines name the logs in their folder.
            grep '^-- word-chain: link' "$out/$name-fresh.log" | sed "s|/$name-fresh/|/$name/|g" >"$dir.want"
        else
            cmake -S . -B "$dir" "${unset[@]}" >"$dir.$step.log"
            cp "$dir.first" "$dir.want"
        fi
        [[ $(find "$dir/CMakeFiles/word-chain-probes" -newer "$dir.marker" | head -n 1) ]] ||
            fail "$dir, configured again with ${set[*]} ($step), checked nothing anew"
        grep '^-- word-chain: link' "$dir.$step.log" | cmp -s - "$dir.want" ||
            fail "$dir, configured again ($step: ${set[*]}), says: $(grep '^-- word-chain: link' "$dir.$step.log"), not $(cat "$dir.want")"
        logged "$dir.$step.build.log" "building $dir again ($step)" cmake --build "$dir"
        expect_said_link "$dir" "$dir.$step.log"
    done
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

# Configurations whose flags are the same share one answer, probed once, unless the
# directory's link options hold a generator expression (one that makes Beta's
# -static link fail, here); and a folder whose test programs are gone checks anew,
# each configuration, saying nothing more.
shared_case() { # NAME
    local dir=$out/$1 probes
    built "$1" "$fast" "${args[@]}" -G "Ninja Multi-Config" "-DCMAKE_CONFIGURATION_TYPES=Alpha;Beta"
    probes=$dir/CMakeFiles/word-chain-probes
    [[ -f $probes/Alpha-static && ! -e $probes/Beta-static ]] || fail "$dir probed Beta too: $(ls "$probes")"
    grep -q '^-- word-chain: link of Alpha, Beta: ' "$dir.log" || fail "$dir says other than one line of Alpha, Beta"
    rm -rf "$probes"
    cmake -S . -B "$dir" -DCMAKE_EXE_LINKER_FLAGS_BETA=-Wl,-z,now >"$dir.gone.log" 2>&1
    [[ -f $probes/Alpha-static && -f $probes/Beta-static ]] || fail "$dir did not check anew: $(ls "$probes")"
    if grep -q 'Warning' "$dir.gone.log"; then fail "$dir warned: $(cat "$dir.gone.log")"; fi
    built "$1-genex" any "${args[@]}" -G "Ninja Multi-Config" "-DCMAKE_CONFIGURATION_TYPES=Alpha;Beta" \
        "-DCMAKE_PROJECT_INCLUDE=$(include genex 'add_link_options($<$<CONFIG:Beta>:-fsanitize=address>)')"
    [[ $(chosen_kind "$dir-genex" Alpha) == "$fast" && $(chosen_kind "$dir-genex" Beta) == dynamic-pie ]] ||
        fail "$dir-genex chose $(chosen_kind "$dir-genex" Alpha) for Alpha, $(chosen_kind "$dir-genex" Beta) for Beta"
}

# A folder whose default build is Debug installs and packs Debug where nothing names
# a configuration, and Release wherever Release is named: by cmake --install, cpack,
# cmake -P, or a script of its own that includes the install rules.
given_case() { # NAME
    local dir=$out/$1 config want got stripped
    built "$1" any "${args[@]}" -G "Ninja Multi-Config" -DCMAKE_DEFAULT_BUILD_TYPE=Debug
    for config in Debug Release; do
        strip -o "$dir.$config.stripped" "$dir/$config/word-chain"
    done
    printf '%s\n' "set(CMAKE_INSTALL_CONFIG_NAME Release)" "set(CMAKE_INSTALL_PREFIX $PWD/$dir.script)" \
        "include($PWD/$dir/cmake_install.cmake)" >"$dir.script.cmake"
    for way in "Debug:cmake --install $dir --prefix $PWD/$dir.plain" \
        "Release:cmake --install $dir --config Release --prefix $PWD/$dir.config" \
        "Debug:cmake -DCMAKE_INSTALL_PREFIX=$PWD/$dir.p -P $dir/cmake_install.cmake" \
        "Release:cmake -DCMAKE_INSTALL_PREFIX=$PWD/$dir.pd -DCMAKE_INSTALL_CONFIG_NAME=Release -P $dir/cmake_install.cmake" \
        "Release:cmake -P $dir.script.cmake"; do
        want=${way%%:*}
        # shellcheck disable=SC2086 # the command as written above
        logged "$dir.way.log" "${way#*:}" ${way#*:}
        got=$(sed -n 's|^-- Installing: \(.*/bin/word-chain\)$|\1|p' "$dir.way.log")
        cmp -s "$got" "$dir/$want/word-chain" || fail "${way#*:} installed another configuration than $want"
    done
    for way in Debug: Release:-C\ Release; do
        want=${way%%:*}
        # shellcheck disable=SC2086 # -C CONFIG, or nothing
        logged "$dir.cpack.log" "cpack ${way#*:} in $dir" cmake -E chdir "$dir" cpack ${way#*:}
        fresh "$dir.package"
        tar -xzf "$dir/word-chain-$(version)-Linux-$(uname -m).tar.gz" -C "$dir.package"
        stripped=$(find "$dir.package" -path '*/bin/word-chain')
        cmp -s "$stripped" "$dir.$want.stripped" || fail "cpack ${way#*:} packed another configuration than $want"
    done
}

jobs=()
# job NAME FUNCTION ARG...: runs a case in the background, its output in NAME.job.
job() {
    "${@:2}" >"$out/$1.job" 2>&1 &
    jobs+=("$!:$1")
}

: >"$out/empty.a"
for compiler in "${compilers[@]}"; do
    IFS=: read -r name cxx cxxflags unwinder cases <<<"$compiler"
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
    # Requests: a kind, the linker flags, and the argument that decides.
    # shellcheck disable=SC2054 # commas within the linker's options
    requests=(
        static:-static:-static static-pie:-static-pie:-static-pie static:-no-pie:-no-pie
        dynamic-pie:-pie:-pie "static:-pie -no-pie:-no-pie" "dynamic-pie:-no-pie -pie:-pie"
        "static:-pie -static:-static" "static:-static -pie:-static" static:-Wl,-no-pie:-Wl,-no-pie
        dynamic-pie:-Wl,--pie:-Wl,--pie "static:-pie -Wl,-z,now,--no-pie:-Wl,-z,now,--no-pie"
        "dynamic-pie:-Wl,-z,relro -Wl,-pie -Wl,-z,now:-Wl,-pie"
        "dynamic-pie:-Wl,-z,relro -Wl,-z,now,--pie:-Wl,-z,now,--pie"
        "static:-Wl,--no-pie -pie:-Wl,--no-pie" "static:-pie -Xlinker --no-pie:-Xlinker --no-pie"
    )
    # Spellings GCC takes and Clang refuses.
    [[ $name != gcc ]] || requests+=(static:--static:--static static-pie:--static-pie:--static-pie)
    n=0
    for request in "${requests[@]}"; do
        n=$((n + 1))
        IFS=: read -r kind flags deciding <<<"$request"
        job "$name-request-$n" request_case "$name-request-$n" "$kind" "($deciding)" \
            "-DCMAKE_EXE_LINKER_FLAGS=$flags"
    done
    # LINKER: is -Wl, for GCC and -Xlinker for Clang.
    job "$name-link-options" request_case "$name-link-options" static '(-Wl,--no-pie)' \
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

    # How the rules read what reaches the link is the same for every compiler.
    job pie-policy-on request_case pie-policy-on dynamic-pie CMAKE_POSITION_INDEPENDENT_CODE \
        "-DCMAKE_PROJECT_INCLUDE=$pie_policy" -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    job pie-policy-off request_case pie-policy-off static CMAKE_POSITION_INDEPENDENT_CODE \
        "-DCMAKE_PROJECT_INCLUDE=$pie_policy" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
    job request-standard-libraries request_case request-standard-libraries dynamic-pie '(-pie)' \
        -DCMAKE_CXX_STANDARD_LIBRARIES=-pie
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
    job given given_case given
    # A toolchain file may have CMake's own checks build libraries, which link nothing.
    job try-static-library flags_case try-static-library -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY
    job key-release-flags key_case key-release-flags -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-pie -- \
        -DCMAKE_EXE_LINKER_FLAGS_RELEASE=
    job key-standard-libraries key_case key-standard-libraries -DCMAKE_CXX_STANDARD_LIBRARIES=-pie -- \
        -DCMAKE_CXX_STANDARD_LIBRARIES=
    job key-link-options key_case key-link-options \
        "-DCMAKE_PROJECT_INCLUDE=$(include pie-option 'add_link_options(-pie)')" -- -UCMAKE_PROJECT_INCLUDE
    job key-pie-policy key_case key-pie-policy "-DCMAKE_PROJECT_INCLUDE=$pie_policy" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -- -UCMAKE_POSITION_INDEPENDENT_CODE
    # CMAKE_LINKER_TYPE is CMake 3.29's.
    if printf '%s\n' 3.29 "$(cmake --version | sed -n 's/^cmake version //p')" | sort -V -C &&
        command -v ld.gold >/dev/null; then
        job key-linker-type key_case key-linker-type -DCMAKE_LINKER_TYPE=GOLD -- -UCMAKE_LINKER_TYPE
    else
        echo "== link choice, the linker type configured again: left out (CMake before 3.29, or no ld.gold)"
    fi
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
