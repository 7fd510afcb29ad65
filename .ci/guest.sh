#!/usr/bin/env bash
# guest: word-chain built as a part of a larger project that has its own program,
# tests, licence, dist target and CPack, by add_subdirectory and by FetchContent,
# from a copy of this tree. By default word-chain links as the parent's program
# does (WORD_CHAIN_STATIC is OFF there), as configure's line and the cache say;
# a parent that sets WORD_CHAIN_STATIC ON gets a static word-chain. Configure sets
# no build type (the cache's stays the parent's, empty, and the parent's program
# compiles with no -O3 or -DNDEBUG); the parent's dist and package stay its own
# (named for it, in its folder, packed with no script of word-chain's). A parent
# that includes CTest before adding word-chain gets word-chain's tests in its ctest,
# labelled word-chain, passing, found by the README's -R form, while its own tests
# of the same names keep their properties; one that includes CTest after gets none
# of them and no word-chain-oom, the same targets and tests on its first configure
# and its second. The parent's install and package hold its program and licence,
# word-chain, its page and its licence, each licence with its own bytes. What it
# makes lies in build-ci/guest/.
unset CDPATH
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
# Its CMAKE_INSTALL_DOCDIR is share/doc/parent, word-chain's included after it.
include(GNUInstallDirs)
if(CTEST_AT STREQUAL "before")
  include(CTest)
endif()
if(PARENT_STATIC)
  set(WORD_CHAIN_STATIC ON)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/parent.cpp "int main() { return 0; }\n")
add_executable(parent ${CMAKE_BINARY_DIR}/parent.cpp)
add_test(NAME parent COMMAND parent)
# Named as word-chain's tests are at its top level, each doing what a property of
# theirs would change: a link that prints, a manual whose exit 77 is a failure, an
# output with a timeout of its own.
add_test(NAME link COMMAND ${CMAKE_COMMAND} -E echo "the parent's link")
add_test(NAME manual COMMAND sh -c "exit 77")
set_tests_properties(manual PROPERTIES WILL_FAIL ON)
add_test(NAME output COMMAND ${CMAKE_COMMAND} -E true)
set_tests_properties(output PROPERTIES TIMEOUT 600)
set_tests_properties(parent link manual output PROPERTIES LABELS parent)
install(TARGETS parent)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(dist COMMAND ${CMAKE_COMMAND} -E echo "the parent's dist" VERBATIM)
if(WORD_CHAIN_BY STREQUAL "FetchContent")
  include(FetchContent)
  FetchContent_Declare(word-chain SOURCE_DIR ${WORD_CHAIN_SOURCE})
  FetchContent_MakeAvailable(word-chain)
else()
  add_subdirectory(${WORD_CHAIN_SOURCE} word-chain)
endif()
if(CTEST_AT STREQUAL "after")
  include(CTest)
endif()
# ctest reads this folder's tests after word-chain's.
add_subdirectory(late)
set(CPACK_GENERATOR TGZ)
include(CPack)
EOF
echo "the parent's licence" >"$out/parent/LICENSE"
mkdir "$out/parent/late"
cat >"$out/parent/late/CMakeLists.txt" <<'EOF'
# Its property would fail word-chain's traced, were that of this name.
add_test(NAME traced COMMAND ${CMAKE_COMMAND} -E false)
set_tests_properties(traced PROPERTIES WILL_FAIL ON LABELS parent)
EOF
# The parent's tests and the properties it gave them, as tests_of lists them.
parent_tests=$(printf '%s\t%s\n' parent LABELS=parent link LABELS=parent \
    manual 'LABELS=parent WILL_FAIL=ON' output 'LABELS=parent TIMEOUT=600' \
    traced 'LABELS=parent WILL_FAIL=ON' | sort)
cat >"$out/tests.cmake" <<'EOF'
# cmake -D JSON=FILE -P tests.cmake: for each test in FILE, a list of ctest's
# --show-only=json-v1, a line: its name, its folder (that of the tests file that
# adds it, which, unlike its backtrace, no properties set for its name change), and
# its other properties, NAME=VALUE (a list's items joined by commas) sorted,
# tab-separated.
file(READ ${JSON} json)
string(JSON tests LENGTH "${json}" tests)
foreach(i RANGE 1 ${tests})
  math(EXPR i "${i} - 1")
  string(JSON name GET "${json}" tests ${i} name)
  set(folder "")
  string(JSON count ERROR_VARIABLE none LENGTH "${json}" tests ${i} properties)
  set(props "")
  foreach(j RANGE 1 ${count})
    math(EXPR j "${j} - 1")
    string(JSON prop GET "${json}" tests ${i} properties ${j} name)
    string(JSON type TYPE "${json}" tests ${i} properties ${j} value)
    string(JSON value GET "${json}" tests ${i} properties ${j} value)
    if(type STREQUAL ARRAY)
      string(JSON items LENGTH "${value}")
      set(list "")
      foreach(k RANGE 1 ${items})
        math(EXPR k "${k} - 1")
        string(JSON item GET "${value}" ${k})
        list(APPEND list "${item}")
      endforeach()
      string(REPLACE ";" "," value "${list}")
    elseif(type STREQUAL NUMBER)
      # 600 is 600.0 in the list.
      string(REGEX REPLACE "\\.0*$" "" value "${value}")
    endif()
    if(prop STREQUAL WORKING_DIRECTORY)
      set(folder "${value}")
    else()
      list(APPEND props "${prop}=${value}")
    endif()
  endforeach()
  list(SORT props)
  list(JOIN props " " props)
  message("${name}\t${folder}\t${props}")
endforeach()
EOF
# tests_of DIR: the tests ctest lists in the build folder DIR, as tests.cmake prints them.
tests_of() {
    local lines
    ctest --test-dir "$1" --show-only=json-v1 >"$1.tests.json" || fail "ctest can't list $1's tests"
    lines=$(cmake -D "JSON=$1.tests.json" -P "$out/tests.cmake" 2>&1) ||
        { echo "$lines"; fail "can't read $1.tests.json"; }
    echo "$lines"
}
# ran LOG: the names of the tests ctest's LOG reports run, sorted.
ran() {
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/p' "$1" | sort
}
# targets DIR: every target the build folder DIR can build, one a line, sorted.
targets() {
    cmake --build "$1" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' | sort
}
# The README's command that shows one test's output.
# shellcheck disable=SC2016 # the README's backquotes
readme_one=$(grep -o 'ctest --test-dir build [^`]*-R [^`]*' README.md | head -n 1)
[[ $readme_one ]] || fail "README has no ctest -R command"

# guest NAME BY CTEST-AT PARENT-STATIC: configures build-ci/guest/NAME, the parent
# adding word-chain by BY (add_subdirectory or FetchContent), including CTest
# CTEST-AT (before or after adding it), setting WORD_CHAIN_STATIC ON where
# PARENT-STATIC is ON, and builds it; sets dir and part (word-chain's binary folder).
guest() {
    dir=$out/$1 part=$out/$1/word-chain
    [[ $2 == add_subdirectory ]] || part=$out/$1/_deps/word-chain-build
    echo "== $dir"
    logged "$dir.log" "configuring $dir" cmake -S "$out/parent" -B "$dir" --warn-uninitialized -Werror=dev \
        -DCMAKE_CXX_COMPILER=g++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        "-DWORD_CHAIN_SOURCE=$PWD/$out/word-chain" "-DWORD_CHAIN_BY=$2" "-DCTEST_AT=$3" "-DPARENT_STATIC=$4"
    grep '^-- word-chain:' "$dir.log" || true
    logged "$dir.build.log" "building $dir" cmake --build "$dir" -j "$(nproc)"
}

# guest_link KIND...: in the guest folder dir, configure's line and the cache
# name one kind, word-chain is linked so, and that is one of KIND.
guest_link() {
    local said
    said=$(said_kind "$dir.log")
    [[ $(chosen_kind "$dir" '') == "$said" ]] ||
        fail "$dir chose $(chosen_kind "$dir" '') for word-chain, but $dir.log says $said"
    expect_link "$part/word-chain" "$said"
    expect_link "$part/word-chain" "$@"
}

for by in add_subdirectory FetchContent; do
    guest "$by" "$by" before OFF
    grep -qx 'CMAKE_BUILD_TYPE:STRING=' "$dir/CMakeCache.txt" ||
        fail "$dir's build type is not the parent's: $(grep '^CMAKE_BUILD_TYPE:' "$dir/CMakeCache.txt")"
    if grep '"command".*parent\.cpp' "$dir/compile_commands.json" | grep -E -- ' -O3| -DNDEBUG'; then
        fail "$dir compiles the parent's program as a Release build"
    fi
    kind=$(link_kind "$dir/parent") || fail "can't tell how $dir/parent is linked"
    guest_link "$kind"
    tests=$(tests_of "$dir")
    # ctest names folders as the system does, links resolved.
    at=$(cd "$part" && pwd -P)/
    theirs=$(awk -F '\t' -v wc="$at" 'index($2 "/", wc) != 1 { print $1 "\t" $3 }' <<<"$tests" | sort)
    [[ $theirs == "$parent_tests" ]] ||
        fail "$dir's own tests have, in ctest --show-only=json-v1:"$'\n'"$theirs"$'\n'"not:"$'\n'"$parent_tests"
    mine=$(awk -F '\t' -v wc="$at" 'index($2 "/", wc) == 1 { print $1 }' <<<"$tests" | sort)
    [[ $mine ]] || fail "$dir has none of word-chain's tests"
    logged "$dir.test.log" "the parent's ctest in $dir" \
        ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error
    expect_all_passed "$dir.test.log"
    for test in parent link manual output traced word-chain-output word-chain-link word-chain-out-of-memory; do
        expect_test "$dir.test.log" "$test" Passed
    done
    logged "$dir.label.log" "ctest -L word-chain in $dir" \
        ctest --test-dir "$dir" -j "$(nproc)" -L word-chain --output-on-failure --no-tests=error
    [[ $(ran "$dir.label.log") == "$mine" ]] || fail "ctest -L word-chain in $dir ran:" \
        "$(ran "$dir.label.log" | tr '\n' ' ')instead of word-chain's: $(tr '\n' ' ' <<<"$mine")"
    read -ra command <<<"${readme_one/--test-dir build /--test-dir $dir }"
    logged "$dir.one.log" "$readme_one in $dir" "${command[@]}" --no-tests=error
    [[ $(comm -12 <(ran "$dir.one.log") - <<<"$mine") ]] ||
        fail "$readme_one in $dir ran none of word-chain's tests: $(ran "$dir.one.log" | tr '\n' ' ')"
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
        [[ $listing == $'./bin/parent\n./bin/word-chain\n./share/doc/parent/LICENSE\n./share/doc/word-chain/LICENSE\n./share/man/man1/word-chain.1' ]] ||
            fail "$dir's install or package holds: $(tr '\n' ' ' <<<"$listing")"
    done
    for licence in parent/LICENSE:parent word-chain/LICENSE:word-chain; do
        cmp -s "$out/${licence%%:*}" "$dir-install/share/doc/${licence#*:}/LICENSE" ||
            fail "$dir-install/share/doc/${licence#*:}/LICENSE is not $out/${licence%%:*}"
    done
done

# A parent's WORD_CHAIN_STATIC ON, a normal variable, is word-chain's.
guest parent-static add_subdirectory before ON
guest_link static static-pie

# A parent that turns testing on only after adding word-chain, configured twice as
# it is: the same targets and tests each time, none of them word-chain's.
guest ctest-after add_subdirectory after OFF
for step in once again; do
    [[ $step == once ]] || logged "$dir.again.log" "configuring $dir again" cmake "$dir"
    targets "$dir" >"$dir.$step.targets" || fail "can't list $dir's targets"
    ctest --test-dir "$dir" --show-only=json-v1 >"$dir.$step.json" || fail "ctest can't list $dir's tests"
done
cmp -s "$dir.once.targets" "$dir.again.targets" ||
    fail "$dir's targets differ between its first configure and its second:" \
        "$(diff "$dir.once.targets" "$dir.again.targets")"
cmp -s "$dir.once.json" "$dir.again.json" ||
    fail "$dir's tests differ between its first configure and its second: $dir.once.json, $dir.again.json"
grep -qx parent "$dir.again.targets" || fail "$dir lists no targets: $(cat "$dir.again.targets")"
if grep -x word-chain-oom "$dir.again.targets"; then
    fail "$dir, whose testing is turned on after word-chain, builds word-chain-oom"
fi
tests=$(tests_of "$dir")
[[ $(cut -f 1 <<<"$tests" | sort) == "$(cut -f 1 <<<"$parent_tests")" ]] ||
    fail "$dir, whose testing is turned on after word-chain, has the tests: $(cut -f 1 <<<"$tests" | tr '\n' ' ')"
kind=$(link_kind "$dir/parent") || fail "can't tell how $dir/parent is linked"
guest_link "$kind"
