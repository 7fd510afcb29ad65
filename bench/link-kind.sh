# shellcheck shell=bash
# Sourced by bench/startup.sh and by CI. link_kind PROGRAM prints how PROGRAM is
# linked, as its ELF headers show: dynamic, dynamic-pie, static or static-pie.
# READELF names readelf, for callers with no PATH.
link_kind() {
    local headers line link=static type=''
    headers=$("${READELF:-readelf}" -hlW "$1") || return 1
    while IFS= read -r line; do
        case $line in
        *'Type:'*) read -r _ type _ <<<"$line" ;;
        *INTERP*) link=dynamic ;;
        esac
    done <<<"$headers"
    case $type in
    EXEC) echo "$link" ;;
    DYN) echo "$link-pie" ;;
    *)
        echo "link_kind: $1 is no executable (ELF type ${type:-unknown})" >&2
        return 1
        ;;
    esac
}
