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
# Byte-wise matching, whatever the caller's locale.
export LC_ALL=C
# The nodes are kept until exit on purpose, so a sanitizer build's leak checker would
# report them on every run; whatever else the caller set for it is kept.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0

line=$'one, two, three, four\n'
failed=0

# check NAME STATUS STDOUT STDERR COMMAND [FILE CONTENT]
# COMMAND is run by eval with "$prog" set; its standard input is /dev/null unless it
# redirects it, and what it writes is captured unless it redirects that elsewhere.
# FILE, when given, must then hold exactly CONTENT.
check() {
    local name=$1 status=$2 out=$3 err=$4 cmd=$5 file=${6-} content=${7-} got
    (eval "$cmd") </dev/null >"$tmp/out" 2>"$tmp/err"
    got=$?
    printf '%s' "$out" >"$tmp/want-out"
    printf '%s' "$err" >"$tmp/want-err"
    printf '%s' "$content" >"$tmp/want-file"
    if [[ $got != "$status" ]] ||
        ! cmp -s "$tmp/out" "$tmp/want-out" ||
        ! cmp -s "$tmp/err" "$tmp/want-err" ||
        { [[ $file ]] && ! cmp -s "$file" "$tmp/want-file"; }; then
        failed=1
        printf 'FAIL: %s\n  command: %s\n  status: %s, want %s\n' "$name" "$cmd" "$got" "$status"
        printf '  stdout: %q\n  want:   %q\n' "$(cat "$tmp/out"; echo .)" "${out}."
        printf '  stderr: %q\n  want:   %q\n' "$(cat "$tmp/err"; echo .)" "${err}."
        if [[ $file ]]; then
            printf '  file:   %q\n  want:   %q\n' "$(cat "$file"; echo .)" "${content}."
        fi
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
    # Only what the build itself needs to run is kept: a sanitizer's settings, and the
    # search path of a C++ runtime installed outside the system's folders.
    check 'empty environment'     0 "$line" '' \
        'env -i ASAN_OPTIONS="$ASAN_OPTIONS" LSAN_OPTIONS="$LSAN_OPTIONS" \
            ${LD_LIBRARY_PATH+"LD_LIBRARY_PATH=$LD_LIBRARY_PATH"} "$prog"'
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
    # The file-size limit lets the first write in only in part; the rest must be
    # retried and its refusal reported, not the short count taken for the whole line.
    filler=$(printf 'x%.0s' $(seq 1014))
    printf '%s' "$filler" >"$tmp/file"
    check 'file size limit reached mid-line' 1 '' $'word-chain: write error: File too large\n' \
        'ulimit -f 1 && env --ignore-signal=XFSZ "$prog" >>"$tmp/file"' \
        "$tmp/file" "${filler}one, two, "
    ;;
traced)
    if ! strace -qq -o /dev/null true 2>/dev/null; then
        echo 'skipped: strace cannot trace here'
        exit 77
    fi
    # Only the calls on the output file are traced. One write(2) keeps the line whole
    # when other processes append to the same file.
    check 'the line leaves in one write(2)' 0 '' '' \
        'strace -qq -a0 -o "$tmp/trace" -P "$tmp/file" -e trace=write,writev,pwrite64,pwritev,pwritev2 \
            "$prog" >"$tmp/file"' \
        "$tmp/trace" $'write(1, "one, two, three, four\\n", 22) = 22\n'
    # Some file systems (NFS, FUSE) take the write and refuse it only at close(2).
    for e in 'EDQUOT Disk quota exceeded' 'EIO Input/output error'; do
        errno=${e%% *}
        check "close refused with $errno" 1 '' "word-chain: write error: ${e#* }"$'\n' \
            'strace -qq -o /dev/null -P "$tmp/file" -e trace=close -e inject=close:error=$errno \
                "$prog" >"$tmp/file"' \
            "$tmp/file" "$line"
    done
    # The first failure is the one reported.
    check 'write and close both refused' 1 '' $'word-chain: write error: No space left on device\n' \
        'strace -qq -o /dev/null -P /dev/full -e trace=close -e inject=close:error=EIO "$prog" >/dev/full'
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
    # Under a real data limit, from none at all to ample, each run ranks as: 0, stopped
    # before main, which then says nothing of its own (a signal with empty output, or
    # one start-up line from the loader or the C library and status 127); 1, the
    # out-of-memory report; 2, the line. More memory never makes a run worse, so a rank
    # below one already reached (a crash once the program has spoken) fails, and so
    # does anything else (an abort, a partial line, stray bytes).
    best=0 best_at='' last='' from='' to=''
    for kib in $(seq 0 4 1024); do
        # The outer redirection takes the shell's own note of a signal death.
        { prlimit --data=$((kib * 1024)) "$prog" </dev/null >"$tmp/out" 2>"$tmp/err"; } 2>/dev/null
        got=$?
        # read stops at a NUL, so cmp below has the last word on every byte.
        IFS= read -r -d '' out <"$tmp/out" || true
        IFS= read -r -d '' err <"$tmp/err" || true
        if [[ $got == 0 && $out == "$line" && -z $err ]]; then
            rank=2 outcome='printed the line'
        elif [[ $got == 1 && -z $out && $err == $'word-chain: out of memory\n' ]]; then
            rank=1 outcome='reported out of memory'
        elif [[ $got == 13[79] && -z $out && -z $err ]]; then
            rank=0 outcome='ended by a signal before main'
        elif [[ $got == 127 && -z $out && $err =~ ^[^$'\n']+$'\n'$ ]]; then
            rank=0 outcome='stopped by a start-up message'
        else
            rank=-1
        fi
        printf '%s' "$out" >"$tmp/want-out"
        printf '%s' "$err" >"$tmp/want-err"
        if ((rank < 0 || rank < best)) ||
            ! cmp -s "$tmp/out" "$tmp/want-out" || ! cmp -s "$tmp/err" "$tmp/want-err"; then
            failed=1
            printf 'FAIL: data limit %s KiB\n  status: %s\n  stdout: %q\n  stderr: %q\n' \
                "$kib" "$got" "$(cat "$tmp/out"; echo .)" "$(cat "$tmp/err"; echo .)"
            if ((rank >= 0 && rank < best)); then
                printf '  %s, after a run of rank %s at %s KiB\n' "$outcome" "$best" "$best_at"
            fi
            continue
        fi
        if ((rank > best)); then
            best=$rank best_at=$kib
        fi
        # One line for each stretch of limits with the same outcome.
        if [[ $outcome != "$last" ]]; then
            [[ $last ]] && printf 'ok: %s-%s KiB: %s\n' "$from" "$to" "$last"
            last=$outcome from=$kib
        fi
        to=$kib
    done
    [[ $last ]] && printf 'ok: %s-%s KiB: %s\n' "$from" "$to" "$last"
    ;;
*)
    echo "word-chain.sh: unknown group: $group" >&2
    exit 2
    ;;
esac

exit "$failed"
