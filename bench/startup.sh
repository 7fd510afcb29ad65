#!/usr/bin/env bash
# Start-up cost of word-chain beside /bin/echo printing the same line and beside the
# floor, a static C program that makes one write(2): whole-process instruction counts
# (callgrind, deterministic), write(2) calls (strace) and peak RSS (/usr/bin/time).
# Every measured command runs under `env -i`, because glibc's start-up grows with the
# environment and echo's with the locale; echo is measured in the C and C.UTF-8 locales.
# Run by hand: bench/startup.sh [BUILD-DIR]. Exits 1 if a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in valgrind strace /usr/bin/time cc; do
    if ! command -v "$tool" >/dev/null; then
        echo "startup.sh: $tool is missing (apt-get install valgrind strace time gcc)" >&2
        exit 2
    fi
done

dir=${1:-build-bench}
# A new build folder takes its compiler and flags from the caller's environment; pin it.
env -i PATH="$PATH" cmake -S . -B "$dir" >/dev/null
env -i PATH="$PATH" cmake --build "$dir" --target word-chain >/dev/null
prog=$dir/word-chain
floor=$dir/startup-floor
printf '#include <unistd.h>\nint main(void) { return write(1, "one, two, three, four\\n", 22) != 22; }\n' |
    env -i PATH="$PATH" cc -O2 -static -x c - -o "$floor"
echo_cmd=(/bin/echo 'one, two, three, four')

# Each measure takes the environment to run under, then the command.
instructions() {
    local e=$1
    shift
    env -i ${e:+"$e"} valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

# Median of five runs, in KiB: RSS moves by a page or two between runs.
peak_rss() {
    local e=$1
    shift
    for _ in 1 2 3 4 5; do
        env -i ${e:+"$e"} /usr/bin/time -f %M "$@" 2>&1 >/dev/null
    done | sort -n | sed -n 3p
}

writes() {
    local log
    log=$(mktemp)
    env -i strace -qq -e trace=write -o "$log" "$@" >/dev/null
    grep -c '^write(' "$log" || true
    rm -f "$log"
}

utf8=LC_ALL=C.UTF-8
ours_ins=$(instructions '' "$prog")
floor_ins=$(instructions '' "$floor")
echo_ins=$(instructions '' "${echo_cmd[@]}")
echo8_ins=$(instructions $utf8 "${echo_cmd[@]}")
ours_rss=$(peak_rss '' "$prog")
floor_rss=$(peak_rss '' "$floor")
echo_rss=$(peak_rss '' "${echo_cmd[@]}")
echo8_rss=$(peak_rss $utf8 "${echo_cmd[@]}")
ours_writes=$(writes "$prog")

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
target 'instructions at most 0.3x echo in C.UTF-8' "$ours_ins <= 0.3 * $echo8_ins"
target 'instructions at most 55,000 above the floor' "$ours_ins <= $floor_ins + 55000"
target 'exactly one write(2)' "$ours_writes == 1"
target 'peak RSS at most 2x the floor' "$ours_rss <= 2 * $floor_rss"
target 'peak RSS below echo in either locale' "$ours_rss < $echo_rss && $ours_rss < $echo8_rss"
exit "$missed"
