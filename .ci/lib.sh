# Helpers the CI parts share; each part sources this from the checkout's top, and
# runs on its own as well as from .ci/run.
# shellcheck shell=bash
# shellcheck disable=SC2034 # the arrays below are for the parts
set -euo pipefail
mkdir -p build-ci
# shellcheck source=bench/link-kind.sh
source bench/link-kind.sh

fail() {
    echo "ci: $*" >&2
    exit 1
}

# expect_line FILE TEXT: FILE has a line holding TEXT.
expect_line() {
    grep -qF -- "$2" "$1" || fail "$1 lacks the line: $2"
}

# expect_test LOG NAME Passed|Skipped: ctest's LOG reports test NAME so.
expect_test() {
    grep -E " $2 \.+[ *]+$3 " "$1" >/dev/null || fail "$1 does not report $2 $3"
}

# expect_link PROGRAM KIND...: PROGRAM is linked as one of KIND (see link_kind).
expect_link() {
    local got want
    got=$(link_kind "$1") || fail "can't tell how $1 is linked"
    for want in "${@:2}"; do
        [[ $got == "$want" ]] && return
    done
    fail "$1 is linked $got, expected ${*:2}"
}

# chosen_kind DIR: the kind of link configure chose for the build folder DIR.
chosen_kind() {
    local kind
    kind=$(sed -n 's/^WORD_CHAIN_LINK_KIND:INTERNAL=//p' "$1/CMakeCache.txt")
    [[ $kind ]] || fail "$1 names no link kind"
    echo "$kind"
}

# expect_chosen_link NAME: build-ci/NAME's program is linked as its configure chose;
# a choice of "dynamic" leaves PIE or not to the compiler.
expect_chosen_link() {
    local kind
    kind=$(chosen_kind "build-ci/$1")
    if [[ $kind == dynamic ]]; then
        expect_link "build-ci/$1/word-chain" dynamic dynamic-pie
    else
        expect_link "build-ci/$1/word-chain" "$kind"
    fi
}

# expect_stripped PROGRAM
expect_stripped() {
    if readelf -SW "$1" | grep '\.symtab' >/dev/null; then
        fail "$1 is not stripped"
    fi
}

# The project's version, as its build file declares it.
version() {
    local v
    v=$(sed -n 's/^project(word-chain VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    [[ $v ]] || fail "CMakeLists.txt declares no version"
    echo "$v"
}

# expect_tree ROOT [EMULATOR...]: an installed layout holds the program, stripped and
# printing the exact bytes (run through EMULATOR when given), and its manual page
# naming the version, and nothing else.
expect_tree() {
    local root=$1 list
    shift
    list=$(mktemp)
    (cd "$root" && find . -type f | sort) >"$list"
    printf '%s\n' ./bin/word-chain ./share/man/man1/word-chain.1 | cmp -s - "$list" ||
        fail "$root holds: $(tr '\n' ' ' <"$list")"
    rm -f "$list"
    expect_stripped "$root/bin/word-chain"
    "$@" "$root/bin/word-chain" >"$root.out" || fail "$root/bin/word-chain failed"
    cmp -s "$root.out" tests/line.txt || fail "$root/bin/word-chain did not print the line"
    grep -q "^\.TH .* \"word-chain $(version)\" " "$root/share/man/man1/word-chain.1" ||
        fail "$root's manual page does not name word-chain $(version)"
}

# path_without TOOL DIR: fills DIR with links to everything on PATH but TOOL, to
# stand for a PATH that lacks it.
path_without() {
    local dirs dir tool base
    mkdir "$2"
    IFS=: read -ra dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
        for tool in "$dir"/*; do
            base=${tool##*/}
            if [[ $base != "$1" && -f $tool && -x $tool && ! -e $2/$base ]]; then
                ln -s "$tool" "$2/$base"
            fi
        done
    done
}

# configure NAME CXXFLAGS CMAKE-ARGS...: configure build-ci/NAME with warnings as
# errors (a flag every CMake version takes), keeping its output in build-ci/NAME.log.
configure() {
    local dir=build-ci/$1 flags=$2
    shift 2
    echo "== $dir"
    cmake -S . -B "$dir" "-DCMAKE_CXX_FLAGS=-Werror $flags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" |
        tee "$dir.log"
}

# build NAME CXXFLAGS CMAKE-ARGS...: configure and build the program alone, for a
# configuration that exists to check what configure says and how it links.
build() {
    configure "$@" -DBUILD_TESTING=OFF
    cmake --build "build-ci/$1" -j "$(nproc)"
    expect_chosen_link "$1"
}

# suite NAME CXXFLAGS CMAKE-ARGS...: configure, build, run the tests.
suite() {
    local dir=build-ci/$1
    configure "$@"
    cmake --build "$dir" -j "$(nproc)"
    expect_chosen_link "$1"
    # Portable C++17, never the GNU dialect, whatever the compiler's default.
    if grep '"command"' "$dir/compile_commands.json" | grep -v -- '-std=c++17' >/dev/null; then
        fail "$dir compiles without -std=c++17"
    fi
    ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure | tee "$dir.test.log"
}

# The default builds more than one part uses: CXXFLAGS, then CMake arguments.
gcc_static=('' -DCMAKE_CXX_COMPILER=g++)
clang_static=('' -DCMAKE_CXX_COMPILER=clang++)
clang_libcxx=(-stdlib=libc++ -DCMAKE_CXX_COMPILER=clang++)
# made NAME CXXFLAGS CMAKE-ARGS...: build-ci/NAME, configured and built with its tests,
# whichever part made it first.
made() {
    [[ -f build-ci/$1/CMakeCache.txt ]] || configure "$@" >/dev/null
    cmake --build "build-ci/$1" -j "$(nproc)" >/dev/null
}
