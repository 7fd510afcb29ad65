#!/usr/bin/env bash
# Start-up cost of word-chain, which is nearly all it costs: wall-clock time first,
# as ratios to programs started beside it, then instructions above the C++ floor.
# - Time: bench/spawn.c starts each program with posix_spawn (a shell's own fork
#   costs more than these programs), in an empty environment (glibc's start-up grows
#   with it, echo's with the locale), stdout on /dev/null: 21 blocks of 100 turns,
#   each turn starting every program once. It gives the median µs a run, and the
#   median of each block's ratios, so the machine's drift falls out of the ratios.
#   Beside word-chain: the C floor, the faster of two C programs making one write(2),
#   -static and -static-pie, the limit of any program on this C library;
#   /bin/echo printing the line; word-chain-compiler-link, the same program linked
#   as the compiler links; and the C++ floor, word-chain-floor, the shortest C++
#   program printing the line with std::cout, built and linked as word-chain is.
# - Instructions, counted by callgrind (the same every run, but blind to the
#   kernel's exec and page faults, most of the time): what word-chain's own work,
#   four nodes, four strings, the insertions, the flush, costs above the C++ floor.
# Targets, for the default build with either compiler on Debian 12, 13 and unstable:
# at most 1.25x the C floor's time and 0.9x echo's, and at most 4,000 instructions
# above the C++ floor. The time targets are printed, met or missed, and never
# change the exit status, since a verdict never depends on timing: 0 if the
# instruction target is met, 1 if missed, 2 if something can't be measured, saying
# which. Time is worth reading on a quiet machine only.
# Usage: bench/startup.sh [BUILD-DIR]. A given folder is taken from where the script
# is run, keeps its own settings, is configured again from this source and has the
# three programs built (a multi-config folder's Release); without one, a default
# build is made in a temporary folder, removed at exit, and nothing is written in
# the checkout. Needs cmake, a C compiler (cc), valgrind and readelf.
unset CDPATH
set -euo pipefail

fail() {
    echo "startup.sh: $*" >&2
    exit 2
}

src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$src/bench/lib.sh"
(($# <= 1)) || fail "usage: bench/startup.sh [BUILD-DIR]"

# Every tool before anything is made. Programs run under env -i, with no PATH, so
# each is named by its full path.
declare -A path
for tool in cmake cc valgrind readelf mktemp; do
    path[$tool]=$(type -P "$tool") ||
        fail "$tool is missing (apt-get install cmake gcc valgrind binutils)"
done
CMAKE=${path[cmake]}
[[ -r $src/tests/line.txt && -r $src/bench/spawn.c ]] || fail "$src holds no tests/line.txt or bench/spawn.c"

tmp=$("${path[mktemp]}" -d) || fail "no temporary folder"
trap 'rm -rf "$tmp"' EXIT
if (($#)); then
    case $1 in
    /*) dir=$1 ;;
    *) dir=$PWD/$1 ;;
    esac
else
    dir=$tmp/build
fi

# A new build folder takes its compiler and flags from the caller's environment; pin
# it, but for where a compiler launcher keeps its cache.
build_env=(env -i PATH="$PATH" ${CCACHE_DIR:+"CCACHE_DIR=$CCACHE_DIR"})
"${build_env[@]}" "$CMAKE" -S "$src" -B "$dir" >/dev/null || fail "configuring $dir failed"
dir=$(cd "$dir" && pwd)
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
own=$bin/word-chain-compiler-link
cxx_floor=$bin/word-chain-floor
"${build_env[@]}" "$CMAKE" --build "$dir" "${config[@]}" \
    --target word-chain word-chain-compiler-link word-chain-floor >/dev/null ||
    fail "building word-chain, word-chain-compiler-link and word-chain-floor in $dir failed"
for p in "$prog" "$own" "$cxx_floor"; do
    [[ -x $p ]] || fail "the build made no $p"
done
kind() { link_kind "$1" || fail "can't tell how $1 is linked"; }

# The line the tests want, as a C string.
IFS= read -r -d '' line <"$src/tests/line.txt" || true
[[ $line == *$'\n' && $line != *[\"\\%]* ]] || fail "tests/line.txt holds no plain line"
printf '#include <unistd.h>\nint main(void) { return write(1, "%s\\n", %d) != %d; }\n' \
    "${line%$'\n'}" "${#line}" "${#line}" >"$tmp/floor.c"
cc_env=(env -i PATH="$PATH")
"${cc_env[@]}" "${path[cc]}" -O2 -static "$tmp/floor.c" -o "$tmp/floor-static" ||
    fail "cc can't link the -static floor program"
floors=("$tmp/floor-static")
if "${cc_env[@]}" "${path[cc]}" -O2 -fPIE -static-pie "$tmp/floor.c" -o "$tmp/floor-static-pie" 2>/dev/null; then
    floors+=("$tmp/floor-static-pie")
else
    echo "startup.sh: cc can't link a -static-pie floor program; the floor is the -static one" >&2
fi
"${cc_env[@]}" "${path[cc]}" -O2 "$src/bench/spawn.c" -o "$tmp/spawn" || fail "cc can't build bench/spawn.c"

ours_kind=$(kind "$prog")
own_kind=$(kind "$own")
cxx_kind=$(kind "$cxx_floor")
echo "word-chain: $prog, linked $ours_kind"
echo "compiler's link: $own, linked $own_kind"
echo "C++ floor: $cxx_floor, linked $cxx_kind"
echo

# Columns: the floors, echo, word-chain, the compiler's link, the C++ floor.
names=()
cmds=()
for f in "${floors[@]}"; do
    floor_kind=$(kind "$f")
    names+=("C floor, $floor_kind")
    cmds+=("$f" --)
done
names+=(/bin/echo word-chain "compiler's link" 'C++ floor')
cmds+=(/bin/echo "${line%$'\n'}" -- "$prog" -- "$own" -- "$cxx_floor")
blocks=21 turns=100
env -i "$tmp/spawn" "$blocks" "$turns" "${cmds[@]}" >"$tmp/times" || fail "bench/spawn.c could not time the programs"
printf '%s\n' "${names[@]}" | awk -v nf="${#floors[@]}" -v blocks="$blocks" -v turns="$turns" '
    function median(a, n,    i, j, x) {
        for (i = 2; i <= n; i++) {
            x = a[i]
            for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]
            a[j + 1] = x
        }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function col(c,    b) { for (b = 1; b <= nb; b++) m[b] = t[b, c]; return median(m, nb) }
    function ratio(c, d,    b) { for (b = 1; b <= nb; b++) m[b] = t[b, c] / t[b, d]; return median(m, nb) }
    NR == FNR { name[++nc] = $0; next }
    { nb++; for (c = 1; c <= NF; c++) t[nb, c] = $c }
    END {
        if (nb != blocks) { print "startup.sh: bench/spawn.c gave " nb " blocks of " blocks > "/dev/stderr"; exit 2 }
        for (c = 1; c <= nc; c++) us[c] = col(c)
        floor = 1
        for (c = 2; c <= nf; c++) if (us[c] < us[floor]) floor = c
        e = nf + 1; w = nf + 2
        printf "wall-clock: medians of %d blocks of %d turns; ratios, the medians of each block'"'"'s\n", blocks, turns
        printf "%-22s %11s %10s %10s\n", "", "µs a run", "x C floor", "x echo"
        for (c = 1; c <= nc; c++)
            printf "%-22s %10.1f %10.2f %10.2f\n", name[c], us[c], ratio(c, floor), ratio(c, e)
        rf = ratio(w, floor); re = ratio(w, e)
        print ""
        print "time targets, printed only (a verdict never depends on timing):"
        printf "%s time at most 1.25x the C floor'"'"'s (%.2fx)\n", rf <= 1.25 ? "met:   " : "missed:", rf
        printf "%s time at most 0.9x /bin/echo'"'"'s (%.2fx)\n", re <= 0.9 ? "met:   " : "missed:", re
        print ""
    }' - "$tmp/times" || fail "the times could not be read"

ours_ins=$(instructions '' "$prog") || exit 2
cxx_ins=$(instructions '' "$cxx_floor") || exit 2
echo "instructions (callgrind): word-chain $ours_ins, C++ floor $cxx_ins, $((ours_ins - cxx_ins)) above"
if ((ours_ins <= cxx_ins + 4000)); then
    echo "met:    instructions at most 4,000 above the C++ floor"
else
    echo "missed: instructions at most 4,000 above the C++ floor"
    exit 1
fi
