#!/usr/bin/env bash
# Runs one group of cases against a built program and checks, byte for byte, what it
# writes to standard output and standard error, and its exit status.
# Usage: word-chain.sh GROUP PROGRAM
# Case commands are single-quoted on purpose: check evals them with $prog set.
# shellcheck disable=SC2016,SC2034,SC2094
set -u -o pipefail

group=$1
prog=$2
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

line=$'one, two, three, four\n'
failed=0

# check NAME STATUS STDOUT STDERR COMMAND
# COMMAND is run by eval with "$prog" set; its standard input is /dev/null unless it
# redirects it, and what it writes is captured unless it redirects that elsewhere.
check() {
    local name=$1 status=$2 out=$3 err=$4 cmd=$5 got
    (eval "$cmd") </dev/null >"$tmp/out" 2>"$tmp/err"
    got=$?
    printf '%s' "$out" >"$tmp/want-out"
    printf '%s' "$err" >"$tmp/want-err"
    if [[ $got != "$status" ]] ||
        ! cmp -s "$tmp/out" "$tmp/want-out" ||
        ! cmp -s "$tmp/err" "$tmp/want-err"; then
        failed=1
        printf 'FAIL: %s\n  command: %s\n  status: %s, want %s\n' "$name" "$cmd" "$got" "$status"
        printf '  stdout: %q\n  want:   %q\n' "$(cat "$tmp/out"; echo .)" "${out}."
        printf '  stderr: %q\n  want:   %q\n' "$(cat "$tmp/err"; echo .)" "${err}."
    else
        printf 'ok: %s\n' "$name"
    fi
}

case $group in
output)
    check 'no arguments'          0 "$line" '' '"$prog"'
    check 'arguments of all kinds' 0 "$line" '' '"$prog" --help --version -h - -- "" "two words" %s%n%s "$(printf "\\n\\t")"'
    check 'many arguments'        0 "$line" '' '"$prog" $(seq 10000)'
    # Pipes on stdin come from FIFOs this shell holds open for both ends: no writer
    # process that could die or lag, and the empty one never reaches end of file.
    mkfifo "$tmp/full" "$tmp/empty"
    exec 5<>"$tmp/full" 6<>"$tmp/empty"
    printf 'four\nthree\n' >&5
    printf 'four\nthree\n' >"$tmp/input"
    check 'data in a file on stdin'  0 "$line" '' '"$prog" <"$tmp/input"'
    check 'pipe with data on stdin'  0 "$line" '' '"$prog" <&5'
    check 'open empty pipe on stdin' 0 "$line" '' '"$prog" <&6'
    check 'closed stdin'          0 "$line" '' '"$prog" <&-'
    # Only a sanitizer build's own settings are kept.
    check 'empty environment'     0 "$line" '' 'env -i ${ASAN_OPTIONS:+"ASAN_OPTIONS=$ASAN_OPTIONS"} "$prog"'
    # The fault-injection hook must exist only in the test build.
    check 'no fault injection'    0 "$line" '' 'WORD_CHAIN_FAIL_ALLOC=1 "$prog"'
    check 'output to a pipe'      0 "$line" '' '"$prog" | cat'
    ;;
write-error)
    # A pipe whose reader has already gone: opened through a FIFO so there is no race.
    mkfifo "$tmp/fifo"
    exec 3<>"$tmp/fifo" 4>"$tmp/fifo" 3<&-
    check 'full device'   1 '' $'word-chain: write error: No space left on device\n' '"$prog" >/dev/full'
    check 'closed stdout' 1 '' $'word-chain: write error: Bad file descriptor\n' '"$prog" >&-'
    check 'reader gone, SIGPIPE ignored' 1 '' $'word-chain: write error: Broken pipe\n' \
        'env --ignore-signal=PIPE "$prog" >&4'
    # Like any filter, the program is ended by the signal when SIGPIPE is left alone.
    check 'reader gone, SIGPIPE default' 141 '' '' 'env --default-signal=PIPE "$prog" >&4'
    ;;
out-of-memory)
    # The four nodes are the program's only allocations; nothing may reach stdout
    # whichever of them fails, and the process must exit, not abort.
    for n in 1 2 3 4; do
        check "allocation $n of 4 fails" 1 '' $'word-chain: out of memory\n' "WORD_CHAIN_FAIL_ALLOC=$n \"\$prog\""
    done
    check 'no fifth allocation' 0 "$line" '' 'WORD_CHAIN_FAIL_ALLOC=5 "$prog"'
    ;;
memory-limit)
    # Under a real data limit, from none at all to ample, the program prints the line
    # or reports the shortage; or the limit stops the process before main, which then
    # says nothing of its own: killed by the kernel, or a start-up message from the
    # loader or the C library. An abort or a partial line fails.
    declare -A seen=()
    for kib in $(seq 0 4 1024); do
        prlimit --data=$((kib * 1024)) "$prog" </dev/null >"$tmp/out" 2>"$tmp/err"
        got=$?
        # read keeps every byte, trailing newlines too, and costs no process.
        IFS= read -r -d '' out <"$tmp/out" || true
        IFS= read -r -d '' err <"$tmp/err" || true
        if [[ $got == 0 && $out == "$line" && -z $err ]]; then
            outcome='printed the line'
        elif [[ $got == 1 && -z $out && $err == $'word-chain: out of memory\n' ]]; then
            outcome='reported out of memory'
        elif [[ $got == 13[79] && -z $out && -z $err ]]; then
            outcome='killed before main'
        elif [[ $got == 127 && -z $out &&
            $err =~ ^("$prog: error while loading shared libraries: "|'Fatal glibc error: ')[^$'\n']*$'\n'$ ]]; then
            outcome='stopped by start-up'
        else
            failed=1
            printf 'FAIL: data limit %s KiB\n  status: %s\n  stdout: %q\n  stderr: %q\n' \
                "$kib" "$got" "$out" "$err"
            continue
        fi
        seen[$outcome]=$((${seen[$outcome]:-0} + 1))
    done
    for outcome in "${!seen[@]}"; do
        printf 'ok: data limits 0-1024 KiB: %s at %s of them\n' "$outcome" "${seen[$outcome]}"
    done
    ;;
*)
    echo "word-chain.sh: unknown group: $group" >&2
    exit 2
    ;;
esac

exit "$failed"
