#!/usr/bin/env bash
# cross: aarch64 cross builds, as a packager makes them, with aarch64-linux-gnu-g++
# and with Clang (CMAKE_CXX_COMPILER_TARGET), the emulator named in the toolchain
# file. Nothing is registered with the kernel's binfmt_misc, so the program must not
# run without it; through it, output, write-error and out-of-memory pass, memory-limit
# says Skipped and traced passes or skips; both stripped installs print the line, and
# cpack names aarch64.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

emulator=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
toolchain() { # FILE COMPILER-LINES...
    local file=$1
    shift
    printf '%s\n' 'set(CMAKE_SYSTEM_NAME Linux)' 'set(CMAKE_SYSTEM_PROCESSOR aarch64)' "$@" \
        "set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator[*]})" >"$file"
}
toolchain build-ci/aarch64-gcc.cmake 'set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)'
toolchain build-ci/aarch64-clang.cmake 'set(CMAKE_CXX_COMPILER clang++)' \
    'set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)'

echo "== build-ci/aarch64-gcc"
cmake -S . -B build-ci/aarch64-gcc --toolchain "$PWD/build-ci/aarch64-gcc.cmake" \
    -DCMAKE_CXX_FLAGS=-Werror | tee build-ci/aarch64-gcc.log
cmake --build build-ci/aarch64-gcc -j "$(nproc)"
expect_link build-ci/aarch64-gcc/word-chain static
if build-ci/aarch64-gcc/word-chain >/dev/null 2>&1; then
    fail "the aarch64 program ran without the emulator: something is registered with binfmt_misc"
fi
ctest --test-dir build-ci/aarch64-gcc -j "$(nproc)" --output-on-failure | tee build-ci/aarch64-gcc.test.log
for group in output write-error out-of-memory; do
    expect_test build-ci/aarch64-gcc.test.log "$group" Passed
done
expect_test build-ci/aarch64-gcc.test.log memory-limit Skipped
cmake --install build-ci/aarch64-gcc --strip --prefix "$PWD/build-ci/aarch64-gcc-install" >/dev/null
expect_tree build-ci/aarch64-gcc-install "${emulator[@]}"
(cd build-ci/aarch64-gcc && cpack >/dev/null)
[[ -f build-ci/aarch64-gcc/word-chain-$(version)-Linux-aarch64.tar.gz ]] ||
    fail "cpack made no package named for aarch64: $(ls build-ci/aarch64-gcc/*.tar.gz)"

echo "== build-ci/aarch64-clang"
cmake -S . -B build-ci/aarch64-clang --toolchain "$PWD/build-ci/aarch64-clang.cmake" \
    -DCMAKE_CXX_FLAGS=-Werror -DBUILD_TESTING=OFF | tee build-ci/aarch64-clang.log
cmake --build build-ci/aarch64-clang -j "$(nproc)"
cmake --install build-ci/aarch64-clang --strip --prefix "$PWD/build-ci/aarch64-clang-install" >/dev/null
expect_tree build-ci/aarch64-clang-install "${emulator[@]}"
