# Helpers the CI parts share; each part sources this from the checkout's top, and
# runs on its own as well as from .ci/run, again and again: each clears what it makes
# before it makes it.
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

# fresh DIR: an empty folder DIR, whatever an earlier run left there.
fresh() {
    rm -rf "$1"
    mkdir -p "$1"
}

# expect_line FILE TEXT: FILE has a line holding TEXT.
expect_line() {
    grep -qF -- "$2" "$1" || fail "$1 lacks the line: $2"
}

# expect_message LOG TEXT: LOG holds TEXT, in a message CMake may have wrapped.
expect_message() {
    tr -s ' \n' '  ' <"$1" >"$1.line"
    expect_line "$1.line" "$2"
}

# expect_test LOG NAME Passed|Skipped: ctest's LOG reports test NAME so.
expect_test() {
    grep -E " $2 \.+[ *]+$3 " "$1" >/dev/null || fail "$1 does not report $2 $3"
}

# expect_all_passed LOG [NAME...]: ctest's LOG reports every test passed but the tests
# NAME..., which it reports skipped.
expect_all_passed() {
    local log=$1 line name
    shift
    grep -E '^ *[0-9]+/[0-9]+ Test +#' "$log" >/dev/null || fail "$log reports no tests"
    while IFS= read -r line; do
        [[ $line =~ Test\ +#[0-9]+:\ ([^ ]+)\ \.+[\ *]+([A-Za-z]+) ]] || continue
        name=${BASH_REMATCH[1]}
        if [[ " $* " == *" $name "* ]]; then
            [[ ${BASH_REMATCH[2]} == Skipped ]] || fail "$log reports $name ${BASH_REMATCH[2]}, not Skipped"
        else
            [[ ${BASH_REMATCH[2]} == Passed ]] || fail "$log reports $name ${BASH_REMATCH[2]}, not Passed"
        fi
    done <"$log"
    for name; do
        expect_test "$log" "$name" Skipped
    done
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

# said_kind LOG: the kind of link configure's one line about the link in LOG names;
# "dynamic" leaves PIE or not to the compiler.
said_kind() {
    local lines
    lines=$(grep -E '^-- word-chain: .*linking' "$1") || fail "$1 says nothing of the link"
    [[ $lines != *$'\n'* ]] || fail "$1 says more than one thing of the link: $lines"
    case $lines in
    *'linking a static PIE'* | *'static position-independent executable; linking so') echo static-pie ;;
    *'linking with -static'* | *'static executable; linking so') echo static ;;
    *'position-independent executable; linking dynamically') echo dynamic-pie ;;
    *'linking dynamically'*) echo dynamic ;;
    *) fail "$1 names no kind of link: $lines" ;;
    esac
}

# expect_said_link DIR LOG: the program in the build folder DIR is linked as the
# line about the link in its configure's LOG, and the cache, say.
expect_said_link() {
    local kind
    kind=$(said_kind "$2")
    [[ $(chosen_kind "$1") == "$kind" ]] || fail "$1 chose $(chosen_kind "$1"), but $2 says $kind"
    if [[ $kind == dynamic ]]; then
        expect_link "$1/word-chain" dynamic dynamic-pie
    else
        expect_link "$1/word-chain" "$kind"
    fi
}

# fast_kind CXX [FLAG...]: the static link a C++ program that prints with the streams
# starts fastest with, built by CXX with FLAG...: static or static-pie, by the
# instructions each makes under callgrind, not by what configure looks at. Prints
# the kind, then the two counts.
fast_kind() {
    local fast_cxx=("$@") dir static pie
    dir=$(mktemp -d)
    printf '#include <iostream>\nint main() { std::cout << "x" << std::endl; }\n' >"$dir/p.cpp"
    static=$(fast_kind_count -static)
    [[ $static != none ]] || fail "$* can't link a -static program that runs"
    pie=$(fast_kind_count -fPIE -static-pie -Wl,-z,pack-relative-relocs)
    [[ $pie != none ]] || pie=$(fast_kind_count -fPIE -static-pie)
    if [[ $pie != none ]] && ((pie < static)); then
        echo "static-pie $static $pie"
    else
        echo "static $static $pie"
    fi
    rm -rf "$dir"
}

# fast_kind_count LINK...: within fast_kind, the instructions of its program linked
# with LINK..., or "none" where it does not link or run.
fast_kind_count() {
    local n
    if "${fast_cxx[@]}" -O2 "$@" -Wl,--gc-sections "$dir/p.cpp" -o "$dir/p" 2>/dev/null &&
        [[ $("$dir/p") == x ]]; then
        n=$(env -i "$(type -P valgrind)" --tool=callgrind --callgrind-out-file=/dev/null "$dir/p" 2>&1 >/dev/null |
            awk '/Collected :/ { print $NF }')
        [[ $n =~ ^[0-9]+$ ]] || fail "callgrind could not count the instructions of ${fast_cxx[*]} $*"
        echo "$n"
    else
        echo none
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

# readme_commands: every command of the README's ```sh blocks, in order, one a line
# (a line ended by \ goes on), after the number of its block and a tab.
readme_commands() {
    awk '/^```sh$/ { block++; inside = 1; next }
        /^```$/ { inside = 0; next }
        inside { line = line $0; if (line ~ /\\$/) { sub(/\\$/, "", line); next }; print block "\t" line; line = "" }' \
        README.md
}

# readme_command PATTERN: the README's first command matching the extended regular
# expression PATTERN, as CI knows the README by.
readme_command() {
    local command
    command=$(readme_commands | cut -f 2- | grep -E -m 1 -- "$1") || fail "README has no command matching $1"
    echo "$command"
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

# path_without TOOL DIR: fills DIR, made afresh, with links to everything on PATH but
# TOOL, to stand for a PATH that lacks it.
path_without() {
    local dirs dir tool base
    fresh "$2"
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

# configure NAME CXXFLAGS CMAKE-ARGS...: configure build-ci/NAME afresh with warnings
# as errors (a flag every CMake version takes), keeping its output in
# build-ci/NAME.log.
configure() {
    local dir=build-ci/$1 flags=$2
    shift 2
    echo "== $dir"
    rm -rf "$dir"
    cmake -S . -B "$dir" "-DCMAKE_CXX_FLAGS=-Werror $flags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" |
        tee "$dir.log"
}

# build_program NAME CXXFLAGS CMAKE-ARGS...: configure and build the program alone,
# without its tests, for a configuration that exists to check what configure says and
# how it links.
build_program() {
    configure "$@" -DBUILD_TESTING=OFF
    cmake --build "build-ci/$1" -j "$(nproc)"
    expect_said_link "build-ci/$1" "build-ci/$1.log"
}

# suite NAME CXXFLAGS CMAKE-ARGS...: configure, build, run the tests.
suite() {
    local dir=build-ci/$1
    configure "$@"
    cmake --build "$dir" -j "$(nproc)"
    expect_said_link "$dir" "$dir.log"
    # Portable C++17, never the GNU dialect, whatever the compiler's default.
    if grep '"command"' "$dir/compile_commands.json" | grep -v -- '-std=c++17' >/dev/null; then
        fail "$dir compiles without -std=c++17"
    fi
    ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --no-tests=error | tee "$dir.test.log"
}

# The default builds more than one part uses: CXXFLAGS, then CMake arguments.
gcc_static=('' -DCMAKE_CXX_COMPILER=g++)
clang_static=('' -DCMAKE_CXX_COMPILER=clang++)
clang_libcxx=(-stdlib=libc++ -DCMAKE_CXX_COMPILER=clang++)
# build_unless_built NAME CXXFLAGS CMAKE-ARGS...: build-ci/NAME, configured and built
# with its tests, by whichever part needs it first; later parts reuse it.
build_unless_built() {
    [[ -f build-ci/$1/CMakeCache.txt ]] || configure "$@" >/dev/null
    cmake --build "build-ci/$1" -j "$(nproc)" >/dev/null
}
