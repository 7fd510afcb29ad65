#!/usr/bin/env bash
# What configure costs: a fresh configure of word-chain beside one of a plain project
# (one add_executable, include(CTest)), five of each, interleaved so that both see
# the same machine, and the median of each; then a configure again with nothing
# changed, of each. Wall-clock seconds, so run it on a quiet machine; under `env -i`
# with PATH alone, as the start-up benchmark runs. Targets: a fresh configure at most
# 2x the plain project's with one configuration, 2.5x with Ninja Multi-Config.
# Usage: bench/configure.sh [GENERATOR] (CMake's default generator without one).
# Exits 1 if a target is missed, 2 if something can't be measured, saying which.
unset CDPATH
set -euo pipefail

fail() {
    echo "configure.sh: $*" >&2
    exit 2
}

src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$src/bench/lib.sh"
generator=()
if (($#)); then generator=(-G "$1"); fi
cmake=$(type -P cmake) || fail "cmake is missing (apt-get install cmake)"
tmp=$(mktemp -d) || fail "no temporary folder"
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/plain"
printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(plain LANGUAGES CXX)' 'include(CTest)' \
    'add_executable(plain main.cpp)' >"$tmp/plain/CMakeLists.txt"
echo 'int main() {}' >"$tmp/plain/main.cpp"

# seconds SOURCE BUILD: the seconds one configure of SOURCE into BUILD takes.
seconds() {
    local start end
    start=$(date +%s%N)
    env -i PATH="$PATH" "$cmake" -S "$1" -B "$2" "${generator[@]}" >"$2.log" 2>&1 ||
        { cat "$2.log" >&2; fail "configuring $1 failed (above)"; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
median() { sort -n | sed -n 3p; }

plain=() ours=()
for _ in 1 2 3 4 5; do
    rm -rf "$tmp/p" "$tmp/w"
    plain+=("$(seconds "$tmp/plain" "$tmp/p")")
    ours+=("$(seconds "$src" "$tmp/w")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
w=$(printf '%s\n' "${ours[@]}" | median)
again_p=$(seconds "$tmp/plain" "$tmp/p")
again_w=$(seconds "$src" "$tmp/w")
target=2
if multi_config "$tmp/w"; then target=2.5; fi
awk -v p="$p" -v w="$w" -v ap="$again_p" -v aw="$again_w" -v t="$target" 'BEGIN {
    printf "fresh configure, medians of five (ms): word-chain %d, plain %d: %.1fx\n", w, p, w / p
    printf "configured again unchanged (ms): word-chain %d, plain %d\n", aw, ap
    if (w <= t * p) { printf "met:    fresh configure at most %sx the plain project\n", t; exit 0 }
    printf "missed: fresh configure at most %sx the plain project\n", t; exit 1
}'
