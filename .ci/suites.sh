#!/usr/bin/env bash
# suites: the table of setups below, each configured with warnings as errors, built,
# checked for the link configure says and the program has, and its suite run (setup
# in lib.sh): GCC and Clang, static and dynamic, libc++, sanitizers, distribution
# flags, link requests, the old string ABI, toolchains whose static link fails to
# link or to run; then the link choice on this toolchain (.ci/link-choice.sh); the
# default build's suite in POSIX-mode bash; that an edit of the sources rebuilds the
# programs' own objects and only that; that a folder configured again with and then
# without a sanitizer probes anew, and a change of configure's modules makes it check
# again; and the start-up benchmark on the default builds.
# The static link the default builds must take is measured here (fast_kind), never
# assumed of the release.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

debian() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# shellcheck disable=SC2034 # for the rows below
stub=$PWD/.ci/cxx-stub

# The setups, one a row: the name; the kind of link every program must have ("fast:CXX
# [FLAG...]": the static link that compiler starts fastest with); the tests that may
# only report themselves skipped ("-": none); then the compile flags and CMake's
# arguments, as the shell reads them, where arguments VAR=VALUE first are the
# environment (of .ci/cxx-stub).
trim() { # VAR...: without the blanks around it
    local var value
    for var; do
        value=${!var}
        value=${value#"${value%%[![:space:]]*}"}
        printf -v "$var" '%s' "${value%"${value##*[![:space:]]}"}"
    done
}
while IFS='|' read -r name kind skips flags args; do
    trim name kind skips flags
    if [[ $kind == fast:* ]]; then
        # shellcheck disable=SC2086 # the compiler and its flags
        read -r kind _ < <(fast_kind ${kind#fast:})
    fi
    eval "flags=$flags args=($args)"
    # A subshell for the environment; not tested with ||, so that errexit holds in it.
    (
        while [[ ${args[0]} =~ ^[A-Z_]+= ]]; do
            export "${args[0]?}"
            args=("${args[@]:1}")
        done
        setup "$name" "$kind" "$skips" "$flags" "${args[@]}"
    ) </dev/null
done <<'EOF'
gcc-static     | fast:g++                     | -            | ''                | -DCMAKE_CXX_COMPILER=g++
gcc-dynamic    | dynamic-pie                  | -            | ''                | -DCMAKE_CXX_COMPILER=g++ -DWORD_CHAIN_STATIC=OFF
clang-static   | fast:clang++                 | -            | ''                | -DCMAKE_CXX_COMPILER=clang++
clang-dynamic  | dynamic-pie                  | -            | ''                | -DCMAKE_CXX_COMPILER=clang++ -DWORD_CHAIN_STATIC=OFF
clang-libcxx   | fast:clang++ -stdlib=libc++  | -            | -stdlib=libc++    | -DCMAKE_CXX_COMPILER=clang++
sanitizers     | dynamic-pie                  | memory-limit | ''                | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
clang-sanitizers | dynamic-pie                | memory-limit | ''                | -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -fsanitize=address,undefined -fno-sanitize-recover=all"
clang-thread   | dynamic-pie                  | memory-limit | -fsanitize=thread | -DCMAKE_CXX_COMPILER=clang++
gcc-leak       | dynamic-pie                  | memory-limit | -fsanitize=leak   | -DCMAKE_CXX_COMPILER=g++
debian-flags   | dynamic-pie                  | -            | "$(debian CPPFLAGS) $(debian CXXFLAGS)" | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=None -DWORD_CHAIN_STATIC=OFF "-DCMAKE_EXE_LINKER_FLAGS=$(debian LDFLAGS)"
no-static-libs | dynamic-pie                  | -            | ''                | "WORD_CHAIN_CI_STATIC_ERROR=cannot find -lstdc++: No such file or directory" "-DCMAKE_CXX_COMPILER=$stub"
static-fails   | dynamic-pie                  | -            | ''                | "WORD_CHAIN_CI_STATIC_ERROR=undefined reference to \`main'" "-DCMAKE_CXX_COMPILER=$stub" -DBUILD_TESTING=OFF
static-crashes | dynamic-pie                  | -            | ''                | WORD_CHAIN_CI_CRASH=-static "-DCMAKE_CXX_COMPILER=$stub" -DBUILD_TESTING=OFF
pie            | dynamic-pie                  | -            | ''                | -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -pie -Wl,-z,now"
wl-pie         | dynamic-pie                  | -            | ''                | -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-pie -Wl,-z,now" -DBUILD_TESTING=OFF
wl-dash-pie    | dynamic-pie                  | -            | ''                | -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now,--pie" -DBUILD_TESTING=OFF
static-pie-g++ | static-pie                   | -            | ''                | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXE_LINKER_FLAGS=-static-pie
static-pie-clang++ | static-pie               | -            | ''                | -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXE_LINKER_FLAGS=-static-pie -DBUILD_TESTING=OFF
static-request | static                       | -            | ''                | -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXE_LINKER_FLAGS=-static -DBUILD_TESTING=OFF
old-abi        | dynamic-pie                  | -            | -D_GLIBCXX_USE_CXX11_ABI=0 | -DCMAKE_CXX_COMPILER=g++ -DWORD_CHAIN_STATIC=OFF
multi          | fast:g++                     | -            | ''                | -DCMAKE_CXX_COMPILER=g++ -G "Ninja Multi-Config"
multi-thread   | any                          | Debug/memory-limit | ''          | -DCMAKE_CXX_COMPILER=clang++ -G "Ninja Multi-Config" "-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=thread"
EOF

# What the line says beyond the kind comes from the setup: the option or request it
# names, the log of the test program that failed.
expect_line build-ci/gcc-dynamic.log "WORD_CHAIN_STATIC is OFF"
for setup in pie:-pie wl-pie:-Wl,-pie wl-dash-pie:-Wl,-z,now,--pie static-pie-g++:-static-pie \
    static-pie-clang++:-static-pie static-request:-static; do
    expect_line "build-ci/${setup%%:*}.log" "(${setup#*:})"
done
for setup in static-fails static-crashes; do
    expect_line "build-ci/$setup.log" "(its output: $PWD/build-ci/$setup/CMakeFiles/word-chain-probes/Release-static.log)"
done
grep -q '^Status: Segmentation fault' build-ci/static-crashes/CMakeFiles/word-chain-probes/Release-static.log ||
    fail "the -static test program of build-ci/static-crashes was not run"
if grep -q 'its output' build-ci/no-static-libs.log; then
    fail "a toolchain without static libraries was taken for a failed static link"
fi
# Clang's thread sanitizer defines the global allocator: the replacement is left out;
# the other sanitizers keep it.
# oom_tested DIR [CONFIG]: the build folder DIR has the out-of-memory test (in CONFIG).
oom_tested() {
    grep -q ' out-of-memory$' <<<"$(ctest --test-dir "$1" ${2:+-C "$2"} -N)"
}
if oom_tested build-ci/clang-thread || [[ -e build-ci/clang-thread/tests/word-chain-oom ]]; then
    fail "clang-thread has an out-of-memory test"
fi
# In a multi-config folder, only the configuration with the thread sanitizer.
if oom_tested build-ci/multi-thread Debug || ! oom_tested build-ci/multi-thread Release; then
    fail "build-ci/multi-thread has the out-of-memory test in the wrong configurations"
fi
for setup in clang-sanitizers gcc-leak; do
    if [[ ! -x build-ci/$setup/tests/word-chain-oom ]] || ! oom_tested "build-ci/$setup"; then
        fail "$setup has no out-of-memory test"
    fi
done

# bash in POSIX mode counts ulimit's sizes in other units.
echo "== build-ci/gcc-static with POSIXLY_CORRECT=1"
POSIXLY_CORRECT=1 ctest --test-dir build-ci/gcc-static -j "$(nproc)" --output-on-failure --no-tests=error \
    >build-ci/posix.test.log 2>&1 || { cat build-ci/posix.test.log; fail "the suite failed in POSIX mode"; }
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

# Configured again with and then without a sanitizer, the folder probes anew each time.
configure reprobe '' -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake -S . -B build-ci/reprobe -DCMAKE_CXX_FLAGS="-Werror -fsanitize=thread" >build-ci/reprobe.tsan.log
! oom_tested build-ci/reprobe || fail "build-ci/reprobe kept the operator new probe without the thread sanitizer"
cmake -S . -B build-ci/reprobe -DCMAKE_CXX_FLAGS=-Werror >build-ci/reprobe.again.log
oom_tested build-ci/reprobe || fail "build-ci/reprobe kept the thread sanitizer's operator new probe"

# A change of the modules' text, as a pull brings, makes configure check again: a
# copy of the tree whose link module no longer adds --gc-sections links without it.
edit=build-ci/module-edit
fresh "$edit/src"
tar -C . --exclude=./.git --exclude='./build*' -cf - . | tar -C "$edit/src" -xf -
cmake -S "$edit/src" -B "$edit/build" -DBUILD_TESTING=OFF >"$edit.log"
grep -q -- --gc-sections "$edit/build/CMakeFiles/word-chain.dir/link.txt" ||
    fail "$edit/build links without --gc-sections to begin with"
sed -i '/list(APPEND options -Wl,--gc-sections)/d' "$edit/src/cmake/WordChainLink.cmake"
cmake --build "$edit/build" >"$edit.build.log"
if grep -q -- --gc-sections "$edit/build/CMakeFiles/word-chain.dir/link.txt"; then
    fail "after its link module changed, $edit/build kept the old link: $(cat "$edit/build/CMakeFiles/word-chain.dir/link.txt")"
fi

bash .ci/link-choice.sh

# Start-up: the default build, with either compiler, meets every target. A folder is
# taken from where the script is run, and measured as it is built.
echo "== benchmark"
bench/startup.sh build-ci/gcc-static
bench/startup.sh build-ci/clang-static
(cd build-ci && ../bench/startup.sh gcc-dynamic) >build-ci/bench-dynamic.log 2>&1 && status=0 || status=$?
[[ $status == 1 ]] || { cat build-ci/bench-dynamic.log; fail "the benchmark of a dynamic build exited $status, not 1"; }
expect_line build-ci/bench-dynamic.log "word-chain: $PWD/build-ci/gcc-dynamic/word-chain, linked dynamic-pie"
[[ ! -e build-bench && ! -e build-ci/build-bench ]] || fail "the benchmark made a build folder of its own"
rm -rf build-ci/bench-multi
cmake -S . -B build-ci/bench-multi -G "Ninja Multi-Config" -DBUILD_TESTING=OFF >/dev/null
bench/startup.sh build-ci/bench-multi | tee build-ci/bench-multi.log
read -r gcc_kind _ < <(fast_kind g++)
expect_line build-ci/bench-multi.log "word-chain: $PWD/build-ci/bench-multi/Release/word-chain, linked $gcc_kind"
