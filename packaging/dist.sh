#!/bin/sh
# Makes the source package from a git checkout: the files git tracks at HEAD, less
# those marked export-ignore, under one top folder NAME/. git archive gives the same
# bytes for the same commit whoever runs it and wherever, which a copy of the work
# tree can't: that would take in builds, notes and editor files, and their times.
# Usage: dist.sh SOURCE-DIR NAME OUTPUT-DIR
set -eu
src=$1 name=$2
# git -C resolves a relative path from the source folder, not from here.
out=$(cd "$3" && pwd)

top=$(git -C "$src" rev-parse --show-toplevel 2>/dev/null) || top=
# A source folder inside some other checkout (an unpacked package, say) is not one.
if [ -z "$top" ] || [ "$(cd "$top" && pwd -P)" != "$(cd "$src" && pwd -P)" ]; then
    echo "word-chain: dist: $src is not a git checkout; make the source package from one" >&2
    exit 1
fi
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "word-chain: dist: tracked files have uncommitted changes; the package holds HEAD" >&2
fi

# Written aside and renamed, so a failure never leaves a partial package behind.
git -C "$src" archive --format=tar.gz --prefix="$name/" -o "$out/$name.tar.gz.part" HEAD
mv "$out/$name.tar.gz.part" "$out/$name.tar.gz"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
echo "word-chain: dist: $out/$name.tar.gz"
