#!/usr/bin/env bash
# cross: aarch64 cross builds, as a packager makes them, with aarch64-linux-gnu-g++
# and with Clang (CMAKE_CXX_COMPILER_TARGET), the emulator named in the toolchain
# file, each checked as every CI build is (check_build in lib.sh), through the
# emulator. Nothing is registered with the kernel's binfmt_misc, so the program must
# not run without it; through it, the suite passes but memory-limit, which says
# Skipped; configure's test programs run through it (a -static one that crashes is
# refused), and the link is static, as configure says (its speed can't be measured
# here: the instruction counter runs only native programs); both stripped installs
# print the line, and cpack names aarch64.
# With no emulator, configure judges its test programs by their headers alone,
# refusing a static PIE that can't start (made so by -static-libstdc++, on a
# toolchain made to look like one that would take a static PIE), and says that the
# tests need an emulator; each test that runs the program then reports itself
# skipped, saying why, and the link test passes. What it makes lies in
# build-ci/cross/.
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
toolchain "$out/no-emulator.cmake" "set(CMAKE_CXX_COMPILER $PWD/.ci/cxx-stub)"

for compiler in gcc clang; do
    dir=$out/$compiler
    check_build "cross/$compiler" static,static-pie memory-limit '' --toolchain "$PWD/$out/$compiler.cmake"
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

dir=$out/no-emulator
echo registered_frames >"$out/eager.a"
export WORD_CHAIN_CI_CXX=aarch64-linux-gnu-g++ WORD_CHAIN_CI_UNWINDER=$PWD/$out/eager.a
configure cross/no-emulator '' --toolchain "$PWD/$out/no-emulator.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++
logged "$dir.build.log" "building $dir" cmake --build "$dir" -j "$(nproc)"
expect_said_link "$dir" "$dir.log"
expect_link "$dir/word-chain" static
"${emulator[@]}" "$dir/word-chain" >"$dir.out" || fail "$dir/word-chain failed through the emulator"
cmp -s "$dir.out" tests/line.txt || fail "$dir/word-chain did not print the line"
expect_line "$dir.log" "CMAKE_CROSSCOMPILING_EMULATOR"
logged "$dir.test.log" "the suite of $dir" ctest --test-dir "$dir" -V --no-tests=error
expect_all_passed "$dir.test.log" output write-error memory-limit traced out-of-memory
[[ $(grep -c '^[0-9]*: skipped: .*CMAKE_CROSSCOMPILING_EMULATOR' "$dir.test.log") == 5 ]] ||
    fail "not every test of $dir that runs the program says why it skipped"
