#!/usr/bin/env bash
# Start-up cost of word-chain beside /bin/echo printing the same line: whole-process
# instruction counts (callgrind, deterministic), write(2) calls (strace) and peak RSS
# (/usr/bin/time). Run by hand: bench/startup.sh [BUILD-DIR]. Exits 1 if a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in valgrind strace /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "startup.sh: $tool is missing (apt-get install valgrind strace time)" >&2
        exit 2
    fi
done

dir=${1:-build-bench}
cmake -S . -B "$dir" >/dev/null
cmake --build "$dir" --target word-chain >/dev/null
prog=$dir/word-chain
echo_cmd=(/bin/echo 'one, two, three, four')

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

# Median of five runs, in KiB: RSS moves by a page or two between runs.
peak_rss() {
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null
    done | sort -n | sed -n 3p
}

writes() {
    local log
    log=$(mktemp)
    strace -qq -e trace=write -o "$log" "$@" >/dev/null
    grep -c '^write(' "$log" || true
    rm -f "$log"
}

ours_ins=$(instructions "$prog")
echo_ins=$(instructions "${echo_cmd[@]}")
ours_rss=$(peak_rss "$prog")
echo_rss=$(peak_rss "${echo_cmd[@]}")
ours_writes=$(writes "$prog")
ratio=$(awk -v a="$ours_ins" -v b="$echo_ins" 'BEGIN { printf "%.2f", a / b }')

printf '%-12s %14s %14s %10s\n' '' instructions 'peak RSS KiB' 'write(2)'
printf '%-12s %14s %14s %10s\n' word-chain "$ours_ins" "$ours_rss" "$ours_writes"
printf '%-12s %14s %14s %10s\n' /bin/echo "$echo_ins" "$echo_rss" -
printf 'instructions vs echo: %sx\n\n' "$ratio"

missed=0
target() {
    if awk "BEGIN { exit !($2) }"; then
        printf 'met:    %s\n' "$1"
    else
        printf 'missed: %s\n' "$1"
        missed=1
    fi
}
target 'instructions at most 0.35x echo' "$ours_ins <= 0.35 * $echo_ins"
target 'exactly one write(2)' "$ours_writes == 1"
target 'peak RSS not above echo' "$ours_rss <= $echo_rss"
exit "$missed"
