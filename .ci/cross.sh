#!/usr/bin/env bash
# cross: aarch64 cross builds, as a packager makes them, with aarch64-linux-gnu-g++
# and with Clang (CMAKE_CXX_COMPILER_TARGET), the emulator named in the toolchain
# file. Nothing is registered with the kernel's binfmt_misc, so the program must not
# run without it; through it, output, write-error and out-of-memory pass, memory-limit
# says Skipped and traced passes or skips; configure's test programs run through it,
# and the link is static, as configure says (its speed can't be measured here: the
# instruction counter runs only native programs); both stripped installs print the
# line, and cpack names aarch64. What it makes lies in build-ci/cross/.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

out=build-ci/cross
fresh "$out"
emulator=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
toolchain() { # FILE COMPILER-LINES...
    local file=$1
    shift
    printf '%s\n' 'set(CMAKE_SYSTEM_NAME Linux)' 'set(CMAKE_SYSTEM_PROCESSOR aarch64)' "$@" \
        "set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator[*]})" >"$file"
}
toolchain "$out/aarch64-gcc.cmake" 'set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)'
toolchain "$out/aarch64-clang.cmake" 'set(CMAKE_CXX_COMPILER clang++)' \
    'set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)'

echo "== $out/aarch64-gcc"
cmake -S . -B "$out/aarch64-gcc" --toolchain "$PWD/$out/aarch64-gcc.cmake" \
    -DCMAKE_CXX_FLAGS=-Werror | tee "$out/aarch64-gcc.log"
cmake --build "$out/aarch64-gcc" -j "$(nproc)"
expect_said_link "$out/aarch64-gcc" "$out/aarch64-gcc.log"
expect_link "$out/aarch64-gcc/word-chain" static static-pie
expect_line "$out/aarch64-gcc/CMakeFiles/word-chain-probes/static.log" "Run: ${emulator[*]} "
if "$out/aarch64-gcc/word-chain" >/dev/null 2>&1; then
    fail "the aarch64 program ran without the emulator: something is registered with binfmt_misc"
fi
ctest --test-dir "$out/aarch64-gcc" -j "$(nproc)" --output-on-failure --no-tests=error | tee "$out/aarch64-gcc.test.log"
for group in output write-error out-of-memory; do
    expect_test "$out/aarch64-gcc.test.log" "$group" Passed
done
expect_test "$out/aarch64-gcc.test.log" memory-limit Skipped
cmake --install "$out/aarch64-gcc" --strip --prefix "$PWD/$out/aarch64-gcc-install" >/dev/null
expect_tree "$out/aarch64-gcc-install" "${emulator[@]}"
(cd "$out/aarch64-gcc" && cpack >/dev/null)
[[ -f "$out/aarch64-gcc/word-chain-$(version)-Linux-aarch64.tar.gz" ]] ||
    fail "cpack made no package named for aarch64: $(ls "$out/aarch64-gcc/"*.tar.gz)"

echo "== $out/aarch64-clang"
cmake -S . -B "$out/aarch64-clang" --toolchain "$PWD/$out/aarch64-clang.cmake" \
    -DCMAKE_CXX_FLAGS=-Werror -DBUILD_TESTING=OFF | tee "$out/aarch64-clang.log"
cmake --build "$out/aarch64-clang" -j "$(nproc)"
expect_said_link "$out/aarch64-clang" "$out/aarch64-clang.log"
expect_link "$out/aarch64-clang/word-chain" static static-pie
cmake --install "$out/aarch64-clang" --strip --prefix "$PWD/$out/aarch64-clang-install" >/dev/null
expect_tree "$out/aarch64-clang-install" "${emulator[@]}"
