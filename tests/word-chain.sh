#!/usr/bin/env bash
# Runs one group of cases against a built program and checks, byte for byte, what it
# writes to standard output and standard error, and its exit status. A cross build's
# program is run through an emulator, given with its arguments before the program.
# Each group's function below says what it proves; a group that could judge nothing
# here exits 77, which CTest reports as Skipped, as every group does, saying why,
# where WORD_CHAIN_TEST_SKIP holds a reason (the build's own: its tests set it).
# Usage: word-chain.sh GROUP [EMULATOR [ARG...]] PROGRAM
set -u -o pipefail

if (($# < 2)); then
    echo 'usage: word-chain.sh GROUP [EMULATOR [ARG...]] PROGRAM' >&2
    exit 2
fi
group=$1
prog=("${@:2}")
if [[ ${WORD_CHAIN_TEST_SKIP-} ]]; then
    echo "skipped: $WORD_CHAIN_TEST_SKIP"
    exit 77
fi
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
[[ ${prog[-1]} == /* ]] || prog[-1]=$PWD/${prog[-1]}
# env takes a command whose path holds "=" (a build folder's, say) for a variable.
if [[ ${prog[0]} == *=* ]]; then
    ln -s "${prog[0]}" "$tmp/command"
    prog[0]=$tmp/command
fi
# Byte-wise matching, whatever the caller's locale.
export LC_ALL=C
# The nodes are kept until exit on purpose, so a sanitizer build's leak checker would
# report them on every run; whatever else the caller set for it is kept.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0

# The line the program must print, byte for byte, is kept in line.txt beside this.
IFS= read -r -d '' line <"$(dirname "$0")/line.txt"
[[ $line ]] || { echo "word-chain.sh: no line in $(dirname "$0")/line.txt" >&2; exit 2; }
oom=$'word-chain: out of memory\n'
printf '%s' "$line" >"$tmp/line"
failed=0
# The cases run in the temporary folder, so that whatever the program writes where it
# runs (a -pg build's gmon.out) goes with it.
cd "$tmp" || exit 1

# run COMMAND: runs COMMAND by eval with prog set, its standard input /dev/null
# unless it redirects it, and captures what it writes unless it redirects that
# elsewhere; status then holds its exit status.
run() {
    (eval "$1") </dev/null >"$tmp/out" 2>"$tmp/err"
    status=$?
}

# verify NAME STATUS STDOUT STDERR COMMAND [FILE CONTENT]: the last run gave STATUS,
# STDOUT and STDERR exactly, and FILE, when given, holds exactly CONTENT.
verify() {
    local name=$1 want=$2 out=$3 err=$4 cmd=$5 file=${6-} content=${7-}
    printf '%s' "$out" >"$tmp/want-out"
    printf '%s' "$err" >"$tmp/want-err"
    printf '%s' "$content" >"$tmp/want-file"
    if [[ $status != "$want" ]] ||
        ! cmp -s "$tmp/out" "$tmp/want-out" ||
        ! cmp -s "$tmp/err" "$tmp/want-err" ||
        { [[ $file ]] && ! cmp -s "$file" "$tmp/want-file"; }; then
        failed=1
        printf 'FAIL: %s\n  command: %s\n  status: %s, want %s\n' "$name" "$cmd" "$status" "$want"
        printf '  stdout: %q\n  want:   %q\n' "$(cat "$tmp/out"; echo .)" "${out}."
        printf '  stderr: %q\n  want:   %q\n' "$(cat "$tmp/err"; echo .)" "${err}."
        if [[ $file ]]; then
            printf '  file:   %q\n  want:   %q\n' "$(cat "$file"; echo .)" "${content}."
        fi
    else
        printf 'ok: %s\n' "$name"
    fi
}

# check NAME STATUS STDOUT STDERR COMMAND [FILE CONTENT]: run, then verify.
check() {
    run "$5"
    verify "$@"
}

# The case commands below are single-quoted on purpose: run evals them with prog set.

# The line, whatever the arguments, standard input and environment.
# shellcheck disable=SC2016
output() {
    check 'no arguments'          0 "$line" '' '"${prog[@]}"'
    check 'arguments of all kinds' 0 "$line" '' '"${prog[@]}" --help --version -h - -- "" "two words" %s%n%s "$(printf "\\n\\t")"'
    check 'many arguments'        0 "$line" '' '"${prog[@]}" $(seq 10000)'
    # Pipes on stdin come from FIFOs this shell holds open for both ends: no writer
    # process that could die or lag, and the empty one never reaches end of file.
    mkfifo "$tmp/full" "$tmp/empty"
    exec 5<>"$tmp/full" 6<>"$tmp/empty"
    printf 'four\nthree\n' >&5
    printf 'four\nthree\n' >"$tmp/input"
    check 'data in a file on stdin'  0 "$line" '' '"${prog[@]}" <"$tmp/input"'
    check 'pipe with data on stdin'  0 "$line" '' '"${prog[@]}" <&5'
    check 'open empty pipe on stdin' 0 "$line" '' '"${prog[@]}" <&6'
    check 'closed stdin'          0 "$line" '' '"${prog[@]}" <&-'
    # Only what the build itself needs to run is kept: a sanitizer's settings, and the
    # search path of a C++ runtime installed outside the system's folders.
    check 'empty environment'     0 "$line" '' \
        'env -i ASAN_OPTIONS="$ASAN_OPTIONS" LSAN_OPTIONS="$LSAN_OPTIONS" \
            ${LD_LIBRARY_PATH+"LD_LIBRARY_PATH=$LD_LIBRARY_PATH"} "${prog[@]}"'
    # The fault-injection hook must exist only in the test build.
    check 'no fault injection'    0 "$line" '' 'WORD_CHAIN_FAIL_ALLOC=1 "${prog[@]}"'
    check 'output to a pipe'      0 "$line" '' '"${prog[@]}" | cat'
}

# Every way standard output fails is reported, or ends the process by its signal,
# and a short write is retried rather than taken for the line.
# shellcheck disable=SC2016
write_error() {
    # Redirected into a /dev/full that is missing, a root run would make a file there.
    if [[ -c /dev/full ]]; then
        check 'full device' 1 '' $'word-chain: write error: No space left on device\n' '"${prog[@]}" >/dev/full'
    else
        echo 'left out: full device (/dev/full is not a character device here)'
    fi
    check 'closed stdout' 1 '' $'word-chain: write error: Bad file descriptor\n' '"${prog[@]}" >&-'
    # A pipe whose reader has already gone: opened through a FIFO so there is no race.
    mkfifo "$tmp/fifo"
    # shellcheck disable=SC2094 # one FIFO, opened at both ends, then its reader closed
    exec 3<>"$tmp/fifo" 4>"$tmp/fifo" 3<&-
    check 'reader gone, SIGPIPE ignored' 1 '' $'word-chain: write error: Broken pipe\n' \
        'env --ignore-signal=PIPE "${prog[@]}" >&4'
    check 'reader gone, SIGPIPE default' 141 '' '' 'env --default-signal=PIPE "${prog[@]}" >&4'
    # The file-size limit lets the first write in only in part (half the line); the
    # rest must be retried and its refusal reported, not the short count taken for the
    # whole line. The limit is in bytes: `ulimit -f` counts 512-byte blocks in POSIX mode.
    local fits=$((${#line} / 2))
    filler=$(printf 'x%.0s' $(seq $((1024 - fits))))
    printf '%s' "$filler" >"$tmp/file"
    check 'file size limit reached mid-line, SIGXFSZ ignored' 1 '' $'word-chain: write error: File too large\n' \
        'prlimit --fsize=1024 env --ignore-signal=XFSZ "${prog[@]}" >>"$tmp/file"' \
        "$tmp/file" "$filler${line:0:fits}"
    # At its default the signal ends the process at the retry. No core file, and the
    # shell's own note of the death is kept out of what the program wrote.
    printf '%s' "$filler" >"$tmp/file"
    check 'file size limit reached mid-line, SIGXFSZ default' 153 '' '' \
        '{ prlimit --fsize=1024 --core=0 env --default-signal=XFSZ "${prog[@]}" >>"$tmp/file" 2>&3; } 3>&2 2>/dev/null' \
        "$tmp/file" "$filler${line:0:fits}"
}

# The line leaves in one write(2), and a close(2) refused after it (NFS, FUSE) is
# reported, with the first failure's reason. Skipped where strace is missing or can't
# trace here.
# shellcheck disable=SC2016
traced() {
    if ! command -v strace >/dev/null; then
        echo 'skipped: strace is missing'
        exit 77
    fi
    # What the cases use must work here: tracing by path needs /proc to name the
    # descriptors, and the injection must take.
    # shellcheck disable=SC2094 # strace only names the file the shell writes
    strace -qq -a0 -o "$tmp/probe-trace" -P "$tmp/probe" -e trace=write -e inject=write:error=EIO \
        sh -c 'echo probe' >"$tmp/probe" 2>/dev/null
    if ! grep -qxF 'write(1, "probe\n", 6) = -1 EIO (Input/output error) (INJECTED)' "$tmp/probe-trace"; then
        echo 'skipped: strace cannot trace and inject by path here'
        exit 77
    fi
    # Only the calls on the output file are traced. One write(2) keeps the line whole
    # when other processes append to the same file.
    check 'the line leaves in one write(2)' 0 '' '' \
        'strace -qq -a0 -o "$tmp/trace" -P "$tmp/file" -e trace=write,writev,pwrite64,pwritev,pwritev2 \
            "${prog[@]}" >"$tmp/file"' \
        "$tmp/trace" "write(1, \"${line%$'\n'}\\n\", ${#line}) = ${#line}"$'\n'
    # Some file systems (NFS, FUSE) take the write and refuse it only at close(2).
    for e in 'EDQUOT Disk quota exceeded' 'EIO Input/output error'; do
        errno=${e%% *}
        check "close refused with $errno" 1 '' "word-chain: write error: ${e#* }"$'\n' \
            'strace -qq -o /dev/null -P "$tmp/file" -e trace=close -e inject=close:error=$errno \
                "${prog[@]}" >"$tmp/file"' \
            "$tmp/file" "$line"
    done
    # The first failure is the one reported.
    check 'write and close both refused' 1 '' $'word-chain: write error: No space left on device\n' \
        'strace -qq -o /dev/null -P "$tmp/file" -e trace=write,close \
            -e inject=write:error=ENOSPC -e inject=close:error=EIO "${prog[@]}" >"$tmp/file"' \
        "$tmp/file" ''
    # A failure that sets no errno has no reason to give, and must not claim "Success".
    check 'close fails with no reason' 1 '' $'word-chain: write error\n' \
        'strace -qq -o /dev/null -P "$tmp/file" -e trace=close -e inject=close:retval=1 \
            "${prog[@]}" >"$tmp/file"' \
        "$tmp/file" "$line"
}

# The new-handler, against the program built with fail_alloc.cpp, whose operator new
# fails the allocation numbered by WORD_CHAIN_FAIL_ALLOC as a real shortage does (its
# header says how, and why a main that catches bad_alloc fails here).
# shellcheck disable=SC2016
out_of_memory() {
    # Allocation 1, 2, ... fails in turn, until a run has memory enough to print the
    # line: every run before it must report and exit, not abort, with nothing on
    # stdout. How many allocations there are is the library's affair (a string may
    # take one of its own), but the four nodes take at least four, and the bound stops
    # a hook that never lets the line through.
    local n cmd
    for ((n = 1; n <= 64; n++)); do
        cmd="WORD_CHAIN_FAIL_ALLOC=$n \"\${prog[@]}\""
        run "$cmd"
        if [[ $status == 0 ]] && cmp -s "$tmp/out" "$tmp/line"; then
            break
        fi
        verify "allocation $n fails" 1 '' "$oom" "$cmd"
        # Later runs would only repeat the failure.
        ((failed == 0)) || return
    done
    if ((n > 64)); then
        failed=1
        echo 'FAIL: no run printed the line within 64 failing allocations'
    elif ((n < 5)); then
        failed=1
        printf 'FAIL: the line came with allocation %s failing; want it after at least four\n' "$n"
    else
        verify "allocation $n fails: printed the line, nothing else" 0 "$line" '' "$cmd"
    fi
}

# Under real data limits from none to ample, outcomes never get worse as the limit
# grows, and none is anything but silence at start-up, the out-of-memory report or
# the line. Skipped where no run gets past start-up (an emulator's, a sanitizer's).
memory_limit() {
    # Under a real data limit, from none at all to ample, each run ranks as: 0, the
    # program never spoke (ended by a signal with nothing written, or one start-up line
    # from the loader or the C library and status 127); 1, the out-of-memory report;
    # 2, the line. More memory never makes a run worse, so a rank below one already
    # reached fails, and so does anything else (an abort, a partial line, stray bytes).
    # Whether the report itself is right is the out-of-memory group's to show.
    # shellcheck disable=SC2016
    check 'run through prlimit, no limit set' 0 "$line" '' 'prlimit "${prog[@]}"'
    ((failed == 0)) || return
    local best=0 best_at='' last='' from='' to='' kib got out err rank outcome
    for kib in $(seq 0 4 1024); do
        # The outer redirection takes the shell's own note of a signal death.
        { prlimit --data=$((kib * 1024)) "${prog[@]}" </dev/null >"$tmp/out" 2>"$tmp/err"; } 2>/dev/null
        got=$?
        # read stops at a NUL, so cmp below has the last word on every byte.
        IFS= read -r -d '' out <"$tmp/out" || true
        IFS= read -r -d '' err <"$tmp/err" || true
        # A -pg build's profiler says it ran short too ("monstartup: out of memory"),
        # and goes on: that line is the C library's, not the program's outcome.
        ours=${err//$'monstartup: out of memory\n'/}
        if [[ $got == 0 && $out == "$line" && -z $ours ]]; then
            rank=2 outcome='printed the line'
        elif [[ $got == 1 && -z $out && $ours == "$oom" ]]; then
            rank=1 outcome='reported out of memory'
        elif [[ $got == 13[79] && -z $out && -z $err ]]; then
            rank=0 outcome='ended by a signal, nothing written'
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
    # An emulator's or a sanitizer's own start-up can need more than the largest limit:
    # then no run reached the program, and the sweep has judged nothing.
    if ((failed == 0 && best == 0)); then
        echo 'skipped: no run got past start-up under any limit up to 1024 KiB'
        exit 77
    fi
}

case $group in
output) output ;;
write-error) write_error ;;
traced) traced ;;
out-of-memory) out_of_memory ;;
memory-limit) memory_limit ;;
*)
    echo "word-chain.sh: unknown group: $group" >&2
    exit 2
    ;;
esac

exit "$failed"
