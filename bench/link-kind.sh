# shellcheck shell=bash
# Sourced by bench/startup.sh and by CI. link_kind PROGRAM prints how PROGRAM is
# linked, as its ELF headers show: dynamic, dynamic-pie, static or static-pie. A
# program that needs shared libraries but names no loader to load them is none of
# these (it can't start): that fails, saying so. READELF names readelf, for callers
# with no PATH.
link_kind() {
    local headers line link=static type='' needed=''
    headers=$("${READELF:-readelf}" -hldW "$1") || return 1
    while IFS= read -r line; do
        case $line in
        *'Type:'*) read -r _ type _ <<<"$line" ;;
        *INTERP*) link=dynamic ;;
        *'(NEEDED)'*) needed=yes ;;
        esac
    done <<<"$headers"
    if [[ $link == static && $needed ]]; then
        echo "link_kind: $1 needs shared libraries but has no interpreter to load them" >&2
        return 1
    fi
    case $type in
    EXEC) echo "$link" ;;
    DYN) echo "$link-pie" ;;
    *)
        echo "link_kind: $1 is no executable (ELF type ${type:-unknown})" >&2
        return 1
        ;;
    esac
}
