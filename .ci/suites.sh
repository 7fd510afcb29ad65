#!/usr/bin/env bash
# suites: the suite with warnings as errors in every configuration the build supports
# (GCC and Clang, static and dynamic, libc++, sanitizers, distribution flags, PIE
# requests, the old string ABI, a toolchain that can't link statically, POSIX-mode
# bash); for each configuration, that configure says how it links and why, and links
# so; that every group of the default builds' suites judges here; the link choice
# on this toolchain (.ci/link-choice.sh); that an edit of the sources rebuilds the
# programs' own objects and only that; and the start-up benchmark on the default
# builds. The static link the default builds must take is measured here
# (fast_kind), never assumed of the release.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

# Start-up cost rests on the default build being static, of the kind this toolchain
# starts fastest with.
read -r gcc_kind _ < <(fast_kind g++)
read -r clang_kind _ < <(fast_kind clang++)
read -r libcxx_kind _ < <(fast_kind clang++ -stdlib=libc++)
echo "== static links that start fastest: g++ $gcc_kind, clang++ $clang_kind, libc++ $libcxx_kind"

suite gcc-static "${gcc_static[@]}"
expect_link build-ci/gcc-static/word-chain "$gcc_kind"
# On CI's machine every tool a group needs is here: each must judge, none skip (the
# memory-limit sweep reaches the program natively).
expect_all_passed build-ci/gcc-static.test.log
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

bash .ci/link-choice.sh

suite gcc-dynamic '' -DCMAKE_CXX_COMPILER=g++ -DWORD_CHAIN_STATIC=OFF
suite clang-static "${clang_static[@]}"
suite clang-dynamic '' -DCMAKE_CXX_COMPILER=clang++ -DWORD_CHAIN_STATIC=OFF
suite clang-libcxx "${clang_libcxx[@]}"
expect_link build-ci/clang-static/word-chain "$clang_kind"
expect_link build-ci/clang-libcxx/word-chain "$libcxx_kind"
for build in clang-static clang-libcxx gcc-dynamic clang-dynamic; do
    expect_all_passed "build-ci/$build.test.log"
done
expect_link build-ci/gcc-dynamic/word-chain dynamic-pie
expect_line build-ci/gcc-dynamic.log "word-chain: linking dynamically: WORD_CHAIN_STATIC is OFF"
# Every default build says how it links, and why.
for build in gcc-static clang-static clang-libcxx; do
    grep -E '^-- word-chain: (linking with -static|.*linking a static PIE)' "build-ci/$build.log" >/dev/null ||
        fail "build-ci/$build did not say how it links"
done

# Sanitizers given through a configuration's own flags must still be noticed.
suite sanitizers '' -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
expect_line build-ci/sanitizers.log "sanitizers don't support -static; linking dynamically"
expect_link build-ci/sanitizers/word-chain dynamic-pie
# Its start-up needs more memory than any limit of the sweep: nothing to judge.
expect_all_passed build-ci/sanitizers.test.log memory-limit

suite clang-sanitizers '' -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -fsanitize=address,undefined -fno-sanitize-recover=all"
expect_link build-ci/clang-sanitizers/word-chain dynamic-pie
[[ -x build-ci/clang-sanitizers/tests/word-chain-oom ]] || fail "clang-sanitizers built no word-chain-oom"
# Clang's thread sanitizer defines the global allocator: the replacement is left out.
suite clang-thread '' -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-fsanitize=thread
expect_line build-ci/clang-thread.log "operator new can't be replaced in this build; leaving out"
# Configured again with and then without it, the folder probes anew each time.
configure reprobe '' -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake -S . -B build-ci/reprobe -DCMAKE_CXX_FLAGS="-Werror -fsanitize=thread" >build-ci/reprobe.tsan.log
expect_line build-ci/reprobe.tsan.log "operator new can't be replaced in this build; leaving out"
cmake -S . -B build-ci/reprobe -DCMAKE_CXX_FLAGS=-Werror >build-ci/reprobe.again.log
if grep "operator new can't be replaced" build-ci/reprobe.again.log >/dev/null; then
    fail "build-ci/reprobe kept the thread sanitizer's operator new probe"
fi
# GCC's standalone leak checker reads its own options.
suite gcc-leak -fsanitize=leak -DCMAKE_CXX_COMPILER=g++
[[ -x build-ci/gcc-leak/tests/word-chain-oom ]] || fail "gcc-leak built no word-chain-oom"

# A distribution's build: its hardening flags, no build type, a dynamic link.
debian() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
suite debian-flags "$(debian CPPFLAGS) $(debian CXXFLAGS)" -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_BUILD_TYPE=None -DWORD_CHAIN_STATIC=OFF "-DCMAKE_EXE_LINKER_FLAGS=$(debian LDFLAGS)"

# Without static libraries the build must still work, dynamically, and say so; a
# static link failing for another reason is not called that.
WORD_CHAIN_CI_STATIC_ERROR='cannot find -lstdc++: No such file or directory' \
    suite no-static-libs '' "-DCMAKE_CXX_COMPILER=$PWD/.ci/cxx-stub"
expect_line build-ci/no-static-libs.log "no static C/C++ libraries found; linking dynamically"
expect_link build-ci/no-static-libs/word-chain dynamic-pie
WORD_CHAIN_CI_STATIC_ERROR="undefined reference to \`main'" \
    configure static-fails '' "-DCMAKE_CXX_COMPILER=$PWD/.ci/cxx-stub" >/dev/null
expect_line build-ci/static-fails.log "the static test program failed to link (its output: $PWD/build-ci/static-fails/CMakeFiles/word-chain-probes/static.log); linking dynamically"
if grep 'no static C/C++ libraries' build-ci/static-fails.log >/dev/null; then
    fail "a static link that failed for another reason was reported as missing libraries"
fi

# Requests for a position-independent executable are honoured, and named. The suite
# runs on one of each; the others need only configure's line and the kind of link.
for request in suite:pie:-pie build_program:wl-pie:-Wl,-pie build_program:wl-dash-pie:-Wl,-z,now,--pie; do
    IFS=: read -r how name flag <<<"$request"
    "$how" "$name" '' -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro $flag -Wl,-z,now"
    expect_line "build-ci/$name.log" \
        "-pie in the linker flags asks for a position-independent executable; linking dynamically"
    expect_link "build-ci/$name/word-chain" dynamic-pie
done
for request in suite:g++ build_program:clang++; do
    IFS=: read -r how compiler <<<"$request"
    "$how" "static-pie-$compiler" '' "-DCMAKE_CXX_COMPILER=$compiler" -DCMAKE_EXE_LINKER_FLAGS=-static-pie
    expect_line "build-ci/static-pie-$compiler.log" \
        "-static-pie in the linker flags asks for a static position-independent executable; linking so"
    expect_link "build-ci/static-pie-$compiler/word-chain" static-pie
done

# A -static request is honoured as it stands, and named.
build_program static-request '' -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXE_LINKER_FLAGS=-static
expect_line build-ci/static-request.log "-static in the linker flags asks for a static executable; linking so"
expect_link build-ci/static-request/word-chain static

# The old string ABI: every non-empty string allocates, so the count differs.
suite old-abi -D_GLIBCXX_USE_CXX11_ABI=0 -DCMAKE_CXX_COMPILER=g++ -DWORD_CHAIN_STATIC=OFF
for build in debian-flags no-static-libs pie static-pie-g++ old-abi; do
    expect_all_passed "build-ci/$build.test.log"
done

# bash in POSIX mode counts ulimit's sizes in other units.
echo "== build-ci/gcc-static with POSIXLY_CORRECT=1"
POSIXLY_CORRECT=1 ctest --test-dir build-ci/gcc-static -j "$(nproc)" --output-on-failure --no-tests=error \
    | tee build-ci/posix.test.log
expect_all_passed build-ci/posix.test.log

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
expect_line build-ci/bench-multi.log "word-chain: $PWD/build-ci/bench-multi/Release/word-chain, linked $gcc_kind"
