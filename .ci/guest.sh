#!/usr/bin/env bash
# guest: word-chain built as a part of a larger project that has its own program,
# test, dist target and CPack, once by add_subdirectory and once by FetchContent,
# from a copy of this tree. Configure sets no build type (the cache's stays the
# parent's, empty, and the parent's program compiles with no -O3 or -DNDEBUG); the
# parent's dist and package stay its own (the package named for it, in its folder,
# packed with no script of word-chain's); word-chain still links with its own
# choice, the static link g++ starts fastest with, checked once linked; its tests
# join the parent's ctest; and the parent's install and package hold the parent's
# program, word-chain and its manual page. What it makes lies in build-ci/guest/.
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
source .ci/lib.sh

out=build-ci/guest
fresh "$out"
mkdir "$out/word-chain" "$out/parent"
tar -C . --exclude=./.git --exclude='./build*' -cf - . | tar -C "$out/word-chain" -xf -
cat >"$out/parent/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(parent VERSION 2.0 LANGUAGES CXX)
include(CTest)
file(WRITE ${CMAKE_BINARY_DIR}/parent.cpp "int main() { return 0; }\n")
add_executable(parent ${CMAKE_BINARY_DIR}/parent.cpp)
add_test(NAME parent COMMAND parent)
install(TARGETS parent)
add_custom_target(dist COMMAND ${CMAKE_COMMAND} -E echo "the parent's dist" VERBATIM)
if(WORD_CHAIN_BY STREQUAL "FetchContent")
  include(FetchContent)
  FetchContent_Declare(word-chain SOURCE_DIR ${WORD_CHAIN_SOURCE})
  FetchContent_MakeAvailable(word-chain)
else()
  add_subdirectory(${WORD_CHAIN_SOURCE} word-chain)
endif()
set(CPACK_GENERATOR TGZ)
include(CPack)
EOF
read -r fast _ < <(fast_kind g++)

for by in add_subdirectory:word-chain FetchContent:_deps/word-chain-build; do
    dir=$out/${by%%:*}
    part=$dir/${by#*:}
    echo "== $dir"
    logged "$dir.log" "configuring $dir" cmake -S "$out/parent" -B "$dir" --warn-uninitialized -Werror=dev \
        -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        "-DWORD_CHAIN_SOURCE=$PWD/$out/word-chain" "-DWORD_CHAIN_BY=${by%%:*}"
    grep '^-- word-chain:' "$dir.log"
    grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$dir/CMakeCache.txt" ||
        fail "$dir's build type is not the parent's: $(grep '^CMAKE_BUILD_TYPE:' "$dir/CMakeCache.txt")"
    if grep '"command".*parent\.cpp' "$dir/compile_commands.json" | grep -E -- ' -O3| -DNDEBUG'; then
        fail "$dir compiles the parent's program as a Release build"
    fi
    logged "$dir.build.log" "building $dir" cmake --build "$dir" -j "$(nproc)"
    [[ $(said_kind "$dir.log") == "$fast" ]] || fail "$dir chose $(said_kind "$dir.log") for word-chain, not $fast"
    expect_link "$part/word-chain" "$fast"
    logged "$dir.test.log" "the parent's ctest in $dir" \
        ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error
    expect_all_passed "$dir.test.log"
    for test in parent output link; do
        expect_test "$dir.test.log" "$test" Passed
    done
    logged "$dir.dist.log" "the parent's dist in $dir" cmake --build "$dir" --target dist
    expect_line "$dir.dist.log" "the parent's dist"
    logged "$dir.install.log" "the parent's install in $dir" cmake --install "$dir" --prefix "$PWD/$dir-install"
    logged "$dir.cpack.log" "the parent's cpack in $dir" cmake -E chdir "$dir" cpack
    if grep -F "$PWD/$out/word-chain" "$dir/CPackConfig.cmake"; then
        fail "$dir's CPack settings hold word-chain's (above)"
    fi
    package=$dir/parent-2.0-Linux.tar.gz
    [[ -f $package ]] || fail "the parent's cpack made no $package: $(ls "$dir")"
    for listing in "$(cd "$dir-install" && find . -type f | sort)" \
        "$(tar -tzf "$package" | sed -n 's|^parent-2.0-Linux/|./|p' | grep -v '/$' | sort)"; do
        [[ $listing == $'./bin/parent\n./bin/word-chain\n./share/man/man1/word-chain.1' ]] ||
            fail "$dir's install or package holds: $(tr '\n' ' ' <<<"$listing")"
    done
done
