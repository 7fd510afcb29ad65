#!/usr/bin/env bash
# cross: aarch64 cross builds, as a packager makes them, with aarch64-linux-gnu-g++
# and with Clang (CMAKE_CXX_COMPILER_TARGET), the emulator named in the toolchain
# file, each checked as every CI build is (check_build in lib.sh), through the
# emulator. Nothing is registered with the kernel's binfmt_misc, so the program must
# not run without it; through it, the suite passes but memory-limit, which says
# Skipped; configure's test programs run through it (a -static one that crashes is
# refused, and the link is the compiler's), and the link is static, as configure
# says; both stripped installs print the line, and cpack names aarch64.
# With no emulator, configure judges its test program by its headers alone, and its
# line says so; the link is static; each test that runs the program reports itself
# skipped, saying why, and the link test passes. The headers alone still refuse a
# -static test program that comes out dynamic (made so by a user's -Wl,-Bdynamic).
# What it makes lies in build-ci/cross/.
unset CDPATH
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

out=build-ci/cross
fresh "$out"
emulator=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
toolchain() { # FILE LINE...
    local file=$1
    shift
    printf '%s\n' 'set(CMAKE_SYSTEM_NAME Linux)' 'set(CMAKE_SYSTEM_PROCESSOR aarch64)' "$@" >"$file"
}
run_with="set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator[*]})"
toolchain "$out/gcc.cmake" 'set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)' "$run_with"
toolchain "$out/clang.cmake" 'set(CMAKE_CXX_COMPILER clang++)' \
    'set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)' "$run_with"
toolchain "$out/no-emulator.cmake" 'set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)'

for compiler in gcc clang; do
    dir=$out/$compiler
    check_build "cross/$compiler" static memory-limit '' --toolchain "$PWD/$out/$compiler.cmake"
    if "$dir/word-chain" >/dev/null 2>&1; then
        fail "the aarch64 program ran without the emulator: something is registered with binfmt_misc"
    fi
    cmake --install "$dir" --strip --prefix "$PWD/$dir-install" >/dev/null
    expect_tree "$dir-install" "${emulator[@]}"
    (cd "$dir" && cpack >/dev/null)
    [[ -f "$dir/word-chain-$(version)-Linux-aarch64.tar.gz" ]] ||
        fail "cpack made no package named for aarch64: $(ls "$dir/"*.tar.gz)"
done

# Configure runs its test programs through the emulator: a -static one that crashes
# is refused.
toolchain "$out/crash.cmake" "set(CMAKE_CXX_COMPILER $PWD/.ci/cxx-stub)" "$run_with"
WORD_CHAIN_CI_CXX=aarch64-linux-gnu-g++ WORD_CHAIN_CI_CRASH=-static check_build cross/crash dynamic-pie - '' \
    --toolchain "$PWD/$out/crash.cmake" -DBUILD_TESTING=OFF

# With no emulator: every test that runs the program skips, each saying why.
dir=$out/no-emulator
runs=output,write-error,memory-limit,traced,out-of-memory
check_build cross/no-emulator static "$runs" '' --toolchain "$PWD/$out/no-emulator.cmake"
grep -E '^-- word-chain: link' "$dir.log" | grep -qF CMAKE_CROSSCOMPILING_EMULATOR ||
    fail "$dir.log's line on the link does not say its test program was not run"
logged "$dir.reasons.log" "the suite of $dir" ctest --test-dir "$dir" -V --no-tests=error
# Each test stops at its reason, so five are five tests' reasons.
[[ $(grep -c '^[0-9]*: skipped: .*CMAKE_CROSSCOMPILING_EMULATOR' "$dir.reasons.log") == 5 ]] ||
    fail "not every test of $dir that runs the program says why it skipped ($dir.reasons.log)"

# The headers alone refuse a -static test program that is not static: the link is
# then the compiler's.
check_build cross/no-emulator-bdynamic dynamic-pie - '' --toolchain "$PWD/$out/no-emulator.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS=-Wl,-Bdynamic -DBUILD_TESTING=OFF
