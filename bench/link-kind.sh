# shellcheck shell=bash
# Sourced by bench/startup.sh and by CI. link_kind PROGRAM prints how PROGRAM is
# linked, read from its ELF headers as configure reads them (cmake/WordChainElf.cmake):
# dynamic, dynamic-pie, static or static-pie. Anything else (a program that needs
# shared libraries but has no loader to load them, say) fails, saying why. CMAKE
# names cmake, for callers with no PATH.
link_kind() {
    local kind file=$1
    # Not to be taken for an option of cmake's.
    [[ $file != -* ]] || file=./$file
    kind=$("${CMAKE:-cmake}" -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/WordChainElf.cmake" "$file") ||
        return 1
    if [[ $kind == error:* ]]; then
        echo "link_kind: ${kind#error: }" >&2
        return 1
    fi
    echo "$kind"
}
