#!/usr/bin/env bash
# suites: the table of setups below, each configured with warnings as errors, built,
# checked for the link configure says and the program has, and its suite run
# (check_build in lib.sh), then checked for what the table's columns say: GCC and
# Clang, static and dynamic, libc++, sanitizers, a profiled (-pg) build, distribution
# flags, a -pie and a -static-pie of the user's, the old string ABI, toolchains whose
# static link fails;
# then the link choice on this toolchain (.ci/link-choice.sh); the default build's
# suite in POSIX-mode bash; that an edit of the sources rebuilds the programs' own
# objects and only that; that a folder configured again with and then without a
# sanitizer decides anew whether operator new can be replaced, and a change of
# configure's modules makes it check again; that the benchmark's instruction count
# refuses a run that fails or is killed; and the start-up benchmark on the default
# builds, single- and multi-config, and with no folder.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

debian() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# shellcheck disable=SC2034 # for the rows below
stub=$PWD/.ci/cxx-stub

# The setups, one a row: the name; the kind of link every program must have (kinds
# separated by commas, or "any"); the tests that must report themselves skipped, the
# others passing (TEST or CONFIG/TEST, comma-separated; "-": none), out-of-memory
# where the link can't replace operator new; then the compile flags and CMake's
# arguments, as the shell reads them, where arguments VAR=VALUE first are the
# environment (of .ci/cxx-stub).
while IFS='|' read -r name kind skips flags args; do
    trim name kind skips flags
    eval "flags=$flags args=($args)"
    # A subshell for the environment; not tested with ||, so that errexit holds in it.
    (
        while [[ ${args[0]} =~ ^[A-Z_]+= ]]; do
            export "${args[0]?}"
            args=("${args[@]:1}")
        done
        check_build "$name" "$kind" "$skips" "$flags" "${args[@]}"
    ) </dev/null
done <<'EOF'
gcc-static       | static      | -            | ''             | -DCMAKE_CXX_COMPILER=g++
gcc-dynamic      | dynamic-pie | -            | ''             | -DCMAKE_CXX_COMPILER=g++ -DWORD_CHAIN_STATIC=OFF
clang-static     | static      | -            | ''             | -DCMAKE_CXX_COMPILER=clang++
clang-dynamic    | dynamic-pie | -            | ''             | -DCMAKE_CXX_COMPILER=clang++ -DWORD_CHAIN_STATIC=OFF
clang-libcxx     | static      | -            | -stdlib=libc++ | -DCMAKE_CXX_COMPILER=clang++
sanitizers       | dynamic-pie | memory-limit | ''             | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
clang-sanitizers | dynamic-pie | memory-limit | ''             | -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -fsanitize=address,undefined -fno-sanitize-recover=all"
gcc-undefined    | static      | memory-limit | '-fsanitize=undefined -fno-sanitize-recover=all' | -DCMAKE_CXX_COMPILER=g++
clang-undefined-trap | static  | -            | '-fsanitize=undefined -fsanitize-trap=undefined' | -DCMAKE_CXX_COMPILER=clang++
clang-thread     | dynamic-pie | memory-limit,out-of-memory | -fsanitize=thread | -DCMAKE_CXX_COMPILER=clang++
gcc-leak         | dynamic-pie | memory-limit | -fsanitize=leak | -DCMAKE_CXX_COMPILER=g++
debian-flags     | dynamic-pie | -            | "$(debian CPPFLAGS) $(debian CXXFLAGS)" | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=None -DWORD_CHAIN_STATIC=OFF "-DCMAKE_EXE_LINKER_FLAGS=$(debian LDFLAGS)"
no-static-libs   | dynamic-pie | -            | ''             | "WORD_CHAIN_CI_STATIC_ERROR=cannot find -lstdc++: No such file or directory" "-DCMAKE_CXX_COMPILER=$stub"
static-fails     | dynamic-pie | -            | ''             | "WORD_CHAIN_CI_STATIC_ERROR=undefined reference to \`main'" "-DCMAKE_CXX_COMPILER=$stub" -DBUILD_TESTING=OFF
pie              | static      | -            | ''             | -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -pie -Wl,-z,now"
static-pie-g++   | static-pie  | -            | ''             | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXE_LINKER_FLAGS=-static-pie
profiled         | static      | -            | -pg            | -DCMAKE_CXX_COMPILER=g++
old-abi          | dynamic-pie | -            | -D_GLIBCXX_USE_CXX11_ABI=0 | -DCMAKE_CXX_COMPILER=g++ -DWORD_CHAIN_STATIC=OFF
multi            | static      | -            | ''             | -DCMAKE_CXX_COMPILER=g++ -G "Ninja Multi-Config"
multi-thread     | any         | Debug/memory-limit,Debug/out-of-memory | '' | -DCMAKE_CXX_COMPILER=clang++ -G "Ninja Multi-Config" "-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=thread"
EOF

# bash in POSIX mode counts ulimit's sizes in other units.
echo "== build-ci/gcc-static with POSIXLY_CORRECT=1"
POSIXLY_CORRECT=1 logged build-ci/posix.test.log "the suite in POSIX mode" \
    ctest --test-dir build-ci/gcc-static -j "$(nproc)" --output-on-failure --no-tests=error
expect_all_passed build-ci/posix.test.log

# An edit of a source compiles the programs' own objects again, and links them; it
# does not configure again (which Make and Ninja show only as CMake's own lines).
touch build-ci/rebuild.marker
touch main.cpp tests/fail_alloc.cpp
cmake --build build-ci/gcc-static >build-ci/rebuild.log
for file in CMakeFiles/word-chain.dir/main.cpp.o word-chain tests/word-chain-oom \
    tests/CMakeFiles/word-chain-oom.dir/__/main.cpp.o tests/CMakeFiles/word-chain-oom.dir/fail_alloc.cpp.o; do
    [[ build-ci/gcc-static/$file -nt build-ci/rebuild.marker ]] ||
        fail "editing the sources did not make build-ci/gcc-static/$file again: $(cat build-ci/rebuild.log)"
done
if grep -E -e '-- (Configuring|Generating) done|Re-running CMake' build-ci/rebuild.log >/dev/null; then
    fail "editing the sources made the build configure again: $(cat build-ci/rebuild.log)"
fi

# Configured again with and then without a sanitizer whose runtime defines operator
# new, the folder decides anew whether the out-of-memory test can run.
configure reprobe '' -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake -S . -B build-ci/reprobe -DCMAKE_CXX_FLAGS="-Werror -fsanitize=thread" >build-ci/reprobe.tsan.log
got=$(oom_result build-ci/reprobe Release)
[[ $got == skipped ]] || fail "build-ci/reprobe with the thread sanitizer: out-of-memory $got, not skipped"
cmake -S . -B build-ci/reprobe -DCMAKE_CXX_FLAGS=-Werror >build-ci/reprobe.again.log
got=$(oom_result build-ci/reprobe Release)
[[ $got == passes ]] || fail "build-ci/reprobe without the thread sanitizer: out-of-memory $got, not passes"

# A change of the modules' text, as a pull brings, makes configure check again: a
# copy of the tree whose link module gains a line runs the compiler again.
edit="build-ci/module-edit"
fresh "$edit/src"
tar -C . --exclude=./.git --exclude='./build*' -cf - . | tar -C "$edit/src" -xf -
cmake -S "$edit/src" -B "$edit/build" -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$stub" >"$edit.log"
echo '# edited' >>"$edit/src/cmake/WordChainLink.cmake"
: >"$edit.compiler.log"
WORD_CHAIN_CI_LOG=$PWD/$edit.compiler.log cmake "$edit/build" >"$edit.again.log"
[[ -s $edit.compiler.log ]] || fail "after its link module changed, $edit/build checked nothing again"

bash .ci/link-choice.sh

# The benchmark's counts are only of runs that ended well: one that fails or is killed
# counts nothing.
echo "== instruction counts"
instructions '' /bin/true >/dev/null || fail "instructions can't count /bin/true"
# shellcheck disable=SC2016 # the client's own $$
for client in 'exit 3' 'kill -ILL $$'; do
    if instructions '' /bin/sh -c "$client" >/dev/null 2>&1; then
        fail "instructions counted a run of sh -c '$client'"
    fi
done

# Start-up: the default build, with either compiler, is measured (its targets are
# the benchmark's findings, for people: see measured in lib.sh). A folder is taken from where the script is run, and measured as it is
# built; a multi-config folder's Release, and a Makefiles folder given configuration
# types, its own; it makes no build folder of its own. (A dynamic build's floor is
# dynamic too: its status is the benchmark's affair, but it must measure.) Without a
# folder it builds elsewhere, and writes nothing in the checkout.
echo "== benchmark"
for build in gcc-static clang-static; do
    measured "build-ci/bench-$build.log" "build-ci/$build"
    cat "build-ci/bench-$build.log"
done
(cd build-ci && ../bench/startup.sh gcc-dynamic) >build-ci/bench-dynamic.log 2>&1 && status=0 || status=$?
((status < 2)) || { cat build-ci/bench-dynamic.log; fail "the benchmark could not measure a dynamic build (status $status)"; }
expect_whole_line build-ci/bench-dynamic.log "word-chain: $PWD/build-ci/gcc-dynamic/word-chain, linked dynamic-pie"
[[ ! -e build-bench && ! -e build-ci/build-bench ]] || fail "the benchmark made a build folder of its own"
for generator in "Ninja Multi-Config:Release/" "Unix Makefiles:"; do
    dir=build-ci/bench-${generator%%:*}
    dir=${dir// /-}
    rm -rf "$dir"
    cmake -S . -B "$dir" -G "${generator%%:*}" "-DCMAKE_CONFIGURATION_TYPES=Debug;Release" \
        -DBUILD_TESTING=OFF >/dev/null
    measured "$dir.log" "$dir"
    expect_whole_line "$dir.log" "word-chain: $PWD/$dir/${generator#*:}word-chain, linked $(chosen_kind "$dir" Release)"
done
# In the copy of the tree made above, whose every file is known.
files() { (cd "$edit/src" && find . -print | sort); }
files >"$edit.files"
(cd "$edit/src" && bench/startup.sh) >"$edit.bench.log" 2>&1 && status=0 || status=$?
((status < 2)) || { cat "$edit.bench.log"; fail "the benchmark without a folder could not measure"; }
files | diff "$edit.files" - || fail "the benchmark without a folder wrote in the checkout (above)"
