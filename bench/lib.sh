# shellcheck shell=bash
unset CDPATH
# Helpers bench/startup.sh and CI share; a file to source, not to run. Each says
# what went wrong on standard error and fails, for its caller to stop. CMAKE names
# cmake, for callers with no PATH.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    echo "bench/lib.sh is sourced, not run; how a program is linked: cmake -P cmake/WordChainElf.cmake PROGRAM" >&2
    exit 2
fi

# link_kind PROGRAM: how PROGRAM is linked, read from its ELF headers as configure
# reads them (cmake/WordChainElf.cmake): dynamic, dynamic-pie, static or static-pie.
# Anything else (a program that needs shared libraries but has no loader to load
# them, say) fails, saying why.
link_kind() {
    local kind file=$1 readelf found
    # Not to be taken for an option of cmake's.
    [[ $file != -* ]] || file=./$file
    # Named, as configure finds it: the script's own search finds nothing under CMake 3.25.
    readelf=()
    if found=$(type -P readelf || type -P llvm-readelf); then readelf=(-D "READELF=$found"); fi
    kind=$("${CMAKE:-cmake}" "${readelf[@]}" -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/WordChainElf.cmake" "$file") ||
        return 1
    if [[ $kind == error:* ]]; then
        echo "link_kind: ${kind#error: }" >&2
        return 1
    fi
    echo "$kind"
}

# multi_config DIR: the build folder DIR's generator builds several configurations,
# each in a folder of its own (a Makefiles folder given CMAKE_CONFIGURATION_TYPES
# builds one). A folder that is not configured stops the caller (status 2), not to
# be taken for one that builds one configuration.
multi_config() {
    local generator
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null) || true
    if [[ -z $generator ]]; then
        echo "multi_config: $1 is no configured build folder" >&2
        exit 2
    fi
    [[ $generator == *'Multi-Config' || $generator == 'Visual Studio'* || $generator == Xcode ]]
}

# instructions ENV COMMAND...: the instructions COMMAND makes, start to exit, counted
# by callgrind (the same count every run), in an environment of ENV alone (VAR=VALUE,
# or '' for none): glibc's start-up grows with the environment. Only a run that exits
# 0 counts: a failed run's count is of some other path.
instructions() {
    local e=$1 n valgrind log status signal
    shift
    valgrind=$(type -P valgrind) || { echo "instructions: valgrind is missing" >&2; return 1; }
    log=$(env -i ${e:+"$e"} "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) &&
        status=0 || status=$?
    # Valgrind prints the count of a client ended by a signal too, and then ends by
    # that signal itself; otherwise it exits with the client's status.
    signal=$(sed -n 's/^==[0-9]*== Process terminating with default action of signal \([0-9]* ([A-Z0-9]*)\).*/\1/p' \
        <<<"$log" | head -n 1)
    if [[ $signal ]]; then
        echo "instructions: $*${e:+ ($e)} was killed by signal $signal" >&2
        return 1
    fi
    if ((status != 0)); then
        echo "instructions: $*${e:+ ($e)} ended with status $status" >&2
        return 1
    fi
    n=$(awk '/Collected :/ { print $NF }' <<<"$log")
    if [[ ! $n =~ ^[0-9]+$ ]]; then
        echo "instructions: callgrind could not count the instructions of $*${e:+ ($e)}" >&2
        return 1
    fi
    echo "$n"
}
