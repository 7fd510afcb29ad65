#!/usr/bin/env bash
# Start-up cost of word-chain beside /bin/echo printing the same line and beside the
# floor, the cheaper of two static C programs (-static and -static-pie) that make one
# write(2): whole-process instruction counts (callgrind, deterministic), write(2) calls
# (strace) and peak RSS (/usr/bin/time).
# Every measured command runs under `env -i`, because glibc's start-up grows with the
# environment and echo's with the locale; echo is measured in the C and C.UTF-8 locales.
# Run by hand: bench/startup.sh [BUILD-DIR]. A given folder is taken from where the
# script is run and keeps its own settings; without one, build-bench/ in the checkout
# is configured with the defaults. Exits 1 if a target is missed, 2 if something
# can't be measured, saying which.
set -euo pipefail

fail() {
    echo "startup.sh: $*" >&2
    exit 2
}

src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$src/build-bench}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# env -i leaves no PATH, so every tool is named by its full path.
declare -A path
for tool in valgrind strace time cc cmake readelf; do
    # The program, not the shell's time keyword: GNU time's own format is needed.
    path[$tool]=$(type -P "$tool") ||
        fail "$tool is missing (apt-get install valgrind strace time gcc cmake binutils)"
done

# A new build folder takes its compiler and flags from the caller's environment; pin it.
env -i PATH="$PATH" "${path[cmake]}" -S "$src" -B "$dir" >/dev/null ||
    fail "configuring $dir failed"
prog=$dir/word-chain
config=()
if grep -q '^CMAKE_CONFIGURATION_TYPES:' "$dir/CMakeCache.txt"; then
    grep -q '^CMAKE_CONFIGURATION_TYPES:[^=]*=\(.*;\)\{0,1\}Release\(;.*\)\{0,1\}$' "$dir/CMakeCache.txt" ||
        fail "$dir is a multi-config build without a Release configuration"
    config=(--config Release)
    prog=$dir/Release/word-chain
fi
env -i PATH="$PATH" "${path[cmake]}" --build "$dir" "${config[@]}" --target word-chain >/dev/null ||
    fail "building $prog failed"
[[ -x $prog ]] || fail "the build made no $prog"

# How a program was linked, as its ELF headers show.
link_of() {
    local headers
    headers=$("${path[readelf]}" -hlW "$1") || fail "readelf can't read $1"
    if [[ $headers == *INTERP* ]]; then
        echo dynamic
    elif [[ $headers == *'Type: '*DYN* ]]; then
        echo static-pie
    else
        echo static
    fi
}

tmp=$(mktemp -d) || fail "no temporary folder"
trap 'rm -rf "$tmp"' EXIT
printf '#include <unistd.h>\nint main(void) { return write(1, "one, two, three, four\\n", 22) != 22; }\n' >"$tmp/floor.c"
env -i PATH="$PATH" "${path[cc]}" -O2 -static "$tmp/floor.c" -o "$tmp/floor-static" ||
    fail "cc can't link the -static floor program"
floors=("$tmp/floor-static")
if env -i PATH="$PATH" "${path[cc]}" -O2 -fPIE -static-pie "$tmp/floor.c" -o "$tmp/floor-static-pie" 2>/dev/null; then
    floors+=("$tmp/floor-static-pie")
else
    echo "startup.sh: cc can't link a -static-pie floor program; the floor is the -static one" >&2
fi
echo_cmd=(/bin/echo 'one, two, three, four')

# Each measure takes the environment to run under, then the command.
instructions() {
    local e=$1 n
    shift
    n=$(env -i ${e:+"$e"} "${path[valgrind]}" --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }')
    [[ $n =~ ^[0-9]+$ ]] || fail "callgrind could not count the instructions of $*${e:+ ($e)}"
    echo "$n"
}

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
ours_ins=$(instructions '' "$prog")
floor_ins=
for f in "${floors[@]}"; do
    n=$(instructions '' "$f")
    if [[ -z $floor_ins ]] || ((n < floor_ins)); then
        floor=$f floor_ins=$n
    fi
done
echo_ins=$(instructions '' "${echo_cmd[@]}")
echo8_ins=$(instructions $utf8 "${echo_cmd[@]}")
ours_rss=$(peak_rss '' "$prog")
floor_rss=$(peak_rss '' "$floor")
echo_rss=$(peak_rss '' "${echo_cmd[@]}")
echo8_rss=$(peak_rss $utf8 "${echo_cmd[@]}")
ours_writes=$(writes "$prog")

echo "word-chain: $prog, linked $(link_of "$prog")"
echo "floor: a C program linked $(link_of "$floor"), the cheaper of ${#floors[@]}"
echo
row() { printf '%-22s %12s %14s %10s\n' "$@"; }
row '' instructions 'peak RSS KiB' 'write(2)'
row word-chain "$ours_ins" "$ours_rss" "$ours_writes"
row 'floor (static C)' "$floor_ins" "$floor_rss" 1
row '/bin/echo, C' "$echo_ins" "$echo_rss" -
row '/bin/echo, C.UTF-8' "$echo8_ins" "$echo8_rss" -
awk -v a="$ours_ins" -v c="$echo_ins" -v u="$echo8_ins" -v f="$floor_ins" 'BEGIN {
    printf "instructions: %.2fx echo in C, %.2fx in C.UTF-8, %d above the floor\n\n", a / c, a / u, a - f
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
target 'instructions at most 60,000 above the floor' "$ours_ins <= $floor_ins + 60000"
target 'exactly one write(2)' "$ours_writes == 1"
target 'peak RSS at most 2x the floor' "$ours_rss <= 2 * $floor_rss"
target 'peak RSS below echo in either locale' "$ours_rss < $echo_rss && $ours_rss < $echo8_rss"
exit "$missed"
