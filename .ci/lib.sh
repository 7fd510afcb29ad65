# Helpers the CI parts share; each part sources this from the checkout's top.
# shellcheck shell=bash
set -euo pipefail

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

# expect_link PROGRAM static|dynamic
expect_link() {
    local got=static
    # grep reads all of it: an early exit could fail readelf under pipefail.
    if readelf -lW "$1" | grep INTERP >/dev/null; then got=dynamic; fi
    [[ $got == "$2" ]] || fail "$1 is linked $got, expected $2"
}

# expect_stripped PROGRAM
expect_stripped() {
    if readelf -SW "$1" | grep '\.symtab' >/dev/null; then
        fail "$1 is not stripped"
    fi
}

# The version of the default build, once the suites have made it.
version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-ci/gcc-static/CMakeCache.txt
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
    [[ $("$@" "$root/bin/word-chain"; echo .) == $'one, two, three, four\n.' ]] ||
        fail "$root/bin/word-chain did not print the line"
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

# suite NAME CXXFLAGS CMAKE-ARGS...: configure, build, run the tests.
suite() {
    local dir=build-ci/$1
    configure "$@"
    cmake --build "$dir" -j "$(nproc)"
    # Portable C++17, never the GNU dialect, whatever the compiler's default.
    if grep '"command"' "$dir/compile_commands.json" | grep -v -- '-std=c++17' >/dev/null; then
        fail "$dir compiles without -std=c++17"
    fi
    ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure | tee "$dir.test.log"
}
