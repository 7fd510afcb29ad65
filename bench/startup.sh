#!/usr/bin/env bash
# Start-up cost of word-chain beside /bin/echo printing the same line and beside two
# floors: the C floor, the cheaper of two static C programs (-static and -static-pie)
# that make one write(2), the limit of any program on this C library; and the C++
# floor, the build's word-chain-floor, the shortest C++ program that prints the line
# with one std::cout statement, compiled and linked as word-chain is, the limit of a
# program that prints with the streams (what word-chain costs above it, four nodes,
# four strings, four insertions, the flush and the close, is its own work).
# Whole-process instruction counts (callgrind, deterministic), write(2) calls
# (strace) and peak RSS (/usr/bin/time, the median of seven runs). The targets, for
# the default build with either compiler on Debian 12, 13 and unstable, are the
# target lines at the end.
# Every measured command runs under `env -i`, because glibc's start-up grows with the
# environment and echo's with the locale; echo is measured in the C and C.UTF-8 locales.
# Run by hand: bench/startup.sh [BUILD-DIR]. A given folder is taken from where the
# script is run and keeps its own settings; without one, build-bench/ in the checkout
# is configured with the defaults. Exits 1 if a target is missed, 2 if something
# can't be measured, saying which. Needs valgrind, strace, GNU time, a C compiler and
# binutils.
set -euo pipefail

fail() {
    echo "startup.sh: $*" >&2
    exit 2
}

src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$src/bench/lib.sh"
dir=${1:-$src/build-bench}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# env -i leaves no PATH, so every tool is named by its full path.
declare -A path
for tool in valgrind strace time cc cmake; do
    # The program, not the shell's time keyword: GNU time's own format is needed.
    path[$tool]=$(type -P "$tool") ||
        fail "$tool is missing (apt-get install valgrind strace time gcc cmake)"
done
CMAKE=${path[cmake]}

# A new build folder takes its compiler and flags from the caller's environment; pin
# it, but for where a compiler launcher keeps its cache.
build_env=(env -i PATH="$PATH" ${CCACHE_DIR:+"CCACHE_DIR=$CCACHE_DIR"})
"${build_env[@]}" "${path[cmake]}" -S "$src" -B "$dir" >/dev/null ||
    fail "configuring $dir failed"
bin=$dir
config=()
if multi_config "$dir"; then
    # Configurations are named in any case, as CMake matches them.
    release=$(sed -n 's/^CMAKE_CONFIGURATION_TYPES:[^=]*=//p' "$dir/CMakeCache.txt" | tr ';' '\n' |
        grep -ix -m 1 release) || fail "$dir is a multi-config build without a Release configuration"
    config=(--config "$release")
    bin=$dir/$release
fi
prog=$bin/word-chain
cxx_floor=$bin/word-chain-floor
"${build_env[@]}" "${path[cmake]}" --build "$dir" "${config[@]}" --target word-chain word-chain-floor >/dev/null ||
    fail "building $prog and $cxx_floor failed"
for p in "$prog" "$cxx_floor"; do
    [[ -x $p ]] || fail "the build made no $p"
done
kind() { link_kind "$1" || fail "can't tell how $1 is linked"; }

tmp=$(mktemp -d) || fail "no temporary folder"
trap 'rm -rf "$tmp"' EXIT
# The line the tests want, as a C string.
IFS= read -r -d '' line <"$src/tests/line.txt" || true
[[ $line == *$'\n' && $line != *[\"\\]* ]] || fail "tests/line.txt holds no plain line"
printf '#include <unistd.h>\nint main(void) { return write(1, "%s\\n", %d) != %d; }\n' \
    "${line%$'\n'}" "${#line}" "${#line}" >"$tmp/floor.c"
env -i PATH="$PATH" "${path[cc]}" -O2 -static "$tmp/floor.c" -o "$tmp/floor-static" ||
    fail "cc can't link the -static floor program"
floors=("$tmp/floor-static")
if env -i PATH="$PATH" "${path[cc]}" -O2 -fPIE -static-pie "$tmp/floor.c" -o "$tmp/floor-static-pie" 2>/dev/null; then
    floors+=("$tmp/floor-static-pie")
else
    echo "startup.sh: cc can't link a -static-pie floor program; the floor is the -static one" >&2
fi
echo_cmd=(/bin/echo "${line%$'\n'}")

# Each measure takes the environment to run under, then the command.
count() { instructions "$@" || exit 2; }

# Median of seven runs, in KiB: RSS moves by a page or two between runs.
peak_rss() {
    local e=$1 runs
    shift
    runs=$(for _ in 1 2 3 4 5 6 7; do
        env -i ${e:+"$e"} "${path[time]}" -f %M "$@" 2>&1 >/dev/null | tail -n 1
    done | sort -n)
    [[ $runs =~ ^([0-9]+$'\n'){6}[0-9]+$ ]] || fail "GNU time could not measure the peak RSS of $*${e:+ ($e)}"
    sed -n 4p <<<"$runs"
}

writes() {
    env -i "${path[strace]}" -qq -e trace=write -o "$tmp/trace" "$@" >/dev/null ||
        fail "strace could not trace $*"
    grep -c '^write(' "$tmp/trace" || true
}

utf8=LC_ALL=C.UTF-8
ours_ins=$(count '' "$prog")
floor_ins=
for f in "${floors[@]}"; do
    n=$(count '' "$f")
    if [[ -z $floor_ins ]] || ((n < floor_ins)); then
        floor=$f floor_ins=$n
    fi
done
cxx_ins=$(count '' "$cxx_floor")
echo_ins=$(count '' "${echo_cmd[@]}")
echo8_ins=$(count $utf8 "${echo_cmd[@]}")
ours_rss=$(peak_rss '' "$prog")
floor_rss=$(peak_rss '' "$floor")
cxx_rss=$(peak_rss '' "$cxx_floor")
echo_rss=$(peak_rss '' "${echo_cmd[@]}")
echo8_rss=$(peak_rss $utf8 "${echo_cmd[@]}")
ours_writes=$(writes "$prog")
cxx_writes=$(writes "$cxx_floor")

ours_kind=$(kind "$prog")
cxx_kind=$(kind "$cxx_floor")
floor_kind=$(kind "$floor")

echo "word-chain: $prog, linked $ours_kind"
echo "C++ floor: $cxx_floor, linked $cxx_kind"
echo "C floor: a C program linked $floor_kind, the cheaper of ${#floors[@]}"
echo
row() { printf '%-22s %12s %14s %10s\n' "$@"; }
row '' instructions 'peak RSS KiB' 'write(2)'
row word-chain "$ours_ins" "$ours_rss" "$ours_writes"
row 'C++ floor' "$cxx_ins" "$cxx_rss" "$cxx_writes"
row 'C floor' "$floor_ins" "$floor_rss" 1
row '/bin/echo, C' "$echo_ins" "$echo_rss" -
row '/bin/echo, C.UTF-8' "$echo8_ins" "$echo8_rss" -
awk -v a="$ours_ins" -v c="$echo_ins" -v u="$echo8_ins" -v f="$floor_ins" -v x="$cxx_ins" 'BEGIN {
    printf "instructions: %.2fx echo in C, %.2fx in C.UTF-8, %d above the C floor, %d above the C++ floor\n\n",
        a / c, a / u, a - f, a - x
}'

missed=0
target() {
    if awk "BEGIN { exit !($2) }"; then
        printf 'met:    %s\n' "$1"
    else
        printf 'missed: %s\n' "$1"
        missed=1
    fi
}
target 'instructions at most 0.6x echo in the C locale' "$ours_ins <= 0.6 * $echo_ins"
target 'instructions at most 0.35x echo in C.UTF-8' "$ours_ins <= 0.35 * $echo8_ins"
target 'instructions at most 60,000 above the C floor' "$ours_ins <= $floor_ins + 60000"
target 'instructions at most 4,000 above the C++ floor' "$ours_ins <= $cxx_ins + 4000"
target 'exactly one write(2)' "$ours_writes == 1"
# Against the C++ floor, not the C floor: the static C++ runtime is about twice the
# size of the C one, and how many of its pages start-up touches is the runtime's
# affair, not the program's.
target 'peak RSS at most 1.25x the C++ floor' "$ours_rss <= 1.25 * $cxx_rss"
target 'peak RSS below echo in either locale' "$ours_rss < $echo_rss && $ours_rss < $echo8_rss"
exit "$missed"
