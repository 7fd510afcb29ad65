# Helpers the CI parts share; each part sources this from the checkout's top, and
# runs on its own as well as from .ci/run, again and again: each clears what it makes
# before it makes it.
# shellcheck shell=bash
# shellcheck disable=SC2034 # the arrays below are for the parts
unset CDPATH
set -euo pipefail
mkdir -p build-ci
# shellcheck source=bench/lib.sh
source bench/lib.sh

fail() {
    echo "ci: $*" >&2
    exit 1
}

# trim VAR...: each variable VAR without the blanks around its value.
trim() {
    local var value
    for var; do
        value=${!var}
        value=${value#"${value%%[![:space:]]*}"}
        printf -v "$var" '%s' "${value%"${value##*[![:space:]]}"}"
    done
}

# fresh DIR: an empty folder DIR, whatever an earlier run left there.
fresh() {
    rm -rf "$1"
    mkdir -p "$1"
}

# logged LOG WHAT COMMAND...: runs COMMAND with its output in LOG; where it fails,
# shows LOG and fails, saying WHAT failed.
logged() {
    local log=$1 what=$2
    shift 2
    "$@" >"$log" 2>&1 || { cat "$log"; fail "$what failed"; }
}

# measured LOG [BUILD-DIR]: the start-up benchmark (bench/startup.sh) of BUILD-DIR, or
# of a build of its own, its output in LOG. Its targets are for people to read: a
# missed one (status 1) is its finding, not a failure of CI, since a correct build on
# another toolchain may miss one; a benchmark that can't measure (status 2) fails.
measured() {
    local log=$1 status=0
    shift
    bench/startup.sh "$@" >"$log" 2>&1 || status=$?
    ((status < 2)) || { cat "$log"; fail "the benchmark could not measure ${1:-a build of its own} (status $status)"; }
}

# expect_line FILE TEXT: FILE has a line holding TEXT.
expect_line() {
    grep -qF -- "$2" "$1" || fail "$1 lacks the line: $2"
}

# expect_whole_line FILE LINE: FILE has LINE, whole (a kind is no prefix of another).
expect_whole_line() {
    grep -qxF -- "$2" "$1" || fail "$1 lacks the line: $2"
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

# configs_of DIR: sets the array cfgs to the configurations of the build folder DIR
# (a loop over an array gives no command in it the list as its input).
configs_of() {
    local types
    if multi_config "$1"; then
        types=$(sed -n 's/^CMAKE_CONFIGURATION_TYPES:[A-Z]*=//p' "$1/CMakeCache.txt")
    else
        types=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt")
    fi
    [[ $types ]] || fail "$1 names no configuration"
    mapfile -t cfgs < <(tr ';' '\n' <<<"$types")
}

# oom_result DIR CONFIG: builds CONFIG in the build folder DIR and runs its
# out-of-memory test, which every build with tests has: prints "passes", or "skipped"
# where that configuration's link can't replace operator new; anything else fails.
oom_result() {
    local log=$1.oom-$2.log
    logged "$log" "building $1 ($2)" cmake --build "$1" --config "$2"
    ctest --test-dir "$1" -C "$2" -R '^out-of-memory$' --no-tests=error >"$log" 2>&1 || true
    if grep -E ' out-of-memory \.+[ *]+Passed ' "$log" >/dev/null; then
        echo passes
    elif grep -E ' out-of-memory \.+[ *]+Skipped ' "$log" >/dev/null; then
        echo skipped
    else
        cat "$log" >&2
        fail "$1's out-of-memory test in $2 neither passed nor reported itself skipped"
    fi
}

# program DIR CONFIG: the program of CONFIG in the build folder DIR.
program() {
    if multi_config "$1"; then
        echo "$1/$2/word-chain"
    else
        echo "$1/word-chain"
    fi
}

# chosen_kind DIR CONFIG: the kind of link configure chose for CONFIG in the build
# folder DIR, as its documented result (HACKING.md) says.
chosen_kind() {
    local kind
    kind=$(grep -F "WORD_CHAIN_LINK_KIND_${2^^}:INTERNAL=" "$1/CMakeCache.txt" | cut -d= -f2-)
    [[ $kind ]] || fail "$1 names no link kind for $2"
    echo "$kind"
}

# said_kind LOG [CONFIG]: the kind of link that configure's line about it in LOG names,
# from the line's head: with CONFIG, the one line that names CONFIG's; without, the
# folder's one line.
said_kind() {
    local lines line found='' of
    local head='^-- word-chain: link( of ([^:]+))?: (dynamic|dynamic-pie|static|static-pie): '
    mapfile -t lines < <(grep -E '^-- word-chain: link' "$1")
    ((${#lines[@]})) || fail "$1 says nothing of the link"
    for line in "${lines[@]}"; do
        [[ $line =~ $head ]] || fail "$1 names no kind of link: $line"
        of=", ${BASH_REMATCH[2]}, "
        if [[ -z ${2-} ]] || [[ $of == *", $2, "* ]]; then
            [[ -z $found ]] || fail "$1 says more than one thing of the link${2:+ of $2}: ${lines[*]}"
            found=${BASH_REMATCH[3]}
        fi
    done
    [[ $found ]] || fail "$1 says nothing of the link${2:+ of $2}: ${lines[*]}"
    echo "$found"
}

# expect_said_link DIR LOG: for each configuration of the build folder DIR, configure's
# LOG, the cache and the built program's headers name the same kind of link.
expect_said_link() {
    local config kind of='' cfgs
    configs_of "$1"
    for config in "${cfgs[@]}"; do
        if multi_config "$1"; then of=$config; fi
        kind=$(said_kind "$2" ${of:+"$of"})
        [[ $(chosen_kind "$1" "$config") == "$kind" ]] ||
            fail "$1 chose $(chosen_kind "$1" "$config") for $config, but $2 says $kind"
        expect_link "$(program "$1" "$config")" "$kind"
    done
}

# A C++ program that prints with the streams, as configure's test programs do.
probe_source=$'#include <iostream>\nint main() { std::cout << "x" << std::endl; }\n'

# auto_kind DIR CXX [FLAG...]: the kind of link WORD_CHAIN_STATIC=AUTO must give what
# CXX builds with FLAG..., found here without configure: that of a -static C++ program
# printing with the streams, where it links, comes out static (or static-pie) and
# runs; else that of CXX's own link. DIR is made afresh for it.
auto_kind() {
    local dir=$1 kind
    shift
    fresh "$dir"
    printf '%s' "$probe_source" >"$dir/p.cpp"
    if "$@" -static "$dir/p.cpp" -o "$dir/static" >"$dir/static.log" 2>&1 &&
        kind=$(link_kind "$dir/static" 2>>"$dir/static.log") && [[ $kind == static* ]] &&
        [[ $("$dir/static" 2>>"$dir/static.log") == x ]]; then
        echo "$kind"
        return
    fi
    "$@" "$dir/p.cpp" -o "$dir/own" >"$dir/own.log" 2>&1 || { cat "$dir/own.log" >&2; fail "$* links no C++ program"; }
    link_kind "$dir/own" || fail "can't tell how $dir/own is linked"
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
# printing the exact bytes (run through EMULATOR when given), its manual page naming
# the version, and the licence, and nothing else.
expect_tree() {
    local root=$1 list
    shift
    list=$(cd "$root" && find . -type f | LC_ALL=C sort)
    [[ $list == $'./bin/word-chain\n./share/doc/word-chain/LICENSE\n./share/man/man1/word-chain.1' ]] ||
        fail "$root holds: $(tr '\n' ' ' <<<"$list")"
    expect_stripped "$root/bin/word-chain"
    # The nodes are never freed, which a sanitizer's leak checker would report.
    ASAN_OPTIONS=detect_leaks=0 LSAN_OPTIONS=detect_leaks=0 "$@" "$root/bin/word-chain" >"$root.out" ||
        fail "$root/bin/word-chain failed"
    cmp -s "$root.out" tests/line.txt || fail "$root/bin/word-chain did not print the line"
    grep -q "^\.TH .* \"word-chain $(version)\" " "$root/share/man/man1/word-chain.1" ||
        fail "$root's manual page does not name word-chain $(version)"
}

# path_without DIR TOOL...: fills DIR, made afresh, with links to everything on PATH
# but each TOOL, to stand for a PATH that lacks them.
path_without() {
    local out=$1 dirs dir tool base
    shift
    fresh "$out"
    IFS=: read -ra dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
        for tool in "$dir"/*; do
            base=${tool##*/}
            if [[ " $* " != *" $base "* && -f $tool && -x $tool && ! -e $out/$base ]]; then
                ln -s "$tool" "$out/$base"
            fi
        done
    done
}

# configure NAME CXXFLAGS CMAKE-ARG...: configures build-ci/NAME afresh with warnings
# as errors, the compiler's (a flag every compiler takes) and CMake's, uninitialized
# variables too, keeping its output in build-ci/NAME.log.
configure() {
    local dir=build-ci/$1 flags=$2
    shift 2
    echo "== $dir"
    rm -rf "$dir"
    logged "$dir.log" "configuring $dir" cmake -S . -B "$dir" --warn-uninitialized -Werror=dev \
        "-DCMAKE_CXX_FLAGS=-Werror $flags" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@"
    grep '^-- word-chain:' "$dir.log" || true
}

# emulator: with a cross build, the command (and its arguments) check_build runs its
# programs through.
emulator=()

# check_build NAME KIND SKIPS CXXFLAGS CMAKE-ARG...: the one runner of CI's builds:
# configures build-ci/NAME afresh, builds every configuration, and checks it. Each
# program prints the line (through the emulator, where one is set), and configure's
# line, the cache and the program's headers name one kind of link: one of KIND
# (kinds separated by commas), unless that is "any". Unless its tests are off, the
# suite then runs in each configuration, every test passing but those named in SKIPS
# (a comma-separated list of TEST or CONFIG/TEST, or "-" for none), which report
# themselves skipped.
check_build() {
    local name=$1 kind=$2 skips=$3 dir=build-ci/$1 config log cfgs skip skipped
    shift 3
    configure "$name" "$@"
    configs_of "$dir"
    for config in "${cfgs[@]}"; do
        logged "$dir.build.log" "building $dir ($config)" cmake --build "$dir" --config "$config" -j "$(nproc)"
        # The nodes are never freed, which a sanitizer's leak checker would report.
        ASAN_OPTIONS=detect_leaks=0 LSAN_OPTIONS=detect_leaks=0 "${emulator[@]}" "$(program "$dir" "$config")" \
            >"$dir.out" || fail "$(program "$dir" "$config") failed"
        cmp -s "$dir.out" tests/line.txt || fail "$(program "$dir" "$config") did not print the line"
        # shellcheck disable=SC2086 # the kinds
        [[ $kind == any ]] || expect_link "$(program "$dir" "$config")" ${kind//,/ }
    done
    expect_said_link "$dir" "$dir.log"
    # Portable C++17, never the GNU dialect, whatever the compiler's default.
    if grep '"command"' "$dir/compile_commands.json" 2>/dev/null | grep -v -- '-std=c++17' >/dev/null; then
        fail "$dir compiles without -std=c++17"
    fi
    grep -q '^BUILD_TESTING:BOOL=ON' "$dir/CMakeCache.txt" || return 0
    for config in "${cfgs[@]}"; do
        log=$dir.test.log
        ((${#cfgs[@]} == 1)) || log=$dir.$config.test.log
        logged "$log" "the suite of $dir ($config)" \
            ctest --test-dir "$dir" -C "$config" -j "$(nproc)" --output-on-failure --no-tests=error
        skipped=()
        for skip in ${skips//,/ }; do
            case $skip in
            -) ;;
            */*) [[ ${skip%%/*} != "$config" ]] || skipped+=("${skip#*/}") ;;
            *) skipped+=("$skip") ;;
            esac
        done
        expect_all_passed "$log" "${skipped[@]}"
    done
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
